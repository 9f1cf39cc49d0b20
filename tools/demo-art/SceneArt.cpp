// The pictures of the demo's scene chapter: characters as layered PSDs with
// transparency (one layer each, written raw), a room and a sunset
// background, and a rule picture for the wipe.
#include "SceneArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoFiles.h"
#include "graphics/DIBitmap.h"

namespace {

using talex::CDIBitmap;

void Be16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(std::vector<uint8_t>& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}

// Writes w x h pixels (0xAARRGGBB) as a PSD of one transparent layer: four
// channels, a negative layer count (the merged image's first extra channel
// is its transparency), raw channel data.
bool WriteLayeredPsd(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
    static const int kShift[4] = {16, 8, 0, 24};  // red, green, blue, alpha
    auto plane = [&](int c) {
        std::vector<uint8_t> p;
        p.reserve(px.size());
        for (uint32_t v : px) p.push_back(uint8_t(v >> kShift[c]));
        return p;
    };
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
    Be16(f, 1);
    f.insert(f.end(), 6, 0);
    Be16(f, 4);
    Be32(f, uint32_t(h));
    Be32(f, uint32_t(w));
    Be16(f, 8);
    Be16(f, 3);
    Be32(f, 0);  // colour mode data
    Be32(f, 0);  // image resources
    std::vector<uint8_t> info;
    Be16(info, uint16_t(int16_t(-1)));
    Be32(info, 0);
    Be32(info, 0);
    Be32(info, uint32_t(h));
    Be32(info, uint32_t(w));
    Be16(info, 4);
    const int16_t ids[4] = {0, 1, 2, -1};
    for (int16_t id : ids) {
        Be16(info, uint16_t(id));
        Be32(info, uint32_t(2 + px.size()));
    }
    info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
    Be32(info, 0);  // no extra data
    for (int c : {0, 1, 2, 3}) {
        Be16(info, 0);  // raw
        const auto p = plane(c);
        info.insert(info.end(), p.begin(), p.end());
    }
    std::vector<uint8_t> section;
    Be32(section, uint32_t(info.size()));
    section.insert(section.end(), info.begin(), info.end());
    Be32(section, 0);  // global mask
    Be32(f, uint32_t(section.size()));
    f.insert(f.end(), section.begin(), section.end());
    Be16(f, 0);  // the merged image, raw
    for (int c : {0, 1, 2, 3}) {
        const auto p = plane(c);
        f.insert(f.end(), p.begin(), p.end());
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
    return std::fclose(out) == 0 && ok;
}

uint32_t Argb(int a, int r, int g, int b) {
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Coverage of a pixel by an ellipse, softened over one pixel at the edge.
double Ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double d = std::sqrt((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry));
    const double edge = (1.0 - d) * std::min(rx, ry);
    return edge >= 0.5 ? 1.0 : edge <= -0.5 ? 0.0 : edge + 0.5;
}

struct Look {
    int hair[3], dress[3];
    bool smile;
    bool longHair;
};

// A standing figure, 300 x 480, on a transparent ground. `smile` from 0
// (a flat mouth, pale cheeks) to 1 draws a smile on its way; below 0 the
// look decides.
std::vector<uint32_t> Figure(const Look& look, double smile = -1) {
    const int w = 300, h = 480;
    std::vector<uint32_t> px(size_t(w) * h, 0);
    auto over = [&](int x, int y, double cover, int r, int g, int b) {
        if (cover <= 0) return;
        uint32_t& p = px[size_t(y) * w + x];
        const double a0 = (p >> 24) / 255.0, a = cover + a0 * (1 - cover);
        auto mix = [&](int top, int shift) {
            const double under = (p >> shift & 255) * a0 * (1 - cover);
            return int((top * cover + under) / (a > 0 ? a : 1) + 0.5);
        };
        p = Argb(int(a * 255 + 0.5), mix(r, 16), mix(g, 8), mix(b, 0));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double fx = x + 0.5, fy = y + 0.5;
            // Long hair behind the head.
            if (look.longHair)
                over(x, y, Ellipse(fx, fy, 150, 170, 92, 130), look.hair[0], look.hair[1], look.hair[2]);
            // The dress: a bell from the shoulders down.
            if (fy > 190) {
                const double half = 55 + (fy - 190) * 0.33;
                const double edge = half - std::fabs(fx - 150);
                const double cover = edge >= 0.5 ? 1 : edge <= -0.5 ? 0 : edge + 0.5;
                const double shade = 1.0 - 0.25 * std::fabs(fx - 150) / half;
                over(x, y, cover, int(look.dress[0] * shade), int(look.dress[1] * shade),
                     int(look.dress[2] * shade));
            }
            over(x, y, Ellipse(fx, fy, 150, 182, 22, 20), 250, 222, 200);  // neck
            over(x, y, Ellipse(fx, fy, 150, 120, 70, 78), 252, 226, 206);  // face
            // Fringe over the forehead.
            over(x, y, Ellipse(fx, fy, 150, 82, 76, 48) * (fy < 100 ? 1 : 0), look.hair[0],
                 look.hair[1], look.hair[2]);
            // Eyes, and the mouth: a smile or a flat line.
            over(x, y, Ellipse(fx, fy, 124, 122, 8, 11), 60, 50, 90);
            over(x, y, Ellipse(fx, fy, 176, 122, 8, 11), 60, 50, 90);
            over(x, y, Ellipse(fx, fy, 126, 118, 3, 3), 255, 255, 255);
            over(x, y, Ellipse(fx, fy, 178, 118, 3, 3), 255, 255, 255);
            const double curve = std::pow((fx - 150) / 16.0, 2);
            const double my = smile >= 0 ? 160 - smile * (2 + 4 * curve)
                              : look.smile ? 158 + curve * -4 : 160;
            if (std::fabs(fx - 150) < 16 && std::fabs(fy - my) < 1.6) over(x, y, 1, 190, 80, 90);
            const double blush = smile >= 0 ? 0.3 + 0.7 * smile : 1.0;
            over(x, y, Ellipse(fx, fy, 112, 145, 10, 5) * blush, 250, 170, 170);  // cheeks
            over(x, y, Ellipse(fx, fy, 188, 145, 10, 5) * blush, 250, 170, 170);
        }
    return px;
}

bool Room(const std::string& path) {
    CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            int r = 215, g = 196, b = 160;          // wall
            if (y > 430) r = 150, g = 100, b = 60;  // floor boards
            if (y > 430 && (y - 430) % 34 < 2) r -= 40, g -= 30, b -= 20;
            if (x > 470 && x < 710 && y > 80 && y < 330) {  // a window with the sky
                r = 140 + (y - 80) / 4, g = 190 + (y - 80) / 8, b = 245;
                if (std::abs(x - 590) < 4 || std::abs(y - 205) < 4) r = g = b = 240;
            }
            if ((x > 462 && x < 718) && (y > 72 && y < 338) && !(x > 470 && x < 710 && y > 80 && y < 330))
                r = 240, g = 236, b = 226;
            px[y * 800 + x] = Argb(255, r, g, b);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

bool Sunset(const std::string& path) {
    CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const double t = y / 600.0;
            int r = int(80 + 175 * t), g = int(40 + 100 * t), b = int(120 - 60 * t);
            const double d = std::hypot(x - 250.0, y - 380.0);
            if (d < 70) r = 255, g = 200, b = 120;
            if (y > 400) r = int(r * 0.35), g = int(g * 0.35), b = int(b * 0.5);
            px[y * 800 + x] = Argb(255, r, g, b);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

// The wipe's rule: green rises along a diagonal with a ripple, so the new
// picture sweeps in from the top left.
bool Rule(const std::string& path) {
    CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            double v = (x + y) / 1400.0 * 235 + 10 * std::sin(x / 25.0) * std::sin(y / 25.0) + 10;
            const int g = int(v < 0 ? 0 : v > 255 ? 255 : v);
            px[y * 800 + x] = Argb(255, g, g, g);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

// Mio breaking into a smile: one frame a layer, played once by the scene
// chapter, which stops on the last frame.
bool SmilingFigure(const std::string& path, const Look& look, int frames) {
    std::vector<std::vector<uint32_t>> faces;
    for (int f = 0; f < frames; ++f) faces.push_back(Figure(look, f / double(frames - 1)));
    return demo::WriteLayeredPsd(path, 300, 480, frames, [&](int f, int x, int y) {
        const uint32_t p = faces[size_t(f)][size_t(y) * 300 + x];  // 0xAARRGGBB
        return demo::Rgba(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255), int(p >> 24));
    });
}

}  // namespace

bool DrawSceneArt(const std::string& outDir) {
    const std::string cg = outDir + "/cg/";
    const Look aoi{{40, 50, 90}, {70, 110, 200}, true, true};
    // Her second picture: a cardigan over the dress and no smile, so that a
    // cross-fade between the two is plain to see.
    const Look aoiFlat{{40, 50, 90}, {170, 70, 120}, false, true};
    const Look ren{{150, 90, 40}, {200, 80, 70}, true, false};
    const Look mio{{230, 210, 120}, {90, 160, 90}, false, true};
    return WriteLayeredPsd(cg + "aoi1.psd", Figure(aoi), 300, 480) &&
           WriteLayeredPsd(cg + "aoi2.psd", Figure(aoiFlat), 300, 480) &&
           WriteLayeredPsd(cg + "ren1.psd", Figure(ren), 300, 480) &&
           WriteLayeredPsd(cg + "mio1.psd", Figure(mio), 300, 480) &&
           SmilingFigure(cg + "mio2.psd", mio, 10) && Room(cg + "bg03.bmp") &&
           Sunset(cg + "bg04.bmp") && Rule(cg + "rule01.bmp");
}
