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


namespace {

using Bytes = std::vector<uint8_t>;
// A pixel: red, green, blue, alpha.
using PixelFn = std::function<uint32_t(int frame, int x, int y)>;

void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
uint32_t Rgba(int r, int g, int b, int a) {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

// A layered PSD, one full-size layer per frame, raw channels.
bool WriteLayeredPsd(const std::string& path, int w, int h, int frames, const PixelFn& pixel) {
    Bytes b = {'8', 'B', 'P', 'S'};
    Be16(b, 1);
    b.insert(b.end(), 6, 0);
    Be16(b, 4);
    Be32(b, uint32_t(h));
    Be32(b, uint32_t(w));
    Be16(b, 8);
    Be16(b, 3);
    Be32(b, 0);
    Be32(b, 0);
    Bytes info;
    Be16(info, uint32_t(uint16_t(int16_t(-frames))));
    const size_t plane = size_t(w) * h;
    for (int f = 0; f < frames; ++f) {
        Be32(info, 0);
        Be32(info, 0);
        Be32(info, uint32_t(h));
        Be32(info, uint32_t(w));
        Be16(info, 4);
        for (int id : {0, 1, 2, -1}) {
            Be16(info, uint32_t(uint16_t(int16_t(id))));
            Be32(info, uint32_t(plane + 2));
        }
        info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        Be32(info, 0);
    }
    for (int f = 0; f < frames; ++f)
        for (int shift : {24, 16, 8, 0}) {
            Be16(info, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) info.push_back(uint8_t(pixel(f, x, y) >> shift));
        }
    if (info.size() & 1) info.push_back(0);
    Be32(b, uint32_t(info.size() + 8));
    Be32(b, uint32_t(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    Be32(b, 0);
    Be16(b, 0);
    for (int shift : {24, 16, 8, 0})
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.push_back(uint8_t(pixel(0, x, y) >> shift));
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), out) == b.size();
    return std::fclose(out) == 0 && ok;
}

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
