/*
 * Keeps the one label drawer the story layer installs and forwards DrawLabel to it, answering
 * false while none is installed.
 */
#include "graphics/LabelText.h"

namespace talex {

namespace {
LabelDrawer g_labelDrawer = nullptr;
}  // namespace

void SetLabelDrawer(LabelDrawer drawer) { g_labelDrawer = drawer; }

bool DrawLabel(CDIBitmap& target, int x, int y, const std::string& text, int height, bool bold,
               uint32_t colour) {
    if (!g_labelDrawer) return false;
    g_labelDrawer(target, x, y, text, height, bold, colour);
    return true;
}

}  // namespace talex
