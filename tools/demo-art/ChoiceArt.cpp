// The choice list's pictures for the demo game: the row background
// (translucent by [Window] Alpha), its frame and the highlight of the
// selected row (PSD with transparency), and the icon bar's next-choice icon.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>


#include "DemoFiles.h"

namespace {

using demo::Rgba;
using demo::WriteLayeredPsd;

// The rows are a band across the middle of the screen.
constexpr int kRowW = 800, kRowH = 36, kBandLeft = 160, kBandRight = 640;

int EdgeDistance(int x, int y) {
    return std::min(std::min(x - kBandLeft, kBandRight - 1 - x), std::min(y, kRowH - 1 - y));
}

// The row's band; outside it the picture is transparent.
uint32_t RowBackground(int x, int y) {
    if (x < kBandLeft || x >= kBandRight) return 0;
    int k = 30 + y;
    return Rgba(k / 2, k / 2, 60 + k, 255);
}

uint32_t RowFrame(int x, int y) {
    if (x < kBandLeft || x >= kBandRight) return 0;
    int d = EdgeDistance(x, y);
    return d < 2 ? Rgba(200, 210, 240, 255) : 0;
}

uint32_t Highlight(int x, int y) {
    if (x < kBandLeft || x >= kBandRight) return 0;
    int d = EdgeDistance(x, y);
    if (d < 3) return Rgba(255, 230, 120, 255);
    return Rgba(200, 120, 40, 150);
}

// The next-choice icon of the icon bar: two marks and a bar.
uint32_t NextIcon(int frame, int x, int y) {
    const int w = 48, h = 24;
    x -= 592;
    if (x < 0 || x >= w) return 0;
    int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
    if (d < 2) return frame ? Rgba(255, 240, 160, 255) : Rgba(200, 200, 200, 255);
    int cx = x - 14, cy = y - 12;
    bool mark = (cx >= -4 && cx <= 2 && std::abs(cy) <= 6 - (cx + 4)) ||
                (cx >= 4 && cx <= 10 && std::abs(cy) <= 6 - (cx - 4)) || (cx >= 12 && cx <= 14 && std::abs(cy) <= 6);
    return mark ? Rgba(255, 255, 255, 255) : frame ? Rgba(90, 80, 40, 230) : Rgba(30, 30, 60, 200);
}

}  // namespace

bool ChoiceArt(const std::string& out) {
    const std::string cg = out + "/cg/";
    return WriteLayeredPsd(cg + "_WinSel.psd", kRowW, kRowH, 1,
                           [](int, int x, int y) { return RowBackground(x, y); }) &&
           WriteLayeredPsd(cg + "_WinSel_F.psd", kRowW, kRowH, 1,
                           [](int, int x, int y) { return RowFrame(x, y); }) &&
           WriteLayeredPsd(cg + "_WinSel_S.psd", kRowW, kRowH, 1,
                           [](int, int x, int y) { return Highlight(x, y); }) &&
           WriteLayeredPsd(cg + "_iNextSel.psd", 760, 24, 2, NextIcon);
}
