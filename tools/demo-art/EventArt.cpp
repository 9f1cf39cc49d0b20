// The story's event pictures, which the picture gallery collects: a bridge
// over the river at sunset (ev01a), the same bridge after the sun has set
// (ev01b), and the night sky over the river (ev02). 24-bit BMP, 800x600.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "graphics/DIBitmap.h"

namespace {

uint32_t Rgb(double r, double g, double b) {
    auto c = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A small hash of a pixel position, for stars and ripples.
uint32_t Hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// The bridge scene; `dusk` from 0 (the sun on the horizon) to 1 (after
// sunset, the first stars).
bool Bridge(const std::string& path, double dusk) {
    talex::CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const double t = y / 330.0;
            // The sky: orange to red at sunset, deep blue to violet at dusk.
            double r = (1 - dusk) * (250 - 60 * (1 - t)) + dusk * (40 + 60 * t);
            double g = (1 - dusk) * (150 + 40 * t - 60 * (1 - t)) + dusk * (30 + 30 * t);
            double b = (1 - dusk) * (90 + 60 * (1 - t)) + dusk * (90 + 40 * t);
            const double sun = std::hypot(x - 560.0, y - 320.0);
            if (dusk < 0.5 && sun < 60 && y < 330) r = 255, g = 220, b = 140;
            if (dusk >= 0.5 && y < 300 && Hash(x, y) % 2500 == 0) r = g = b = 240;
            if (y >= 330) {
                // The river mirrors the sky, darker, with ripples.
                const double my = 660 - y;
                const double rt = my / 330.0;
                r = ((1 - dusk) * (250 - 60 * (1 - rt)) + dusk * (40 + 60 * rt)) * 0.6;
                g = ((1 - dusk) * (150 + 40 * rt) + dusk * (30 + 30 * rt)) * 0.6;
                b = ((1 - dusk) * (90 + 60 * (1 - rt)) + dusk * (90 + 40 * rt)) * 0.7;
                if ((Hash(x / 6, y) & 7) == 0) r += 30, g += 25, b += 20;
                if (dusk < 0.5 && std::abs(x - 560) < 50 - (y - 330) / 8) r = 250, g = 190, b = 110;
            }
            // The bridge: an arch and its rail, dark against the sky.
            const double arch = 330 - 90 * std::sqrt(std::max(0.0, 1 - std::pow((x - 400) / 380.0, 2)));
            const bool deck = y > arch - 14 && y < arch + 4 && x > 10 && x < 790;
            const bool post = y > arch - 40 && y < arch && (x % 40) < 4 && x > 10 && x < 790;
            const bool rail = std::abs(y - (arch - 40)) < 2 && x > 10 && x < 790;
            if (deck || post || rail) r = 40 + 30 * (1 - dusk), g = 25 + 15 * (1 - dusk), b = 30;
            px[y * 800 + x] = Rgb(r, g, b);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

// The night sky: a band of stars across a dark blue sky over the river.
bool NightSky(const std::string& path) {
    talex::CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            double r = 8 + y / 20.0, g = 12 + y / 16.0, b = 45 + y / 8.0;
            // The milky way: a soft diagonal band, thick with stars.
            const double band = std::exp(-std::pow((y - 420 + x * 0.5) / 70.0, 2));
            r += 50 * band, g += 45 * band, b += 60 * band;
            if (y < 450 && Hash(x, y) % uint32_t(900 - 800 * band) == 0) r = g = b = 255;
            if (y >= 450) {
                r = 10 + 20 * band, g = 15 + 20 * band, b = 40 + 30 * band;
                if ((Hash(x / 5, y) & 15) == 0) r += 60, g += 60, b += 70;
            }
            // The far bank, black.
            if (y > 430 && y < 455 - 8 * std::sin(x / 60.0)) r = g = b = 5;
            px[y * 800 + x] = Rgb(r, g, b);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

}  // namespace

bool EventArt(const std::string& out) {
    const std::string cg = out + "/cg/";
    return Bridge(cg + "ev01a.bmp", 0) && Bridge(cg + "ev01b.bmp", 1) && NightSky(cg + "ev02.bmp");
}
