#include "story/Labels.h"

#include <map>
#include <memory>
#include <utility>

#include "graphics/LabelText.h"
#include "platform/Encoding.h"
#include "story/Fonts.h"
#include "story/Glyphs.h"

namespace talex {

namespace {

// One font per size and weight, opened when first asked for and kept: a
// placeholder is drawn for every missing picture, always at the same size.
CFont* LabelFont(int height, bool bold) {
    static std::map<std::pair<int, bool>, std::unique_ptr<CFont>> fonts;
    std::unique_ptr<CFont>& f = fonts[{height, bold}];
    if (!f) {
        f = std::make_unique<CFont>();
        f->Open(Sj("ＭＳ ゴシック"), bold ? 1 : 0, height);
    }
    return f->IsOpen() ? f.get() : nullptr;
}

void DrawLabelText(CDIBitmap& target, int x, int y, const std::string& text, int height, bool bold,
                   uint32_t colour) {
    if (CFont* font = LabelFont(height, bold)) DrawTextCp932(target, x, y, text, *font, colour);
}

}  // namespace

void InstallLabelDrawer() { SetLabelDrawer(&DrawLabelText); }

}  // namespace talex
