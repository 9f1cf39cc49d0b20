// The scene player.
#include "story/ScenePlayer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "story/Fonts.h"
#include "story/MessageWindow.h"
#include "story/SaveLoad.h"
#include "story/SystemScreens.h"

namespace talex {

namespace {

constexpr int kFlagSelectCentre = 2045;
constexpr int kFlagNewGameRequest = 1023;
bool g_playing = false;

template <size_t N>
void SetName(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

bool ScenePlaying() { return g_playing; }

void PlayRecallScene(CScript& main) { PlayScene(main, "recall", 0, false); }

void BuildSceneRecord(const tagSAVE_DATA& live, const std::string& script, int value,
                      tagSAVE_DATA& out) {
    out = live;
    std::memset(out.flags, 0, 1024);
    std::memset(out.backlog, 0, sizeof out.backlog);
    out.backlogWrite = 0;
    out.backlogWrapped = 0;
    out.backlogCount = 0;
    std::memset(out.layerNames, 0, sizeof out.layerNames);
    for (char* name : {out.bgmName, out.se2Name, out.se5Name, out.se6Name})
        std::memset(name, 0, 64);
    std::memset(out.voiceName, 0, sizeof out.voiceName);
    out.se2Loop = out.se5Loop = out.se6Loop = 0;
    SetName(out.scriptName, script);
    out.flags[kFlagRetWaits] = 1;
    out.flags[kFlagSelectCentre] = 1;
    out.vars['K' - 'A'] = 1;
    out.vars['L' - 'A'] = value;
}

void PlayScene(CScript& main, const std::string& script, int value, bool fromGallery) {
    if (g_playing) return;  // a scene inside a scene is not played
    g_playing = true;
    // 1.
    if (fromGallery) FadeScreenOut(main);

    // 2. The live record is kept aside and comes back whole afterwards:
    // whatever the scene changes, even through code that reaches the
    // record directly, stays in the scene.
    auto kept = std::make_unique<tagSAVE_DATA>(g_saveData);
    auto scene = std::make_unique<tagSAVE_DATA>();
    BuildSceneRecord(*kept, script, value, *scene);
    // The scene starts at the normal character size, with F2043 clear; the
    // game's own size comes back with its record.
    scene->flags[kFlagSizeCode] = 0;
    scene->flags[2043] = 0;
    SetMessageFontSize(0);
    g_saveData = *scene;

    // 3.
    g_main.kaisouExit = false;
    ShowMessageWindowImage(main);
    main.HideNameWindow();
    if (fromGallery) host().SetMenuVisible("MnKaisouExit", true);

    // 4. A second engine, not at top level: no read marks, no unlocks, no
    // saves; `change` and `kaisou_end` end it.
    {
        auto engine = std::make_unique<CScript>();
        CScript* outer = g_script;
        g_script = engine.get();
        if (engine->LoadScript("scr\\" + script + ".scr", &g_saveData, false)) {
            char token[CScript::kLineSize];
            while (!g_main.quit && !g_main.titleReturn && !g_main.kaisouExit) {
                // The end of the scene's script ends the replay: there is no
                // player at a script's end to return to the title from.
                engine->ReadToken(token, sizeof token);
                if (!token[0]) break;
                if (!engine->Step()) break;
            }
        }
        g_script = outer;
    }
    g_main.kaisouExit = false;

    // 5.
    const uint8_t newGame = g_saveData.flags[kFlagNewGameRequest];
    g_saveData = *kept;
    // A scene played from the extras may ask the title for a new game.
    if (fromGallery) g_saveData.flags[kFlagNewGameRequest] = newGame;
    SetMessageFontSize(g_saveData.flags[kFlagSizeCode]);
    if (fromGallery) {
        if (!g_main.quit) FadeScreenOut(main);
        host().SetMenuVisible("MnKaisouExit", false);
        for (int i = 0; i < 130; ++i) ReleaseSlot(i);
        for (int i = 130; i < 190; ++i) ReleaseSlot(i);
        ReleaseSlot(79);
        ResetMessageState();
        if (!g_main.quit) FadeMusicOut(main, true);
        PlayTitleMusic();
        main.SetAutoMode(false);
        main.SetSkipMode(false);
        main.EndFastForward();
        // Just back from a replay: no saving until the next script load.
        main.systemScreenRunning = true;
    }
    g_playing = false;
    if (g_screen) g_screen->Invalidate();
}

}  // namespace talex
