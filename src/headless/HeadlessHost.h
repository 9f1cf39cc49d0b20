// The host of headless runs: no window, a virtual clock, scripted input, and
// every report written to stderr as one line.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "app/OptionModel.h"
#include "platform/AudioOutput.h"
#include "platform/QuietHost.h"

namespace talex {

class Engine;

struct InputEvent {
    enum Kind {
        Click, RClick, MClick, Move, Wheel, Key, Ctrl, Wait, Answer, Text, Menu, Close, Popup, Pad,
        Save, Load, Option,
        // Lines only an open dialog takes: the flag viewer's edits and macro
        // box, the jump dialog's number, the debug window's unread search.
        Flag, Var, Macro, Jump, Unread
    } kind;
    int x = -1, y = -1;        // click position, move target
    bool up = false;           // wheel up; ctrl on
    std::string name;          // key name, menu name, answer word, option control
    bool shift = false, alt = false;
    uint32_t ms = 0;           // wait
    std::string text;          // text dialog (CP932)
    int line = 0;              // line of the input file, for messages
};

// Parses an input file; on a bad line answers false with a message.
bool ParseInput(const std::string& content, std::deque<InputEvent>& out, std::string& error);

// Also the audio output of headless runs: the mixer is pulled on the virtual
// clock, one frame period's samples for each frame, and kept when asked.
class HeadlessHost : public QuietHost, public AudioOutput {
public:
    // `startTime` is "YYYY-MM-DDTHH:MM:SS" or empty for 2000-01-01T00:00:00.
    bool Init(const std::string& startTime, std::string& error);
    void SetInput(std::deque<InputEvent> events) { input_ = std::move(events); }
    void SetAuto(bool on) { auto_ = on; }
    void SetEngine(Engine* e) { engine_ = e; }
    // Ends the run (as at the end of the input) once the virtual clock has
    // run this long.
    void SetMaxTime(double seconds) { maxMicros_ = static_cast<uint64_t>(seconds * 1e6); }

    void Present(const PresentFrame& frame) override;
    void PresentUnchanged() override;
    // Keeps one line per display frame: virtual milliseconds, a hash of
    // the picture the player sees (the last one presented on a frame that
    // kept it) and "new" or "kept". The picture is what a window that
    // repaints only the changed part of each frame shows.
    void KeepFrameLog(bool on) { logFrames_ = on; }
    const std::string& FrameLog() const { return frameLog_; }
    void PumpMessages() override;
    void OnPlayerWait(PlayerWait kind) override;
    bool IsActive() override { return true; }
    bool IsCtrlDown() override { return ctrl_; }
    void SetCaption(const std::string& text) override { caption_ = text; }
    MsgResult MessageBox(const std::string& text, const std::string& caption,
                         MsgButtons buttons, MsgIcon icon, MsgResult def) override;
    void ShowScriptError(const std::string& edLine, const std::string& m1,
                         const std::string& m2, const std::string& m3) override;
    void SetClipboardText(const std::string& text) override { clipboard_ = text; }
    // The comment dialog: a `text` line gives the comment, `answer cancel`
    // cancels; otherwise the default comment is kept.
    bool EditComment(std::string& comment) override;
    void DesktopMode(int& w, int& h, int& depth) override;
    int SelectDrive(const std::vector<std::string>& roots) override;
    void RequestClose() override;
    void ShowPopupMenu() override;
    // The options dialog, modeless as in the window: the `option` lines
    // queued before it and those that come while it is up set its controls;
    // the game runs on (`wait`) until an `answer ok`, `cancel` or `default`
    // presses its buttons (default keeps it up). The end of the run cancels it.
    void ShowOptionDialog() override;
    // TALEX_HEADLESS_RATES=60,75 simulates the display's refresh rates.
    std::vector<int> FullScreenRates() override;
    // The dialogs, each reported on stderr and driven by the lines after the
    // menu command that opened it (see README); --auto takes their defaults.
    bool EditName(std::string& name, const std::string& defaultName, int maxChars) override;
    void ShowNowLine(const std::string& edLine, const std::vector<std::string>& memo,
                     const std::vector<std::string>& names) override;
    void ShowFlagForm() override;
    int AskJumpLine() override;
    void ShowKeyHelp() override;

    uint64_t Ticks() override { return micros_ / 1000; }
    void Sleep(uint32_t ms) override { Advance(static_cast<uint64_t>(ms) * 1000); }
    int64_t Now() override { return start_ + static_cast<int64_t>(micros_ / 1000000); }

    bool Start(AudioSource* source) override {
        source_ = source;
        return true;
    }
    void Stop() override { source_ = nullptr; }
    // Keeps the mixed output from now on (44100 Hz stereo 16-bit samples).
    void KeepAudio(bool on) { keepAudio_ = on; }
    const std::vector<int16_t>& Audio() const { return audio_; }

    const std::string& Caption() const { return caption_; }
    const std::string& Clipboard() const { return clipboard_; }

private:
    // Runs the events at the front of the queue that are not meant for a
    // wait for the player (moves, Ctrl, waits, menu commands, close).
    void RunLeadingEvents();
    void Deliver(const InputEvent& e);
    bool TakeAnswer(MsgResult& out);
    // True when the next line is one only a dialog takes.
    bool DialogLineNext() const;
    void EndRun();
    // Moves the virtual clock on and pulls the mixer for the time passed.
    void ShowFrame(const char* kind);
    void Advance(uint64_t micros);
    // True while an input `wait` lasts: the player does nothing, the engine
    // runs on, and the input lines after it wait their turn.
    bool Idling() const { return micros_ < idleUntil_; }

    std::deque<InputEvent> input_;
    std::deque<InputEvent> pendingOptions_;  // `option` lines for the next options dialog
    std::unique_ptr<OptionDialog> optionDialog_;  // while the options dialog is up
    void SetOption(const InputEvent& e);
    void AnswerOptionDialog(const std::string& answer);
    bool auto_ = false;
    bool ctrl_ = false;
    bool closing_ = false;
    Engine* engine_ = nullptr;
    uint64_t micros_ = 0;
    uint64_t maxMicros_ = UINT64_MAX;
    uint64_t idleUntil_ = 0;
    uint64_t lastIdlePass_ = UINT64_MAX;  // the clock at the last wait for the player while idling
    int64_t start_ = 946684800;
    std::string caption_;
    std::string clipboard_;
    AudioSource* source_ = nullptr;
    bool keepAudio_ = false;
    uint64_t framesPulled_ = 0;
    std::vector<int16_t> audio_;
    std::vector<int16_t> chunk_;
    bool logFrames_ = false;
    std::string frameLog_;
    uint64_t shownHash_ = 0;
    std::vector<uint32_t> shown_;  // the window's picture, for the frame log
};

// The whole headless run: answers the process's exit code.
int RunHeadless(int argc, char** argv);

}  // namespace talex
