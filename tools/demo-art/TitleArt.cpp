// The title menu's and the extras screens' pictures: the logo, the title
// picture, the menu items, the galleries' backgrounds, tabs, page buttons,
// cell sheets, track and voice plates and the scroll arrows. Labels are
// drawn with the engine's own font code, so they look as the game's text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DemoFiles.h"
#include "graphics/DIBitmap.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "story/Fonts.h"
#include "story/Glyphs.h"

namespace {

using demo::Rgba;

// Text coverage (0-255) of a label in a w x h box, centred or from the left.
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> a;
    int At(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : a[size_t(y) * w + x]; }
};

Mask TextMask(const std::string& utf8, int w, int h, int size, bool centre) {
    Mask m;
    m.w = w;
    m.h = h;
    m.a.assign(size_t(w) * h, 0);
    talex::CFont font;
    if (!font.Open(talex::Sj("ＭＳ ゴシック"), 1, size)) return m;
    talex::CDIBitmap bmp;
    if (!bmp.Create(w, h, 1, true)) return m;
    std::string text = talex::Utf8ToCp932(utf8);
    // Half a cell for each one-byte character, a whole one for the others.
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (talex::IsLeadByte(c)) {
            width += size;
            ++i;
        } else {
            width += size / 2;
        }
    }
    int x = centre ? (w - width) / 2 : 0;
    talex::DrawTextCp932(bmp, x, (h - size) / 2, text, font, 0xFFFFFF);
    const uint32_t* px = bmp.Pixels(0);
    for (size_t i = 0; i < m.a.size(); ++i) {
        uint32_t p = px[i];
        m.a[i] = static_cast<uint8_t>(std::max({(p >> 16) & 255, (p >> 8) & 255, p & 255}));
    }
    return m;
}

uint32_t Over(uint32_t under, int r, int g, int b, int a) {
    int ur = under >> 24, ug = (under >> 16) & 255, ub = (under >> 8) & 255, ua = under & 255;
    int oa = a + ua * (255 - a) / 255;
    if (oa == 0) return 0;
    auto mix = [&](int o, int u) { return (o * a + u * ua * (255 - a) / 255) / oa; };
    return Rgba(mix(r, ur), mix(g, ug), mix(b, ub), oa);
}

// A rounded plate w x h: a dark glass body with a rim; lit plates glow.
// `state` 0 normal, 1 pointed at, 2 chosen, 3 locked.
uint32_t PlateAt(int w, int h, int x, int y, int state, int hue) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    const int r = std::min(10, h / 3);
    int dx = std::max({r - x, x - (w - 1 - r), 0}), dy = std::max({r - y, y - (h - 1 - r), 0});
    double d = std::sqrt(double(dx * dx + dy * dy));
    if (d > r) return 0;
    const int edge = d > r - 1 ? int(255 * (r - d + 0.0)) + 0 : 255;
    const bool rim = d > r - 2.5 || x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
    const int t = y * 100 / std::max(1, h);
    static const int hues[6][3] = {{70, 110, 200}, {200, 90, 140}, {80, 170, 120},
                                   {210, 150, 60}, {140, 100, 210}, {110, 120, 140}};
    const int* c = hues[std::clamp(hue, 0, 5)];
    int cr, cg, cb, a;
    switch (state) {
        case 1:
            cr = c[0] + 60 - t / 3; cg = c[1] + 60 - t / 3; cb = c[2] + 50 - t / 3; a = 240;
            break;
        case 2:
            cr = 250 - t / 2; cg = 220 - t / 2; cb = 150 - t / 3; a = 245;
            break;
        case 3:
            cr = 40; cg = 42; cb = 50; a = 200;
            break;
        default:
            cr = c[0] / 3 + 20 - t / 6; cg = c[1] / 3 + 20 - t / 6; cb = c[2] / 3 + 30 - t / 6; a = 200;
            break;
    }
    if (rim) {
        if (state == 1 || state == 2) return Rgba(255, 240, 190, std::min(edge, 255));
        return Rgba(190, 200, 230, std::min(edge, 230));
    }
    return Rgba(std::clamp(cr, 0, 255), std::clamp(cg, 0, 255), std::clamp(cb, 0, 255), a);
}

// A plate with a centred label.
uint32_t LabelPlate(const Mask& m, int x, int y, int state, int hue) {
    uint32_t p = PlateAt(m.w, m.h, x, y, state, hue);
    if (!p) return 0;
    int a = m.At(x, y);
    if (!a) return p;
    // A soft dark edge under the letters keeps them readable on light plates.
    if (state == 2) return Over(p, 60, 40, 20, a);
    return Over(p, 255, 255, 255, a);
}

bool Write(const std::string& out, const std::string& name, int w, int h, int frames,
           const demo::PixelFn& fn) {
    return demo::WriteLayeredPsd(out + "/cg/" + name + ".psd", w, h, frames, fn);
}

// The five rows of a menu: each item is a picture of the whole column with
// only its own plate, so that all stand at one position and the pointer
// finds an item by its pixels.
bool MenuItems(const std::string& out, const char* const names[5], const char* const labels[5]) {
    constexpr int kW = 220, kRowH = 44, kPlateW = 200, kPlateH = 36;
    for (int i = 0; i < 5; ++i) {
        Mask m = TextMask(labels[i], kPlateW, kPlateH, 22, true);
        auto fn = [&m, i](int frame, int x, int y) -> uint32_t {
            int ly = y - i * kRowH, lx = x - 10;
            if (ly < 0 || ly >= kPlateH || lx < 0 || lx >= kPlateW) return 0;
            return LabelPlate(m, lx, ly, frame == 1 ? 1 : 0, 0);
        };
        if (!Write(out, names[i], kW, kRowH * 5, 2, fn)) return false;
    }
    return true;
}

// A twilight sky with a few stars, hills and a soft vignette.
uint32_t Sky(int x, int y, int variant) {
    double t = y / 600.0;
    int r = int(30 + 120 * t * t), g = int(25 + 60 * t), b = int(70 + 90 * t);
    if (variant == 1) {
        r = int(20 + 60 * t);
        g = int(40 + 80 * t);
        b = int(60 + 100 * t);
    }
    uint32_t h = uint32_t(x * 73856093u ^ y * 19349663u);
    if (y < 380 && (h % 1400) == 0) return Rgba(255, 250, 230, 255);
    double hill = 470 + 40 * std::sin(x / 130.0) + 18 * std::sin(x / 47.0 + 1.0);
    if (y > hill) {
        int d = int((y - hill) / 3);
        return Rgba(std::max(10, 25 - d / 4), std::max(10, 30 - d / 4), std::max(20, 55 - d / 4), 255);
    }
    double vx = (x - 400) / 400.0, vy = (y - 300) / 300.0;
    double v = 1.0 - 0.25 * (vx * vx + vy * vy);
    return Rgba(std::clamp(int(r * v), 0, 255), std::clamp(int(g * v), 0, 255),
                std::clamp(int(b * v), 0, 255), 255);
}

bool TitlePictures(const std::string& out) {
    Mask title = TextMask("TALEX", 560, 110, 96, true);
    Mask sub = TextMask("デモ・ゲーム", 560, 50, 36, true);
    // The title picture: the sky, the game's name upper left.
    auto back = [&](int, int x, int y) -> uint32_t {
        uint32_t p = Sky(x, y, 0);
        int a = title.At(x - 40, y - 90), s = sub.At(x - 40, y - 200);
        // A soft warm glow: the letters' coverage around the pixel, fading
        // with the distance.
        int glow = 0;
        if (x >= 30 && x < 610 && y >= 80 && y < 210 && a < 255)
            for (int d = 2; d <= 10; d += 2)
                for (int k = 0; k < 12; ++k) {
                    const int dx = int(std::lround(d * std::cos(k * 0.5236))),
                              dy = int(std::lround(d * std::sin(k * 0.5236)));
                    glow = std::max(glow, title.At(x - 40 + dx, y - 90 + dy) * (12 - d) / 12);
                }
        if (glow) p = Over(p, 255, 190, 110, glow / 2);
        if (a) p = Over(p, 255, 245, 220, a);
        if (s) p = Over(p, 230, 230, 255, s);
        return p;
    };
    if (!Write(out, "_MnBack02", 800, 600, 1, back)) return false;
    // The logo: the maker's mark on black, shown before the menu.
    Mask logo = TextMask("TALEX ver 2.70", 800, 80, 56, true);
    Mask small = TextMask("presents", 800, 40, 24, true);
    auto logoFn = [&](int, int x, int y) -> uint32_t {
        int a = logo.At(x, y - 240), s = small.At(x, y - 330);
        double ring = std::hypot(x - 400.0, y - 280.0);
        int r = ring > 170 && ring < 174 ? 160 : 0;
        uint32_t p = Rgba(r / 2, r / 2, r, 255);
        if (a) p = Over(p, 240, 240, 255, a);
        if (s) p = Over(p, 180, 180, 200, s);
        return p;
    };
    if (!Write(out, "_MnBack01", 800, 600, 1, logoFn)) return false;
    static const char* const items[5] = {"_MnStart", "_MnLoad", "_MnOmake", "_MnOption", "_MnEnd"};
    static const char* const labels[5] = {"はじめから", "つづきから", "おまけ", "設定", "終了"};
    static const char* const extras[5] = {"_OmMnCg", "_OmMnKs", "_OmMnMu", "_OmMnCh", "_OmMnVo"};
    static const char* const extraLabels[5] = {"ＣＧ", "回想", "音楽", "キャラクター", "ボイス"};
    return MenuItems(out, items, labels) && MenuItems(out, extras, extraLabels);
}

// The galleries: a background each, tabs across the top, the return tab and
// the page buttons in the left column.
bool GalleryPictures(const std::string& out) {
    static const char* const tabNames[6] = {"_Om_Cg", "_Om_Ks", "_Om_Mu", "_Om_Ch", "_Om_Vo", "_Om_Ret"};
    static const char* const tabLabels[6] = {"ＣＧ", "回想", "音楽", "キャラ", "ボイス", "戻る"};
    for (int t = 0; t < 6; ++t) {
        Mask m = TextMask(tabLabels[t], 120, 36, 20, true);
        const int left = t < 5 ? 143 + 130 * t : 10;
        auto fn = [&m, left, t](int frame, int x, int y) -> uint32_t {
            return LabelPlate(m, x - left, y, frame, t < 5 ? t : 5);
        };
        if (!Write(out, tabNames[t], 800, 40, 3, fn)) return false;
    }
    for (int p = 0; p < 5; ++p) {
        char name[32], label[32];
        std::snprintf(name, sizeof name, "_OmCgP%d", p + 1);
        std::snprintf(label, sizeof label, "Page %d", p + 1);
        Mask m = TextMask(label, 120, 32, 18, true);
        auto fn = [&m, p](int frame, int x, int y) -> uint32_t {
            return LabelPlate(m, x - 10, y - 50 - 44 * p, frame, 5);
        };
        if (!Write(out, name, 140, 300, 3, fn)) return false;
    }
    struct Back { const char* name; const char* title; int tint; };
    static const Back backs[] = {{"_OmCgBack", "ＣＧギャラリー", 0}, {"_OmCgBack5", "ＣＧギャラリー　最終頁", 3},
                                 {"_OmKsBack", "回想シーン", 1},      {"_OmMuBack", "音楽鑑賞", 2},
                                 {"_OmChBack", "キャラクター", 4},    {"_OmVoBack", "ボイス", 1}};
    for (const Back& b : backs) {
        Mask m = TextMask(b.title, 400, 40, 26, false);
        const int tint = b.tint;
        auto fn = [&m, tint](int, int x, int y) -> uint32_t {
            static const int tints[5][3] = {{40, 60, 110}, {90, 40, 70}, {30, 80, 70}, {100, 70, 30}, {60, 45, 100}};
            const int* c = tints[tint];
            double t = y / 600.0;
            int r = int(c[0] * (0.5 + t)), g = int(c[1] * (0.5 + t)), bl = int(c[2] * (0.5 + t));
            // A fine diagonal weave, and the panel behind the grid.
            if (((x + y) / 6) % 2 == 0) r += 6, g += 6, bl += 8;
            uint32_t p = Rgba(std::min(r, 255), std::min(g, 255), std::min(bl, 255), 255);
            if (x >= 133 && x < 793 && y >= 146 && y < 560) {
                bool rim = x < 135 || x >= 791 || y < 148 || y >= 558;
                p = rim ? Rgba(200, 200, 230, 255) : Over(p, 0, 0, 10, 120);
            }
            int a = m.At(x - 143, y - 84);
            if (a) p = Over(p, 255, 250, 235, a);
            return p;
        };
        if (!Write(out, b.name, 800, 600, 1, fn)) return false;
    }
    return true;
}

// A cell sheet laid out as the grid (130 x 100 apart, or 200 tall for
// characters): frame 0 locked, 1 open, 2 pointed at.
bool Sheet(const std::string& out, const std::string& name, const std::string& prefix, int count,
           bool tall, int hue) {
    const int cellH = tall ? 190 : 90, pitch = tall ? 200 : 100;
    const int rows = (count + 4) / 5;
    std::vector<Mask> labels;
    for (int i = 0; i < count; ++i) labels.push_back(TextMask(prefix + std::to_string(i + 1), 120, 30, 18, true));
    Mask lock = TextMask("？", 120, cellH, 40, true);
    auto fn = [&](int frame, int x, int y) -> uint32_t {
        int col = x / 130, row = y / pitch, lx = x % 130, ly = y % pitch;
        int i = row * 5 + col;
        if (col > 4 || i >= count || lx >= 120 || ly >= cellH) return 0;
        if (frame == 0) {
            uint32_t p = PlateAt(120, cellH, lx, ly, 3, hue);
            int a = lock.At(lx, ly);
            return a ? Over(p, 120, 125, 140, a) : p;
        }
        // An open cell: a little picture of its own colours, the label below.
        bool rim = lx < 3 || ly < 3 || lx >= 117 || ly >= cellH - 3;
        if (rim) return frame == 2 ? Rgba(255, 230, 150, 255) : Rgba(200, 205, 225, 255);
        double t = double(ly) / cellH;
        int h = (i * 53 + hue * 40) % 360;
        double hr = std::sin(h * 0.0174) * 0.5 + 0.5, hg = std::sin(h * 0.0174 + 2.1) * 0.5 + 0.5,
               hb = std::sin(h * 0.0174 + 4.2) * 0.5 + 0.5;
        int r = int(60 + 150 * hr * (1 - t * 0.6)), g = int(60 + 150 * hg * (1 - t * 0.6)),
            b = int(70 + 150 * hb * (1 - t * 0.5));
        double cx = lx - 60.0, cy = ly - cellH * 0.45;
        if (cx * cx + cy * cy < (tall ? 900 : 400)) r += 50, g += 50, b += 40;  // a sun, or a face
        if (frame == 2) r += 35, g += 35, b += 25;
        uint32_t p = Rgba(std::min(r, 255), std::min(g, 255), std::min(b, 255), 255);
        if (ly >= cellH - 30) {
            p = Over(p, 0, 0, 0, 140);
            int a = labels[i].At(lx, ly - (cellH - 30));
            if (a) p = Over(p, 255, 255, 255, a);
        }
        return p;
    };
    return Write(out, name, 650, rows * pitch, 3, fn);
}

// A plate for a music track or a voice sample: frame 0 normal, 1 pointed at.
bool Plates(const std::string& out, const char* format, const char* label, int count, int hue) {
    for (int i = 1; i <= count; ++i) {
        char name[32], text[48];
        std::snprintf(name, sizeof name, format, i);
        std::snprintf(text, sizeof text, label, i);
        Mask m = TextMask(text, 240, 34, 18, true);
        auto fn = [&m, hue](int frame, int x, int y) -> uint32_t { return LabelPlate(m, x, y, frame, hue); };
        if (!Write(out, name, 240, 34, 2, fn)) return false;
    }
    return true;
}

bool Marks(const std::string& out) {
    // The mark of the playing track: a bright frame around its plate with a
    // play sign at the left.
    auto mark = [](int, int x, int y) -> uint32_t {
        bool frame = (x < 3 || x >= 237 || y < 3 || y >= 31) && x >= 0 && x < 240 && y >= 0 && y < 34;
        if (frame) return Rgba(255, 220, 120, 255);
        int ax = x - 12, ay = std::abs(y - 17);
        if (ax >= 0 && ax < 12 && ay <= (12 - ax) / 2) return Rgba(255, 220, 120, 255);
        return 0;
    };
    if (!Write(out, "_OmMuMark", 240, 34, 1, mark)) return false;
    static const char* const names[4] = {"_OmArU", "_OmArD", "_OmArL", "_OmArR"};
    for (int a = 0; a < 4; ++a) {
        auto fn = [a](int, int x, int y) -> uint32_t {
            int u = x - 24, v = y - 24;
            int along = a == 0 ? v : a == 1 ? -v : a == 2 ? u : -u;  // towards the tip: negative
            int across = a < 2 ? std::abs(u) : std::abs(v);
            if (along < -16 || along > 16) return 0;
            if (across > (along + 16) * 3 / 4) return 0;
            bool rim = across > (along + 16) * 3 / 4 - 2 || along > 14;
            return rim ? Rgba(40, 40, 60, 230) : Rgba(255, 255, 255, 220);
        };
        if (!Write(out, names[a], 48, 48, 1, fn)) return false;
    }
    return true;
}

}  // namespace

// Everything of the title and the extras screens.
bool DrawTitleArt(const std::string& out) {
    talex::g_config.mojiType = talex::kMojiPlain;
    bool ok = TitlePictures(out) && GalleryPictures(out) && Marks(out);
    for (int p = 1; ok && p <= 5; ++p)
        ok = Sheet(out, "_OmCg" + std::to_string(p), "CG " + std::to_string(p) + "-", 20, false, p);
    return ok && Sheet(out, "_OmKs1", "Scene ", 20, false, 1) &&
           Sheet(out, "_OmCh1", "Chara ", 10, true, 4) &&
           Plates(out, "_OmMu%02d", "♪ Track %02d", 16, 2) &&
           Plates(out, "_OmVo%02d", "Voice %02d", 9, 4);
}

// The labels open fonts through fontconfig, which keeps its configuration
// for the life of the process; a sanitizer build must not take that for a
// leak of this program (the build runs the program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
