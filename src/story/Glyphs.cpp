/*
 * Renders text characters into frame 0 of a bitmap in the configured glyph style. DrawTextCp932
 * walks a CP932 string and hands each character to DrawGlyph. For the plain style, DrawGlyph
 * blends the glyph's coverage levels straight onto the target. For the other styles, it first
 * builds a square scratch box, adds the shadow, outline or marker pass to it, and then blends the
 * box on with BlendBox. Every final write goes through Over, so each style composites with
 * straight alpha.
 */
#include "story/Glyphs.h"

#include <algorithm>
#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBitmap.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "story/Fonts.h"

namespace talex {

namespace {

inline uint32_t Pixel(uint32_t rgb, uint32_t alpha) { return alpha << 24 | (rgb & 0xFFFFFF); }

// Blends one pixel over another ("over", both with straight alpha); a
// source alpha of 255 replaces the target.
inline void Over(uint32_t& dst, uint32_t src) {
    // Returning early on zero alpha also keeps oa at least 1 below, so the division never sees
    // zero.
    uint32_t sa = src >> 24;
    if (sa == 0) return;
    if (sa == 255) {
        dst = src;
        return;
    }
    uint32_t da = dst >> 24;
    // The share of the old pixel that shows through. For example, sa 128 over an opaque pixel
    // gives keep 255*127/255 = 127 and oa 255.
    uint32_t keep = da * (255 - sa) / 255;
    uint32_t oa = sa + keep;
    uint32_t out = oa << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        // Adding oa / 2 rounds the weighted average to the nearest value instead of truncating it.
        uint32_t c = (s * sa + d * keep + oa / 2) / oa;
        out |= (c > 255 ? 255 : c) << shift;
    }
    dst = out;
}

// Blends the box's rectangle [x0, x1) x [y0, y1) (box coordinates; the
// rest of the box is transparent) onto the target with the box at (x, y).
void BlendBox(CDIBitmap& target, int x, int y, const std::vector<uint32_t>& box, int size, int x0 = 0,
              int y0 = 0, int x1 = -1, int y1 = -1) {
    uint32_t* px = target.Pixels(0);
    if (!px) return;
    if (x1 < 0) x1 = size;
    if (y1 < 0) y1 = size;
    int w = target.Width(), h = target.Height();
    // Clipping is done by narrowing the box range. Columns left of the target start at -x, and
    // columns past its right edge stop at w - x, so row[bx] always lands inside the target row.
    x0 = std::max(x0, -x);
    x1 = std::min(x1, w - x);
    for (int by = std::max(y0, -y); by < y1 && y + by < h; ++by) {
        uint32_t* row = px + static_cast<size_t>(y + by) * w + x;
        const uint32_t* src = box.data() + static_cast<size_t>(by) * size;
        for (int bx = x0; bx < x1; ++bx) Over(row[bx], src[bx]);
    }
}

}  // namespace

uint32_t GlyphTextColour(uint32_t colour) {
    colour &= 0xFFFFFF;
    // Black cannot be a text colour: 0 (or any value whose low 24 bits are 0) turns into white.
    return colour == 0 ? 0xFFFFFF : colour;
}

uint32_t GlyphShadowColour(uint32_t colour) {
    colour = GlyphTextColour(colour);
    // Only the red byte decides the case. For example, 0xFF8000 keeps red at 255 and gets the
    // complement 0x007FFF, while 0x80FFFF gets the configured grey.
    if (((colour >> 16) & 0xFF) < 255) {
        uint32_t g = static_cast<uint32_t>(std::clamp(g_config.readedLumi2, 0, 255));
        return g << 16 | g << 8 | g;
    }
    return colour ^ 0xFFFFFF;
}

void DrawGlyph(CDIBitmap& target, int x, int y, const unsigned char* ch, int bytes, CFont& font,
               uint32_t colour, int mojiType) {
    colour = GlyphTextColour(colour);
    uint32_t shadow = GlyphShadowColour(colour);
    const Glyph& g = font.Get(ch, bytes);
    int p = font.Height();
    // The box is half a cell larger than the font height, plus one pixel, to leave room for glyph
    // offsets and the added shadow pixels. For example, p 16 gives a 25x25 box.
    int size = p + p / 2 + 1;
    std::vector<uint32_t> box(static_cast<size_t>(size) * size, 0);
    auto at = [&](int bx, int by) -> uint32_t& { return box[static_cast<size_t>(by) * size + bx]; };

    if (mojiType == kMojiPlain) {
        // Straight onto the target: black first, then the colour on top.
        uint32_t* px = target.Pixels(0);
        if (!px) return;
        // The second pass uses the same alpha at the same pixels. Where alpha is below 255 (e
        // under 64), the colour blends over the black rather than the background, which darkens
        // the glyph's soft edges. For example, e 32 gives alpha 128 in both passes.
        for (uint32_t c : {0u, colour}) {
            for (int gy = 0; gy < g.height; ++gy)
                for (int gx = 0; gx < g.width; ++gx) {
                    int e = g.levels[static_cast<size_t>(gy) * g.width + gx];
                    int tx = x + g.left + gx, ty = y + g.top + gy;
                    if (e == 0 || tx < 0 || ty < 0 || tx >= target.Width() || ty >= target.Height())
                        continue;
                    Over(px[static_cast<size_t>(ty) * target.Width() + tx],
                         Pixel(c, static_cast<uint32_t>(e >= 64 ? 255 : e * 4)));
                }
        }
        return;
    }

    if (mojiType == kMojiAntiOutline) {
        // A box of the marker colour (1, 1, 1) with the text drawn into it.
        for (uint32_t& v : box) v = 0x010101;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                int bx = g.left + gx, by = g.top + gy;
                int e = g.levels[static_cast<size_t>(gy) * g.width + gx];
                if (e == 0 || bx < 0 || by < 0 || bx >= size || by >= size) continue;
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    uint32_t c = (colour >> shift) & 0xFF;
                    // Mixes the colour toward the marker value 1 by coverage. At e 64 the channel
                    // is the colour itself.
                    out |= ((c * e + 1 * (64 - e)) / 64) << shift;
                }
                at(bx, by) = out;
            }
        // Starts at 1 because each step reads the left, upper and upper-left neighbours. Those
        // cells were already visited in this top-down, left-to-right scan, so their alpha is
        // final. Marker cells that do not match this pattern keep alpha 0 and stay transparent.
        for (int by = 1; by < size; ++by)
            for (int bx = 1; bx < size; ++bx) {
                uint32_t& v = at(bx, by);
                if ((v & 0xFF) != 1) {
                    v |= 0xFF000000u;
                } else if ((at(bx - 1, by) >> 24) == 255 && (at(bx, by - 1) >> 24) == 255 &&
                           (at(bx - 1, by - 1) >> 24) == 0) {
                    uint32_t b = at(bx - 1, by) & 0xFF;
                    v = Pixel(b << 16 | b << 8 | b, 128);
                }
            }
        BlendBox(target, x, y, box, size);
        return;
    }

    // Styles 0 and 1: a hard-edged glyph whose grey comes from the red byte.
    // Only the glyph's rectangle and the pixel around it can be drawn, so
    // only that part of the box is worked on and blended.
    const int rx0 = std::clamp(g.left - 1, 0, size), ry0 = std::clamp(g.top - 1, 0, size);
    const int rx1 = std::clamp(g.left + g.width + 1, 0, size);
    const int ry1 = std::clamp(g.top + g.height + 1, 0, size);
    // The glyph is grey, scaled only by the red byte. For example, e 64 with red 255 gives
    // 64*4*255>>8 = 255, and the floor of 2 keeps it visible.
    uint32_t k = (colour >> 16) & 0xFF;
    if (k < 2) k = 2;
    for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
            int bx = g.left + gx, by = g.top + gy;
            int e = g.levels[static_cast<size_t>(gy) * g.width + gx];
            // Levels under 32 are dropped, which gives the hard edge.
            if (e < 32 || bx < 0 || by < 0 || bx >= size || by >= size) continue;
            uint32_t grey = static_cast<uint32_t>(e) * 4 * k >> 8;
            if (grey > 255) grey = 255;
            at(bx, by) = Pixel(grey << 16 | grey << 8 | grey, 255);
        }
    for (int by = ry0; by < ry1; ++by)
        for (int bx = rx0; bx < rx1; ++bx) {
            if ((at(bx, by) >> 24) != 255) continue;
            auto mark = [&](int nx, int ny) {
                if (nx < 0 || ny < 0 || nx >= size || ny >= size) return;
                // Marks get alpha 254, not 255, so the == 255 test above never takes them for
                // glyph pixels later in this scan. That stops the shadow or outline from spreading
                // outward.
                if ((at(nx, ny) >> 24) == 0) at(nx, ny) = Pixel(shadow, 254);
            };
            if (mojiType == kMojiOutline) {
                mark(bx - 1, by);
                mark(bx + 1, by);
                mark(bx, by - 1);
                mark(bx, by + 1);
            } else {
                mark(bx + 1, by + 1);
            }
        }
    BlendBox(target, x, y, box, size, rx0, ry0, rx1, ry1);
}

void DrawTextCp932(CDIBitmap& target, int x, int y, const std::string& text, CFont& font,
                   uint32_t colour) {
    int p = font.Height();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    int cx = 0;
    for (size_t i = 0; i < n && s[i];) {
        // A lead byte whose trail byte is missing or NUL falls through and is drawn as a single
        // byte.
        if (IsLeadByte(s[i]) && i + 1 < n && s[i + 1]) {
            DrawGlyph(target, x + cx, y, s + i, 2, font, colour, g_config.mojiType);
            cx += p;
            i += 2;
        } else {
            // A space draws nothing but still advances half a cell. For example, with p 16 each
            // one-byte character moves the pen 8 pixels and each two-byte character 16.
            if (s[i] != ' ') DrawGlyph(target, x + cx, y, s + i, 1, font, colour, g_config.mojiType);
            cx += p / 2;
            i += 1;
        }
    }
    // As for laid-out text: only glyphs written outside a composition change
    // the screen by themselves.
    if (g_screen && !g_screen->IsBackBuffer(&target)) g_screen->Invalidate();
}

}  // namespace talex
