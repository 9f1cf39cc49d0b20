// Any bytes as a script: load it (plain or scrambled) and run up to 2000
// statements. Waits end quickly because the clock leaps on every reading.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "script/VoicePositions.h"
#include "story/SaveData.h"

namespace {

using namespace talex;

class FuzzHost : public Host, public Clock {
public:
    void Present(const PresentFrame&) override {}
    void PumpMessages() override {}
    bool IsActive() override { return true; }
    bool IsCtrlDown() override { return false; }
    void SetCaption(const std::string&) override {}
    MsgResult MessageBox(const std::string&, const std::string&, MsgButtons, MsgIcon,
                         MsgResult d) override {
        return d;
    }
    void ShowScriptError(const std::string&, const std::string&, const std::string&,
                         const std::string&) override {}
    void SetMenuEnabled(const char*, bool) override {}
    void SetMenuCaption(const char*, const std::string&) override {}
    void SetMenuChecked(const char*, bool) override {}
    void SetMenuVisible(const char*, bool) override {}
    void SetClipboardText(const std::string&) override {}
    void DesktopMode(int& w, int& h, int& d) override { w = 1024, h = 768, d = 32; }
    int SelectDrive(const std::vector<std::string>&) override { return -1; }
    void RequestClose() override {}
    uint32_t Ticks() override { return now += 1u << 30; }
    void Sleep(uint32_t ms) override { now += ms; }
    int64_t Now() override { return 0; }
    uint32_t now = 0;
};

FuzzHost g_host;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_path.empty()) {
        SetHost(&g_host);
        SetClock(&g_host);
        g_path = "/tmp/talex-fuzz-script-" + std::to_string(getpid()) + ".scr";
    }
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    FreshRecord(g_saveData);
    g_reportScriptEnd = true;
    g_ignoreBranches = size > 0 && (data[0] & 1);
    g_defineList.Clear();
    g_unlockList.Clear();
    g_voicePositions = CVoicePositions();
    g_main = MainState();
    CScript script;
    if (script.LoadScript(g_path, &g_saveData, true)) {
        for (int i = 0; i < 2000 && script.Step(); ++i) {
        }
    }
    return 0;
}
