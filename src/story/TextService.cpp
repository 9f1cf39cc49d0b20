// The text's part in the engine's waits: the font-change request of the
// menus, the read ratio shown in debug mode, and the character size reset
// at a return to the title.
#include <cstdio>

#include "graphics/DIB.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "script/Script.h"
#include "story/Fonts.h"
#include "story/Glyphs.h"
#include "record/List.h"
#include "record/SaveData.h"

namespace talex {

namespace {

// The read ratio is shown against this fixed number of lines.
constexpr int kReadRatioTotal = 25066;
constexpr int kReadRatioPitch = 28;

}  // namespace

void CScript::ServeFontChange(bool clearRequest) {
    // The fonts are remade in place, so every text sprite that holds one
    // (the message, the name, the choices, the labels) draws with the new
    // face on the next redraw.
    RemakeFontsIfChanged();
    if (g_screen) g_screen->Invalidate();
    if (clearRequest) g_main.fontChanged = false;
}

void CScript::DrawReadRatio() {
    if (!g_screen || !g_screen->BackBuffer() || !g_nameFont) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d/%d", Sj("既読率").c_str(), g_readList.ReadCount(),
                  kReadRatioTotal);
    const int length = static_cast<int>(std::string(text).size());
    const int right = 786 - length * kReadRatioPitch / 2;
    int x = 14, y = 0;
    switch (g_config.timeTop) {
        case 1: y = 576; break;
        case 2: x = right; break;
        case 3: x = right, y = 576; break;
        default: break;
    }
    DrawTextCp932(*g_screen->BackBuffer(), x, y, text, *g_nameFont, 0xFFFFFF);
}

void CScript::ResetCharacterSize() {
    record_->flags[kFlagSizeCode] = 0;
    SetMessageFontSize(0);
}

}  // namespace talex
