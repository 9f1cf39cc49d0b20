// The seam between the engine core and the outside world. The core talks to
// the window, the clock and the audio device only through these interfaces;
// the Qt shell and the headless host each implement them once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgIcon { None, Stop, Question, Warning, Info };
enum class MsgResult { Ok, Cancel, Yes, No };
// What the engine waits for when it waits for the player. Movie: a movie
// plays and a click may end it, but it ends by itself too. Title: the title
// menu, the extras menu or a gallery.
enum class PlayerWait { Input, Choice, Idle, Movie, Title };

// What a repaint needs: the finished 800x600 back buffer and how the window
// shows it (shake offsets, zoom). The pixels stay readable until the next
// Present or until the screen is destroyed: the window draws straight from
// them, also when it is uncovered later.
struct PresentFrame {
    const uint32_t* pixels = nullptr;  // B G R A bytes, rows top to bottom
    int width = 0;
    int height = 0;
    int dx = 0;    // horizontal displacement (shake, scroll)
    int dy = 0;    // vertical displacement
    int zoom = 0;  // zoom factor in 1/256 steps; above 16 the picture is stretched
    // The part of the picture that differs from the one presented before,
    // in picture pixels: the window need repaint only this much. Empty (the
    // default): the whole picture.
    int changedX = 0, changedY = 0, changedW = 0, changedH = 0;
    bool Whole() const { return changedW <= 0 || changedH <= 0; }
};

// Every text crossing this interface is CP932 bytes, as the engine keeps it;
// the hosts convert at their edge.
class Host {
public:
    virtual ~Host() = default;

    // Show the back buffer now (a synchronous repaint).
    virtual void Present(const PresentFrame& frame) = 0;
    // The frame shown is still the current one: keep the display's pace (one
    // frame of time passes) without handing over a picture.
    virtual void PresentUnchanged() = 0;
    // Deliver pending window messages (keys, mouse, menu commands, close).
    virtual void PumpMessages() = 0;
    // Called by every pass of a wait for the player (end of message, choice;
    // Idle for the idle step at the end of a script). The headless host hands
    // over the next scripted input here, or ends the run when none is left.
    virtual void OnPlayerWait(PlayerWait kind = PlayerWait::Input) {}
    // Windowed or full-screen layout of the window.
    virtual void SetDisplayMode(bool windowed) {}
    virtual bool IsActive() = 0;
    virtual bool IsCtrlDown() = 0;

    virtual void SetCaption(const std::string& text) = 0;
    virtual MsgResult MessageBox(const std::string& text, const std::string& caption,
                                 MsgButtons buttons, MsgIcon icon,
                                 MsgResult defaultButton) = 0;
    // The script error report: the debug form's line field and its three memo lines.
    virtual void ShowScriptError(const std::string& edLine, const std::string& memo1,
                                 const std::string& memo2, const std::string& memo3) = 0;

    // Menu items by control name ("MnQSave", "MnSkip", ...).
    virtual void SetMenuEnabled(const char* name, bool enabled) = 0;
    virtual void SetMenuCaption(const char* name, const std::string& caption) = 0;
    virtual void SetMenuChecked(const char* name, bool checked) = 0;
    virtual void SetMenuVisible(const char* name, bool visible) = 0;

    virtual void SetClipboardText(const std::string& text) = 0;

    // The desktop: width, height and colour depth in bits per pixel.
    virtual void DesktopMode(int& width, int& height, int& depth) = 0;
    // The drive dialog: choose one of the given roots; -1 when cancelled.
    virtual int SelectDrive(const std::vector<std::string>& roots) = 0;
    // Ask the window to close (the close query runs as for the player's close).
    virtual void RequestClose() = 0;
    // Shows the right-click popup menu (prepared by the engine) at the pointer;
    // the item chosen arrives as a menu command.
    virtual void ShowPopupMenu() {}
    // Toggles windowed and full-screen display (the popup's CmDisp).
    virtual void ToggleDisplayMode() {}
    // Opens a web address or a file with the desktop's default handler, or
    // starts a program with an argument list (never through a shell); false
    // when that failed. Texts are CP932.
    virtual bool OpenWithDesktop(const std::string& target) { return false; }
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
        return false;
    }
    // The save-comment dialog: edits `comment` (at most 48 bytes); false
    // when the player cancels (the save does not happen).
    virtual bool EditComment(std::string& comment) { return true; }

    // --- The options dialog ---
    // Shows the options dialog (modeless: the game runs on while it is up).
    // The menu, the popup, the icon bar and the screens of the game all ask
    // for it here, also from inside a script command.
    virtual void ShowOptionDialog() {}
    // The refresh rates (Hz) of the usable full-screen modes, for its list.
    virtual std::vector<int> FullScreenRates() { return {60}; }

    // --- The name, flag, debug, jump and keyboard-help dialogs ---
    // The name dialog ("名前の変更"): edits `name` (two-byte characters only,
    // at most `maxChars`); "デフォルト" puts `defaultName` in. False when the
    // player cancels (the name stays).
    virtual bool EditName(std::string& name, const std::string& defaultName, int maxChars) {
        return false;
    }
    // The debug window with the running line (modal): `edLine`, the
    // statement's lines and the eight current names (background, four
    // standing pictures, music, effect, voice).
    virtual void ShowNowLine(const std::string& edLine, const std::vector<std::string>& memo,
                             const std::vector<std::string>& names) {}
    // The flag viewer (modeless), and its refresh when flags changed.
    virtual void ShowFlagForm() {}
    virtual void FlagsChanged() {}
    // The jump dialog ("スキップ先"): the line number typed, or 0 when
    // cancelled or empty.
    virtual int AskJumpLine() { return 0; }
    // The keyboard help (modeless).
    virtual void ShowKeyHelp() {}
};

// Milliseconds, as the engine measures waits and frames.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, never wrapping in a run.
    virtual uint64_t Ticks() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Local wall-clock time as seconds since 1970-01-01 00:00 local time
    // (decode with gmtime); virtual in headless runs.
    virtual int64_t Now() = 0;
};

Host& host();
Clock& clock();
void SetHost(Host* h);
void SetClock(Clock* c);

}  // namespace talex
