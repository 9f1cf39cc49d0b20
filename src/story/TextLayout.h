// Laying Shift-JIS text out into character cells: line breaking with a
// hanging indent and characters that may not begin a line, the player's
// names, the control codes of message text, ruby, and the reveal of one
// character per tick.
#pragma once

#include <cstdint>
#include <string>

namespace talex {

class CDIBitmap;
class CFont;

// The text of one text sprite and what its layout reads and writes back.
struct TextBox {
    std::string text;          // own copy; the layout may cut or mend it
    CFont* font = nullptr;
    int x = 0, y = 0;          // position of the first cell
    int columns = 0, rows = 0;
    uint32_t colour = 0xFFFFFF;
    int maxChars = 10000;      // characters drawn at most
    int pitch = 28;            // the character size in pixels
    bool kinsoku = false;      // hanging indent, kinsoku, overflow report
    int mojiType = 0;          // glyph style
    // Written back by the layout.
    int endX = 0, endY = 0;    // where the next character would go
    int indentColumn = -1;
};

// The kinsoku tables (CP932 two-byte characters, at most 1023 bytes each):
// characters that start a hanging indent, and characters that never begin
// a line. `def_indent` and `def_kinsoku` replace them.
extern std::string g_indentChars;
extern std::string g_kinsokuChars;
void ResetKinsokuTables();

// The line height for a pitch: 42 up to 28 pixels, 84 above.
inline int LineHeight(int pitch) { return pitch <= 28 ? 42 : 84; }

// Lays the box's text out into the surface (frame 0; null draws nothing),
// waiting `wait` ticks of 17 ms after each two-byte character; the wait
// drops to 0 when the player cuts the display short. `indentColumn` is the
// indent carried over from the previous message, `sameLine` tells that the
// text begins at the start of a line.
void LayoutText(TextBox& box, CDIBitmap* surface, int& wait, int indentColumn, bool sameLine);

// The renderer of text sprites (the speaker name, labels): lays the sprite's
// text out at its position without waiting, with width / pitch columns and
// height / line height rows, kinsoku when its style flag is set.
void InstallTextSpriteRenderer();

}  // namespace talex
