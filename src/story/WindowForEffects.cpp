// The message window around the scene commands: stepping aside for a rule
// wipe (its layers, slots 30-79, hidden with their visibility kept and
// shown again as they were), and the novel-mode dimming before a picture.
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "record/SaveData.h"
#include "script/Script.h"
#include "story/MessageWindow.h"

namespace talex {

namespace {
constexpr int kFirstWindowSlot = 30, kEndWindowSlot = 80;
}  // namespace

void CScript::NovelDimForScene() {
    if (fastForward_) return;
    // In novel mode the page may give way to the scene: its text hidden
    // unless [Novel] NovelMoji keeps it, the dimming lifted only with
    // [Novel] NovelDisp. Outside novel mode no dimming is left behind.
    if (record_->flags[kFlagNovel]) {
        if (!g_config.novelMoji)
            if (CDIBSprite* layer = g_sprites[kSlotTextLayer]) layer->Hide();
        if (g_config.novelDisp) MoveNovelDim(0);
    } else {
        MoveNovelDim(0);
    }
}

bool CScript::HideWindowForEffect() {
    if (!g_message.windowShown) return false;
    for (int n = kFirstWindowSlot; n < kEndWindowSlot; ++n) {
        CDIBSprite* s = g_sprites[n];
        if (!s) continue;
        g_message.savedVisible[n] = s->Visible();
        s->Hide();
    }
    g_message.windowShown = false;
    if (g_screen) g_screen->Invalidate();
    return true;
}

void CScript::ShowWindowAfterEffect() {
    for (int n = kFirstWindowSlot; n < kEndWindowSlot; ++n) {
        CDIBSprite* s = g_sprites[n];
        if (!s || !g_message.savedVisible[n]) continue;
        s->SetVisible(g_message.savedVisible[n]);
        g_message.savedVisible[n] = 0;
    }
    g_message.windowShown = true;
    if (g_screen) g_screen->Invalidate();
}

}  // namespace talex
