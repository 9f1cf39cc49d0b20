// The message window stepping aside for a rule wipe: its layers (slots
// 30-79) are hidden with their visibility kept, and shown again as they
// were once the wipe has ended.
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "script/Script.h"
#include "story/MessageWindow.h"

namespace talex {

namespace {
constexpr int kFirstWindowSlot = 30, kEndWindowSlot = 80;
}  // namespace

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
