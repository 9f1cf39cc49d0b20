// Any bytes as a script, run as the engine runs its scripts with a player
// who clicks at every message and takes the top row of every choice. A run
// ends at the idle end of the script or within fixed bounds (statements and
// waits for the player), so that no input runs for ever. The sanitizers
// judge the run; shared by fuzz_script and the tests of the inputs found.
#pragma once

#include <cstdint>
#include <string>

#include "FuzzChecks.h"
#include "PlayerFuzzHost.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "record/List.h"
#include "record/SaveData.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/Choices.h"
#include "story/MessageWindow.h"

namespace talex::fuzz {

// How far a run got.
struct ScriptRun {
    int statements = 0;
    int waits = 0;
    bool ended = false;  // reached the idle end of the script
};

constexpr int kScriptStatements = 20000;
constexpr int kScriptWaits = 200;

inline ScriptRun RunFuzzScript(const uint8_t* data, size_t size) {
    static const ScratchFolder folder("script");
    static PlayingHost player;
    ScriptRun run;
    folder.Empty();
    mkdir((folder / "scr").c_str(), 0755);
    if (!WriteBytes(folder / "scr/fuzz.scr", data, size)) return run;

    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(folder.Path().c_str()) != 0) return run;
    Host* oldHost = &host();
    Clock* oldClock = &clock();
    SetHost(&player);
    SetClock(&player);

    FreshRecord(g_saveData);
    std::snprintf(g_saveData.scriptName, sizeof g_saveData.scriptName, "fuzz");
    g_reportScriptEnd = true;
    // A first byte with its low bit set runs in the debug mode that takes
    // every branch.
    g_ignoreBranches = size > 0 && (data[0] & 1);
    g_jumpLine = 0;
    g_inputHeld = g_inputPressed = 0;
    g_defineList.Clear();
    g_unlockList.Clear();
    g_readList.Clear();
    g_main = MainState();
    g_config = Config();
    // The player's setting that lets a click cut an effect short: with the
    // clicks below, effects end at their first frame.
    g_config.clickCancel = true;
    ResetMessageState();
    ResetChoiceState();
    // The engine's screen and sprites exist from its start on.
    static CDIB* screen = [] {
        CpuInfo cpu;
        DetectCpu(cpu);
        auto* s = new CDIB;
        if (!s->Create()) std::abort();
        return s;
    }();
    CDIB* oldScreen = g_screen;
    g_screen = screen;
    if (!g_sprites[0]) CreateSprites();
    for (int i = 0; i < kSpriteCount; ++i) ReleaseSlot(i);
    player.clickAlways = true;
    player.Start({}, kScriptWaits);
    {
        CScript script;
        g_script = &script;
        if (script.LoadScript("scr\\fuzz.scr", &g_saveData, true)) {
            while (run.statements < kScriptStatements && !g_main.quit) {
                ++run.statements;
                if (!script.Step()) break;
            }
        }
        g_script = nullptr;
    }
    run.waits = player.Waits();
    // The player's waits stop at the bound by the same quit, so the end of
    // the script is told by the idle wait having come within it.
    run.ended = g_main.quit && run.waits <= kScriptWaits;
    g_main.quit = false;

    g_screen = oldScreen;
    SetHost(oldHost);
    SetClock(oldClock);
    if (chdir(here) != 0) std::abort();
    return run;
}

inline std::string CheckScript(const uint8_t* data, size_t size) {
    RunFuzzScript(data, size);
    return {};
}

}  // namespace talex::fuzz
