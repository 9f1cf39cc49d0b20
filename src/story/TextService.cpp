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

struct RatioText {
    std::string text;
    int x = 0, y = 0;
    bool operator!=(const RatioText& o) const { return text != o.text || x != o.x || y != o.y; }
};

// The ratio the back buffer shows (or is about to).
RatioText g_ratioShown;

RatioText RatioNow() {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d/%d", Sj("既読率").c_str(), g_readList.ReadCount(),
                  kReadRatioTotal);
    RatioText r;
    r.text = text;
    const int length = static_cast<int>(r.text.size());
    const int right = 786 - length * kReadRatioPitch / 2;
    r.x = 14;
    switch (g_config.timeTop) {
        case 1: r.y = 576; break;
        case 2: r.x = right; break;
        case 3: r.x = right, r.y = 576; break;
        default: break;
    }
    return r;
}

// Where its glyphs may fall: a cell of one and a half times the font's
// height per character, and a little more for outlines.
ScreenRect AreaOf(const RatioText& r, int fontHeight) {
    const int cell = fontHeight + fontHeight / 2 + 1;
    const int length = static_cast<int>(r.text.size());
    return ScreenRect{r.x - 4, r.y - 4, length * fontHeight / 2 + cell + 8, cell + 8};
}

}  // namespace

void CScript::ServeFontChange(bool clearRequest) {
    // The fonts are remade in place, so every text sprite that holds one
    // (the message, the name, the choices, the labels) draws with the new
    // face on the next redraw.
    RemakeFontsIfChanged();
    if (g_screen) g_screen->Invalidate();
    if (clearRequest) g_main.fontChanged = false;
}

void CScript::PrepareReadRatio() {
    if (!g_screen || !g_nameFont) return;
    // A new count (or place) has the frame composed again, which takes the
    // old text away; otherwise the ratio already drawn stays.
    const RatioText now = RatioNow();
    if (now != g_ratioShown) {
        g_screen->Invalidate();
        g_ratioShown = now;
    }
    g_screen->SetOverlayArea(AreaOf(now, g_nameFont->Height()));
}

void CScript::DrawReadRatio() {
    if (!g_screen || !g_nameFont) return;
    if (!g_screen->Composed().Meets(AreaOf(g_ratioShown, g_nameFont->Height()).OnScreen())) return;
    g_screen->DrawOverComposed([](CDIBitmap& back) {
        DrawTextCp932(back, g_ratioShown.x, g_ratioShown.y, g_ratioShown.text, *g_nameFont, 0xFFFFFF);
    });
}

void CScript::ResetCharacterSize() {
    record_->flags[kFlagSizeCode] = 0;
    SetMessageFontSize(0);
}

}  // namespace talex
