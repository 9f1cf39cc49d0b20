// A host without a window for tools, benchmarks and fuzz targets: it answers
// every question with its default, keeps a virtual clock, and writes message
// boxes and script error reports to stderr only when asked to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Host.h"

namespace talex {

// A CP932 report as one UTF-8 line: line breaks written as "\n".
std::string ReportLine(const std::string& cp932);

class QuietHost : public Host, public Clock {
public:
    explicit QuietHost(bool printReports = false) : print_(printReports) {}

    void Present(const PresentFrame&) override {}
    void PresentUnchanged() override {}
    void PumpMessages() override {}
    bool IsActive() override { return true; }
    bool IsCtrlDown() override { return false; }
    void SetCaption(const std::string&) override {}
    MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons,
                         MsgIcon, MsgResult def) override;
    void ShowScriptError(const std::string& edLine, const std::string& m1,
                         const std::string& m2, const std::string& m3) override;
    void SetMenuEnabled(const char*, bool) override {}
    void SetMenuCaption(const char*, const std::string&) override {}
    void SetMenuChecked(const char*, bool) override {}
    void SetMenuVisible(const char*, bool) override {}
    void SetClipboardText(const std::string&) override {}
    void DesktopMode(int& w, int& h, int& d) override { w = 1024, h = 768, d = 32; }
    int SelectDrive(const std::vector<std::string>&) override { return -1; }
    void RequestClose() override {}

    // Every look at the clock may move it on by `tickStep` (so that a fuzzed
    // script's waits end at once).
    uint64_t Ticks() override { return now += tickStep; }
    void Sleep(uint32_t ms) override { now += ms; }
    int64_t Now() override { return 0; }

    // Installs this object as the host and the clock.
    void Install();

    uint64_t now = 0;
    uint32_t tickStep = 0;
    int boxes = 0;
    int scriptErrors = 0;

private:
    bool print_;
};

}  // namespace talex
