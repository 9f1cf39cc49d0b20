// Draws the demo game's pictures and sounds, so that the repository keeps
// only this small program instead of large binary files:
//   talex-demo-art OUTDIR    writes OUTDIR/cg/*.bmp and OUTDIR/wav/*.wav
// (the voices are spoken by espeak-ng, see demo/voices.cmake)
#include "DemoFiles.h"
#include "MidiArt.h"
#include "Sounds.h"
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/DIBitmap.h"
#include "platform/QuietHost.h"
#include "SaveArt.h"
#include "SceneArt.h"

// The message window's pictures (MessageArt.cpp).
bool MessageWindowArt(const std::string& out);
// The choice list's pictures (ChoiceArt.cpp).
bool ChoiceArt(const std::string& out);
// The title menu's and the extras screens' pictures (TitleArt.cpp).
bool DrawTitleArt(const std::string& out);
// The affection display and the ending roll (EndingArt.cpp).
bool EndingArt(const std::string& out);
// The story's event pictures (EventArt.cpp).
bool EventArt(const std::string& out);

namespace {

using talex::CDIBitmap;

uint32_t Rgb(int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A landscape: a sky from `top` to `horizon` colour, a sun or moon, and two
// rows of hills.
bool Landscape(const std::string& path, int top[3], int horizon[3], int hill[3], bool night) {
    CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y) {
        double t = y / 420.0;
        for (int x = 0; x < 800; ++x) {
            int r = int(top[0] + (horizon[0] - top[0]) * t);
            int g = int(top[1] + (horizon[1] - top[1]) * t);
            int b = int(top[2] + (horizon[2] - top[2]) * t);
            double dx = x - 600, dy = y - 150;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d < 50) r = g = b = night ? 235 : 255, b -= night ? 0 : 60;
            else if (d < 90) r += int((90 - d) * 1.5), g += int((90 - d) * 1.2);
            uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            if (night && (h >> 7) % 1200 == 0 && y < 380) r = g = b = 255;
            double far = 400 + 40 * std::sin(x / 90.0) + 15 * std::sin(x / 23.0);
            double near = 470 + 50 * std::sin(x / 140.0 + 1.3) + 10 * std::sin(x / 31.0);
            if (y > near) {
                r = hill[0] - 30, g = hill[1] - 30, b = hill[2] - 30;
            } else if (y > far) {
                r = (r + hill[0]) / 2, g = (g + hill[1]) / 2, b = (b + hill[2]) / 2;
            }
            px[y * 800 + x] = Rgb(r, g, b);
        }
    }
    return bmp.SaveBmp(path, 0, 0, false);
}

// The mark shown while the engine skips ahead: two white triangles on a
// dark plate.
bool SkipMark(const std::string& path) {
    const int w = 72, h = 32;
    CDIBitmap bmp;
    if (!bmp.Create(w, h, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cy = y - h / 2;
            bool tri = false;
            for (int left : {18, 36}) {
                int dx = x - left;
                tri |= dx >= 0 && dx < 18 && std::abs(cy) * 18 <= (18 - dx) * 11;
            }
            px[y * w + x] = tri ? Rgb(255, 255, 255) : Rgb(30, 40, 70);
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

// A two-note chime, 16-bit mono PCM at 22050 Hz.
bool Chime(const std::string& path) {
    const int rate = 22050, n = rate * 6 / 10;
    std::vector<int16_t> pcm;
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double f = i < n / 3 ? 880.0 : 1318.5;
        double env = std::exp(-4.0 * (i < n / 3 ? t : t - double(n / 3) / rate));
        pcm.push_back(static_cast<int16_t>(9000 * env * std::sin(2 * M_PI * f * t)));
    }
    demo::Master(pcm);
    return demo::WriteWave(path, pcm, 1, rate);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: talex-demo-art OUTDIR\n");
        return 2;
    }
    talex::QuietHost host(true);
    host.Install();
    std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    mkdir((out + "/cg").c_str(), 0755);
    mkdir((out + "/wav").c_str(), 0755);
    int dayTop[3] = {70, 130, 220}, dayHorizon[3] = {190, 220, 250}, dayHill[3] = {80, 150, 80};
    int nightTop[3] = {5, 10, 40}, nightHorizon[3] = {40, 50, 110}, nightHill[3] = {40, 60, 70};
    bool ok = Landscape(out + "/cg/bg01.bmp", dayTop, dayHorizon, dayHill, false) &&
              Landscape(out + "/cg/bg02.bmp", nightTop, nightHorizon, nightHill, true) &&
              SkipMark(out + "/cg/_Skip.bmp") && Chime(out + "/wav/se01.wav") &&
              MessageWindowArt(out) && DemoMusic(out + "/music01.pcm.wav", 1) &&
              DemoMusic(out + "/music02.pcm.wav", 2) && DemoRainLoop(out + "/wav/loop01.wav") &&
              DrawSceneArt(out) && ChoiceArt(out) && DrawSaveArt(out) && EventArt(out) &&
              DemoMidi(out + "/bgm02.mid") && DrawTitleArt(out) && EndingArt(out);
    if (!ok) std::fprintf(stderr, "talex-demo-art: cannot write into %s\n", out.c_str());
    return ok ? 0 : 1;
}
