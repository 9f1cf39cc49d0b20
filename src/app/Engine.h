// The main window's engine half: the start-up sequence, the run loop, the
// return to the title, the close query and the shutdown order. The Qt window
// and the headless host both drive the engine through this class, so a
// headless run goes through exactly the player's sequence.
#pragma once

#include <string>
#include <vector>

namespace talex {

class Engine {
public:
    struct Options {
        std::string gameDir;        // absolute path of the game folder
        std::string iniName = "talex.ini";
        std::vector<std::string> args;  // arguments that are not options
        long maxSteps = -1;         // headless: stop after this many statements
        bool gamepads = true;       // headless runs take pad buttons from their input only
    };

    explicit Engine(Options options);
    ~Engine();

    // The window's constructor steps: debug switch, random seed, removal of
    // the quick-save slots.
    void Construct();
    // The start-up sequence. False after a fatal failure (the quit flag is set).
    bool StartUp();
    // The run loop; returns when the quit flag is set.
    void RunLoop();
    // The return to the title (run by the run loop on request).
    void ReturnToTitle();
    // The close query: true allows the window to close.
    bool CloseQuery();
    // `MnTitleClick`: asks, then requests the return to the title.
    void TitleClick();
    // A menu command by its control name ("MnTitle", "CmExit", ...); false
    // when no such command exists.
    bool MenuCommand(const std::string& name);
    // Files dropped on the window (debug mode only): pictures go to the
    // background or the first character layer. Paths are UTF-8.
    void DropFiles(const std::vector<std::string>& paths);
    // The right click where the popup menu may open: opens it under its rule
    // and answers true, else sets Cancel (press and release) and answers false.
    bool RightClick();
    // A gamepad button going down or up (see README for the mapping).
    void PadInput(int button, bool down);
    // Destroys the engine objects in the shutdown order.
    void Destroy();

    bool StartedUp() const { return startedUp_; }
    bool FatalStartFailure() const { return fatal_; }
    long StepsRun() const { return steps_; }
    const std::string& IniPath() const { return iniPath_; }
    // Where the settings are written: the .ini read at start, or the
    // player's own copy when the game folder cannot be written.
    const std::string& IniWritePath();

private:
    // The commands of the popup menu, the display, fonts, editor and help.
    bool InputMenuCommand(const std::string& name);
    void Fatal(const std::string& message);
    void OpenArchives();
    void SaveResumeSlot();

    Options options_;
    std::string iniPath_;
    bool startedUp_ = false;
    bool fatal_ = false;
    bool destroyed_ = false;
    long steps_ = 0;
};

// Mount points of optical media (iso9660 or udf), for the drive dialog.
std::vector<std::string> OpticalMountPoints(const std::string& mountsFile = "/proc/self/mounts");

}  // namespace talex
