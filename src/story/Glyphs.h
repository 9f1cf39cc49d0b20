// Drawing one character in the four glyph styles ([Message] MojiType):
// 0 a one-pixel drop shadow, 1 a one-pixel outline, 2 black then the colour
// straight onto the target, 3 the marker-colour box turned into alpha.
#pragma once

#include <cstdint>
#include <string>

namespace talex {

class CDIBitmap;
class CFont;

enum MojiType { kMojiShadow = 0, kMojiOutline = 1, kMojiPlain = 2, kMojiAntiOutline = 3 };

// The colour a text colour is drawn in: 24 bits, and 0 becomes white.
uint32_t GlyphTextColour(uint32_t colour);
// The shadow and outline colour: the complement of the text colour, or the
// grey of [Message] ReadedLumi2 for read text (red below 255).
uint32_t GlyphShadowColour(uint32_t colour);

// Draws one character (one byte, or a lead and a trail byte) with its cell's
// top-left at (x, y) into frame 0 of the target, clipped to it. Colours are
// 0xRRGGBB.
void DrawGlyph(CDIBitmap& target, int x, int y, const unsigned char* ch, int bytes, CFont& font,
               uint32_t colour, int mojiType);

// Draws a CP932 string in one font from (x, y): two-byte characters a full
// cell apart, one-byte characters half a cell, in the configured glyph
// style. No line breaking and no control codes: for short labels (the date
// display, a placeholder's name). Marks the screen for recomposition.
void DrawTextCp932(CDIBitmap& target, int x, int y, const std::string& text, CFont& font,
                   uint32_t colour);

}  // namespace talex
