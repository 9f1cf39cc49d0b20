// Text drawn straight into a picture (the name in a placeholder picture).
// Glyphs belong to the story layer, above this one: it installs the drawer
// at start-up, and without one nothing is drawn.
#pragma once

#include <cstdint>
#include <string>

namespace talex {

class CDIBitmap;

// Draws CP932 text with its first cell's top-left at (x, y) into frame 0 of
// the target, in the default face at `height` pixels, bold or not, in the
// colour 0xRRGGBB.
using LabelDrawer = void (*)(CDIBitmap& target, int x, int y, const std::string& text, int height,
                             bool bold, uint32_t colour);
void SetLabelDrawer(LabelDrawer drawer);

// Draws through the installed drawer; false when none is installed.
bool DrawLabel(CDIBitmap& target, int x, int y, const std::string& text, int height, bool bold,
               uint32_t colour);

}  // namespace talex
