// A host for engine tests: records every message box and script error
// report, answers questions from a queue (else with the default button),
// and runs a virtual clock.
#pragma once

#include <deque>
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
    void Present(const PresentFrame&) override { ++presents; now += 16; }
    // Frames that kept the picture already shown: the same time passes.
    int unchangedPresents = 0;
    void PresentUnchanged() override {
        ++unchangedPresents;
        now += 16;
    }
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

    void Reset();
};

// The host installed for every engine test (reset before each test).
TestHost& testHost();

}  // namespace talex::test
