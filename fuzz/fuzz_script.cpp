// Any bytes as a script: load it (plain or scrambled) and run up to 2000
// statements. Waits end quickly because the clock leaps on every reading.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Globals.h"
#include "platform/QuietHost.h"
#include "script/Script.h"
#include "record/SaveData.h"

namespace {

using namespace talex;


QuietHost g_host;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_path.empty()) {
        g_host.tickStep = 1u << 30;
        g_host.Install();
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
    g_readList.Clear();
    g_main = MainState();
    CScript script;
    if (script.LoadScript(g_path, &g_saveData, true)) {
        for (int i = 0; i < 2000 && script.Step(); ++i) {
        }
    }
    return 0;
}
