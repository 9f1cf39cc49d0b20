#include "story/TextLayout.h"

#include <cstring>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/SystemError.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/Fonts.h"
#include "story/Glyphs.h"

namespace talex {

std::string g_indentChars;
std::string g_kinsokuChars;

void ResetKinsokuTables() {
    g_indentChars = Sj("「（〔〈【");
    g_kinsokuChars = Sj("」）〕〉】、。！？");
}

namespace {

constexpr int kTickMs = 17;
constexpr int kRubyStep = 14;

struct TablesInit {
    TablesInit() { ResetKinsokuTables(); }
} g_tablesInit;

// True when the two bytes at `c` are one of the table's two-byte characters.
bool InTable(const std::string& table, const unsigned char* c) {
    for (size_t i = 0; i + 1 < table.size();) {
        unsigned char a = table[i];
        if (!IsLeadByte(a)) {
            ++i;
            continue;
        }
        if (a == c[0] && static_cast<unsigned char>(table[i + 1]) == c[1]) return true;
        i += 2;
    }
    return false;
}

// The wait after one character: nothing while fast-forwarding or once the
// count is 0; a pending click, the Ctrl key or skip mode end it for the rest
// of the text; a click during the ticks is consumed.
void CharacterWait(int& wait) {
    if (wait <= 0) {
        wait = 0;
        return;
    }
    CScript* s = g_script;
    if (!s || s->FastForward()) return;
    s->Pump();
    if (g_inputPressed & kInputDecide) {
        s->SetAutoMode(false);
        s->SetSkipMode(false);
        wait = 0;
        return;
    }
    if ((g_inputHeld & kInputCtrl) || s->SkipMode()) {
        wait = 0;
        return;
    }
    for (int t = 0; t < wait; ++t) {
        s->Pump();
        if (g_main.quit || g_main.titleReturn) {
            wait = 0;
            break;
        }
        if (g_inputPressed & kInputDecide) {
            g_inputPressed = 0;
            s->SetAutoMode(false);
            s->SetSkipMode(false);
            wait = 0;
            break;
        }
        clock().Sleep(kTickMs);
    }
    // Each character is shown by itself.
    if (g_screen) g_screen->Invalidate();
    s->Redraw();
}

}  // namespace

void LayoutText(TextBox& box, CDIBitmap* surface, int& wait, int indentColumn, bool sameLine) {
    const int p = box.pitch > 0 ? box.pitch : 28;
    const int lh = LineHeight(p);
    CFont* font = box.font;
    CFont* messageFont = font;
    int cx = 0, cy = 0, count = 0;
    int indent = indentColumn;
    const std::string givenToken = Sj("●名●"), familyToken = Sj("▲氏▲");
    const std::string fullSpace = Sj("　");
    bool drew = false;

    auto draw = [&](const unsigned char* ch, int bytes, int x, int y, CFont* f) {
        if (!surface || !f) return;
        DrawGlyph(*surface, x, y, ch, bytes, *f, box.colour, box.mojiType);
        drew = true;
    };
    auto newLine = [&]() {
        cy += lh;
        cx = indent >= 0 ? indent * p : 0;
    };

    size_t i = 0;
    while (count < box.maxChars && i < box.text.size() && box.text[i] != 0) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(box.text.data());
        size_t n = box.text.size();
        auto at = [&](size_t k) -> unsigned char { return k < n ? t[k] : 0; };
        unsigned char c = t[i];
        // 1. The page is full: the rest is cut off.
        if (cy / lh >= box.rows) {
            if (box.kinsoku && g_debugMode)
                ShowSystemError("SCRIPT", 1079, Sj("メッセージがあふれました"), "");
            box.text.resize(i);
            break;
        }
        // 2. Line ends.
        if (c == '\n') {
            newLine();
            ++i;
            continue;
        }
        if (c == '\r') {
            ++i;
            continue;
        }
        if (IsLeadByte(c) && at(i + 1) != 0) {
            const unsigned char* ch = t + i;
            int col = cx / p;
            // 3a. A bracket at the start of the text sets the hanging indent.
            if (indent == -1 && box.kinsoku && InTable(g_indentChars, ch)) indent = col;
            // 3b. At the indent column: the bracket itself, or the start of a
            // continuation line one column right of it.
            if (col == indent) {
                if (InTable(g_indentChars, ch)) {
                    draw(ch, 2, box.x + cx, box.y + cy, font);
                    ++count;
                    CharacterWait(wait);
                    cx += p;
                    i += 2;
                    continue;
                }
                if (sameLine) cx += p;
                col = cx / p;
            }
            // 3c. The last column takes only a character that may not begin
            // a line (or any character without kinsoku).
            if (col >= box.columns - 1) {
                if (InTable(g_kinsokuChars, ch) || !box.kinsoku) {
                    if (std::memcmp(ch, fullSpace.data(), 2) != 0)
                        draw(ch, 2, box.x + cx, box.y + cy, font);
                    ++count;
                    CharacterWait(wait);
                    i += 2;
                }
                cy += lh;
                cx = indent >= 0 && box.kinsoku ? indent * p : 0;
                if (at(i) == '\n') ++i;
                continue;
            }
            // 3d.
            if (cy / lh >= box.rows) continue;
            // 3e. The player's names.
            bool given = i + 6 <= n && std::memcmp(ch, givenToken.data(), 6) == 0;
            bool family = i + 6 <= n && std::memcmp(ch, familyToken.data(), 6) == 0;
            if (given || family) {
                const std::string& name = given ? g_config.userName : g_config.userFamily;
                for (size_t k = 0; k + 1 < name.size(); k += 2) {
                    const unsigned char* nc = reinterpret_cast<const unsigned char*>(name.data()) + k;
                    draw(nc, 2, box.x + cx + static_cast<int>(k / 2) * p, box.y + cy, font);
                    ++count;
                }
                cx += static_cast<int>(name.size() / 2) * p;
                i += 6;
                continue;
            }
            // 3f. Any other character; the full-width space only takes room.
            if (std::memcmp(ch, fullSpace.data(), 2) != 0) draw(ch, 2, box.x + cx, box.y + cy, font);
            ++count;
            cx += p;
            CharacterWait(wait);
            i += 2;
            continue;
        }
        // 4. One-byte characters.
        if (c == ' ') {
            ++count;
            cx += p / 2;
            ++i;
            continue;
        }
        if (c == '\\') {
            unsigned char d = at(i + 1);
            if (d == 'n' || d == 'N') {
                newLine();
            } else if (d != ' ') {
                char detail[8];
                std::snprintf(detail, sizeof detail, "[%c]", d ? d : ' ');
                ShowSystemError("SCRIPT", 1131, Sj("不正な制御コード"), detail);
                // Later redraws of the same text pass over it silently.
                if (i + 1 < n) box.text[i + 1] = ' ';
            }
            i += d ? 2 : 1;
            continue;
        }
        if (c == '$') {
            unsigned char d = at(i + 1);
            if (d == 'r') {
                // Ruby: the reading above the current cell, taking no room.
                i += 2;
                CFont* ruby = g_rubyFont ? g_rubyFont : messageFont;
                int rx = box.x + cx, ry = box.y + cy - kRubyStep;
                int rightLimit = box.x + (box.columns - 1) * p;
                int indentPos = box.x + indent * p;
                while (i < n && t[i] != 0 && t[i] != '$') {
                    if (rx >= rightLimit) {
                        ry += lh;
                        rx = box.x;
                    }
                    if (rx == indentPos) rx += p;
                    unsigned char r = t[i];
                    if (r == '-') {
                        rx -= 7;
                    } else if (r == '+') {
                        rx += 7;
                    } else if (IsLeadByte(r) && at(i + 1) != 0) {
                        draw(t + i, 2, rx, ry, ruby);
                        rx += kRubyStep;
                        ++i;
                    }
                    ++i;
                }
                if (i < n && t[i] == '$') ++i;
                continue;
            }
            if (d == 'n') {
                wait = 0;
                i += 2;
                continue;
            }
            ++i;  // a lone "$" is dropped
            continue;
        }
        draw(t + i, 1, box.x + cx, box.y + cy, font);
        ++count;
        cx += p / 2;
        ++i;
    }
    box.endX = box.x + cx;
    box.endY = box.y + cy;
    box.indentColumn = indent;
    // Glyphs written into a sprite's picture change the screen; glyphs a
    // text sprite draws while the screen is composed are that frame.
    if (drew && g_screen && !g_screen->IsBackBuffer(surface)) g_screen->Invalidate();
}

namespace {

void RenderTextSprite(CDIBSprite& sprite, CDIBitmap& target) {
    // A text sprite made without a font (the date display) is a label: one
    // line in the main window's font, whatever its box, so that a date wider
    // than the box is never broken across lines.
    if (!sprite.Font()) {
        if (g_nameFont) DrawTextCp932(target, sprite.X(), sprite.Y(), sprite.Text(), *g_nameFont,
                                      sprite.TextColour());
        return;
    }
    TextBox box;
    box.text = sprite.Text();
    box.font = static_cast<CFont*>(sprite.Font());
    box.pitch = sprite.TextSize() > 0 ? sprite.TextSize() : 28;
    box.x = sprite.X();
    box.y = sprite.Y();
    box.columns = sprite.Width() / box.pitch;
    box.rows = sprite.Height() / LineHeight(box.pitch);
    if (box.rows < 1) box.rows = 1;
    box.colour = sprite.TextColour();
    box.kinsoku = sprite.TextStyleFlag() != 0;
    box.mojiType = g_config.mojiType;
    int wait = 0;
    LayoutText(box, &target, wait, -1, true);
}

}  // namespace

void InstallTextSpriteRenderer() { SetTextRenderer(&RenderTextSprite); }

}  // namespace talex
