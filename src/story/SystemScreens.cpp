// Shared pieces of the system screens.
#include "story/SystemScreens.h"

#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "story/GalleryContent.h"

namespace talex {

// Stays null until the main window installs it, so callers have to check it before calling.
void (*g_mainMenuCommand)(const char* name) = nullptr;

namespace {

// The pixel count of a whole screen, which is the length of the back buffer that both fades walk.
constexpr size_t kPixels = size_t(kScreenWidth) * kScreenHeight;

// One fade frame: present the altered back buffer, then pump input; false from the pump stops the
// fade early.
bool FadePass(CScript& s) {
    g_screen->Invalidate();
    g_screen->Present();
    return s.Pump();
}

}  // namespace

bool FadeScreenOut(CScript& s) {
    // Without a valid screen there is nothing to fade, but the caller still learns whether the
    // program is quitting.
    if (!g_screen || !g_screen->IsValid()) return !g_main.quit;
    g_screen->Invalidate();
    g_screen->Compose();
    uint32_t* back = g_screen->BackBuffer()->Pixels(0);
    const int k = scene::EffectStep();
    // Counts 256 down by the effect step, so a step of 16 gives 16 passes.
    for (int level = 256; level > 0; level -= k) {
        FadeSubtract(back, kPixels, k);
        if (!FadePass(s)) return false;
    }
    return true;
}

bool FadeScreenIn(CScript& s) {
    if (!g_screen || !g_screen->IsValid()) return !g_main.quit;
    g_screen->Invalidate();
    g_screen->Compose();
    uint32_t* back = g_screen->BackBuffer()->Pixels(0);
    // The composed picture is copied out first because each pass overwrites the back buffer with a
    // scaled copy of it.
    std::vector<uint32_t> picture(back, back + kPixels);
    const int k = scene::EffectStep();
    for (int level = 0; level < 256; level += k) {
        FadeCopyScaled(back, picture.data(), kPixels, level);
        if (!FadePass(s)) return false;
    }
    // The last pass scales at 256 minus the step, so a full redraw is what shows the picture at
    // full strength.
    g_screen->Invalidate();
    return s.Redraw();
}

bool ShowMenuPicture(int slot, const std::string& name, int x, int y) {
    CDIBSprite* sp = Slot(slot);
    if (!sp) return false;
    // The slot is emptied before the lookups, so it stays empty when neither file exists.
    sp->Release();
    std::string path = "cg\\" + name + ".psd";
    if (!g_script || !g_script->ResourceExists(path, true)) {
        path = "cg\\" + name + ".bmp";
        if (!g_script || !g_script->ResourceExists(path, true)) return false;
    }
    if (!sp->Load(path)) return false;
    sp->SetPosition(x, y);
    sp->StopAnimation(1);
    sp->SetFrame(0);
    return true;
}

void PlayTitleMusic() {
    const std::string& name = Galleries().titleBgm;
    CDSB* music = g_dsb[0];
    if (!music) return;
    music->Release();
    // Channel 0 is already released here, so an empty title name leaves the music silent.
    if (name.empty()) return;
    std::string path = "wav\\" + name + ".wav";
    if (!g_script || !g_script->ResourceExists(path, true) || !music->LoadStream(path)) return;
    music->SetVolume(g_config.volBgm, true);
    if (g_config.bgmOn) music->Play(true);
}

bool FadeMusicOut(CScript& s, bool allChannels) {
    const int levels[CDS::kBuffers] = {g_config.volBgm, g_config.volSe, g_config.volSe,
                                       g_config.volSe,  g_config.volVoice, g_config.volSe,
                                       g_config.volSeX};
    for (int c = 0; c < CDS::kBuffers; ++c) {
        if (c > 0 && !allChannels) break;
        // Without allChannels, only channel 0 is faded and released.
        if (g_dsb[c] && g_dsb[c]->IsPlaying()) g_dsb[c]->StartFade(levels[c], -5);
    }
    // 255 levels in steps of 5 take 51 frames; the wait is bounded anyway.
    for (int frame = 0; frame < 120; ++frame) {
        // If some channel is still fading after 120 frames, the loop ends and the channels are
        // released anyway.
        bool fading = false;
        for (int c = 0; c < CDS::kBuffers; ++c) {
            if (c > 0 && !allChannels) break;
            fading |= g_dsb[c] && g_dsb[c]->IsPlaying() && g_dsb[c]->FadeStep() != 0;
        }
        if (!fading) break;
        if (!s.Pump()) return false;
        s.Redraw();
        clock().Sleep(16);
    }
    for (int c = 0; c < CDS::kBuffers; ++c) {
        if (c > 0 && !allChannels) break;
        if (g_dsb[c]) g_dsb[c]->Release();
    }
    return !g_main.quit;
}

Pointer PointerNow() {
    // An empty Pointer keeps the -1, -1 defaults.
    if (!host().IsActive() && !g_config.noActive) return {};
    return {g_main.mouseX, g_main.mouseY};
}

void MenuFrame(CScript& s, bool changed) {
    s.Redraw();
    // Frames that changed something are redrawn again without the 17 ms pause.
    if (!changed) clock().Sleep(17);
}

}  // namespace talex
