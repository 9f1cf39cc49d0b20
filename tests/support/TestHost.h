// A host for engine tests: records every message box and script error
// report, answers questions from a queue (else with the default button),
// and runs a virtual clock.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/QuietHost.h"

namespace talex::test {

class TestHost : public QuietHost {
public:
    struct Box {
        std::string caption, text;  // UTF-8
    };
    std::vector<Box> boxes;
    std::vector<std::vector<std::string>> scriptErrors;  // edLine + 3 memo lines, UTF-8
    std::deque<MsgResult> answers;
    std::string caption;
    std::string clipboard;
    int desktopW = 1024, desktopH = 768, desktopDepth = 32;
    int driveChoice = -1;
    bool closeRequested = false;

    int presents = 0;
    bool ctrl = false;          // the Ctrl key held
    std::vector<int> shakeDy;   // the vertical displacement of every present
    int lastZoom = 0;
    std::function<void(const PresentFrame&)> onPresent;  // sees every new frame
    void Present(const PresentFrame& f) override {
        ++presents;
        now += 16;
        shakeDy.push_back(f.dy);
        lastZoom = f.zoom;
        if (onPresent) onPresent(f);
    }
    // Frames that kept the picture already shown: the same time passes.
    int unchangedPresents = 0;
    void PresentUnchanged() override {
        ++unchangedPresents;
        now += 16;
        shakeDy.push_back(shakeDy.empty() ? 0 : shakeDy.back());
    }
    bool IsCtrlDown() override { return ctrl; }
    void SetCaption(const std::string& text) override;
    MsgResult MessageBox(const std::string& text, const std::string& cap, MsgButtons,
                         MsgIcon, MsgResult def) override;
    void ShowScriptError(const std::string& edLine, const std::string& m1,
                         const std::string& m2, const std::string& m3) override;
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void DesktopMode(int& w, int& h, int& d) override {
        w = desktopW;
        h = desktopH;
        d = desktopDepth;
    }
    int SelectDrive(const std::vector<std::string>&) override { return driveChoice; }
    void RequestClose() override { closeRequested = true; }
    int64_t Now() override { return 946684800 + now / 1000; }

    // Called at every pass of a wait for the player (the test plays the player).
    std::function<void(PlayerWait)> onPlayerWait;
    void OnPlayerWait(PlayerWait kind) override {
        if (onPlayerWait) onPlayerWait(kind);
    }

    // The options dialog's refresh list; the display modes asked for.
    std::vector<int> rates{60};
    std::vector<int> FullScreenRates() override { return rates; }
    std::vector<bool> displayModes;  // windowed, for every SetDisplayMode
    void SetDisplayMode(bool windowed) override { displayModes.push_back(windowed); }
    int optionDialogs = 0;  // times the options dialog was asked for
    void ShowOptionDialog() override { ++optionDialogs; }

    void Reset();
};

// The host installed for every engine test (reset before each test).
TestHost& testHost();

}  // namespace talex::test
