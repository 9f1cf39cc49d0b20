// The message window's pictures for the demo game: the window with its
// border and the name window (BMP, shown translucent by [Window] Alpha), the
// name window's frame and the return icons (layered PSD: one layer a frame, with transparency), and
// the auto and skip icons of the icon bar (normal and pointed-at frames).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "graphics/DIBitmap.h"

#include "DemoFiles.h"

namespace {

using demo::Rgba;
const auto& WritePsd = demo::WriteLayeredPsd;

// A plain panel with a lighter band at the top, as a 24-bit BMP; `border`
// draws a light edge round it. The message window carries its border in its
// own picture rather than in a frame picture: novel mode hides the window's
// picture, and the border goes with it instead of standing round nothing.
bool Panel(const std::string& path, int w, int h, int r, int g, int bl, bool border) {
    talex::CDIBitmap bmp;
    if (!bmp.Create(w, h, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int k = y < 4 ? 40 : 0;
            int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            if (border && d < 2) {
                px[y * w + x] = 0xFFE6DCAAu;
                continue;
            }
            px[y * w + x] = 0xFF000000u | uint32_t(r + k) << 16 | uint32_t(g + k) << 8 | uint32_t(bl + k);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

// A rounded border two pixels wide.
uint32_t Border(int w, int h, int x, int y) {
    int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
    if (d < 2) return Rgba(230, 220, 170, 255);
    if (d < 3) return Rgba(90, 80, 50, 200);
    return 0;
}

// A downward triangle that bobs over four frames.
uint32_t ReturnMark(int frame, int x, int y, int r, int g, int b) {
    int top = 4 + (frame == 1 || frame == 2 ? 3 : 0) - (frame == 3 ? 1 : 0);
    int dy = y - top;
    if (dy < 0 || dy > 12) return 0;
    int half = 12 - dy;
    if (std::abs(x - 12) > half) return 0;
    return Rgba(r, g, b, 255);
}

// An icon on a bar as wide as the window (the icons all stand at the same
// place, each drawn at its own spot): a rounded plate with a mark; frame 1
// is lit.
uint32_t IconPixel(int frame, int x, int y, bool autoIcon) {
    const int w = 48, h = 24;
    x -= autoIcon ? 704 : 648;
    if (x < 0 || x >= w) return 0;
    if (Border(w, h, x, y)) return frame ? Rgba(255, 240, 160, 255) : Rgba(200, 200, 200, 255);
    uint32_t plate = frame ? Rgba(90, 80, 40, 230) : Rgba(30, 30, 60, 200);
    int cx = x - 16, cy = y - 12;
    bool mark = autoIcon ? (std::abs(cy) <= 6 - cx / 2 && cx >= -4 && cx <= 8)
                         : ((std::abs(cy) <= 6 - (cx + 4) && cx >= -4 && cx <= 2) ||
                            (std::abs(cy) <= 6 - (cx - 4) && cx >= 4 && cx <= 10));
    return mark ? Rgba(255, 255, 255, 255) : plate;
}

}  // namespace

bool MessageWindowArt(const std::string& out) {
    const std::string cg = out + "/cg/";
    return Panel(cg + "_Win.bmp", 760, 160, 20, 30, 80, true) &&
           Panel(cg + "_WinNam.bmp", 220, 40, 60, 30, 70, false) &&
           WritePsd(cg + "_WinNamF.psd", 220, 40, 1,
                    [](int, int x, int y) { return Border(220, 40, x, y); }) &&
           WritePsd(cg + "_RetPage.psd", 24, 24, 4,
                    [](int f, int x, int y) { return ReturnMark(f, x, y, 255, 230, 120); }) &&
           WritePsd(cg + "_Ret.psd", 24, 24, 4,
                    [](int f, int x, int y) { return ReturnMark(f, x, y, 160, 220, 255); }) &&
           WritePsd(cg + "_RetAuto.psd", 24, 24, 4,
                    [](int f, int x, int y) { return ReturnMark(f, x, y, 120, 255, 140); }) &&
           WritePsd(cg + "_RetSkip.psd", 24, 24, 4,
                    [](int f, int x, int y) { return ReturnMark(f, x, y, 255, 120, 120); }) &&
           WritePsd(cg + "_iSkip.psd", 760, 24, 2,
                    [](int f, int x, int y) { return IconPixel(f, x, y, false); }) &&
           WritePsd(cg + "_iAuto.psd", 760, 24, 2,
                    [](int f, int x, int y) { return IconPixel(f, x, y, true); });
}
