// The demo's affection display and ending roll: the name plates with their
// gauges and close button, the display's chime, the ending backgrounds and
// credit panels, a lantern that rises through the roll, and the ending
// song (written as PCM WAVE; the build makes Ogg Vorbis of it).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DemoFiles.h"
#include "graphics/DIBitmap.h"
#include "graphics/LabelText.h"
#include "platform/Encoding.h"
#include "story/Fonts.h"
#include "story/Labels.h"

namespace {

using demo::Rgba;
using demo::WriteLayeredPsd;
using talex::CDIBitmap;

// Text as a coverage mask (0-255) of w x h: white glyphs drawn on black.
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> a;
    // Outside the mask the coverage is 0, so callers may sample past the edges, as Panel's halo
    // does.
    uint8_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h ? a[size_t(y) * w + x] : 0;
    }
};

// size is passed to DrawLabel as the text size and y as its vertical position; each line is
// centred across the mask.
struct Line {
    const char* utf8;
    int size;
    int y;
};

// Lines of text centred across a mask.
Mask TextMask(int w, int h, const std::vector<Line>& lines) {
    CDIBitmap bmp;
    Mask m;
    m.w = w;
    m.h = h;
    m.a.assign(size_t(w) * h, 0);
    // If the bitmap cannot be created, the mask comes back blank and the picture is drawn without
    // text.
    if (!bmp.Create(w, h, 1, true)) return m;
    for (const Line& l : lines) {
        const std::string text = talex::Utf8ToCp932(l.utf8);
        // A full-width character is as wide as the size, a half-width one half.
        const int width = int(text.size()) * l.size / 2;
        talex::DrawLabel(bmp, (w - width) / 2, l.y, text, l.size, true, 0xFFFFFF);
    }
    const uint32_t* px = bmp.Pixels(0);
    // The glyphs are pure white on black, so the red byte alone gives the coverage.
    for (size_t i = 0; i < m.a.size(); ++i) m.a[i] = uint8_t((px[i] >> 16) & 0xFF);
    return m;
}

// --- The affection display ------------------------------------------------

constexpr int kPlateW = 190, kPlateH = 40;
// The gauge starts 98 pixels into the 190-wide plate; its groove spans x 96 to 183 and y 12 to 27.
constexpr int kGaugeX = 98, kGaugeW = 84, kGaugeH = 12;
struct Heroine {
    const char* name;
    int r, g, b;
};
// The order matches the four plate file names in Plates, by index.
const Heroine kHeroines[4] = {
    {"アオイ", 230, 120, 150}, {"レン", 110, 170, 240}, {"ユキ", 150, 210, 230}, {"ミオ", 240, 180, 90}};

uint32_t Mix(int r, int g, int b, int a) {
    // Clamping before packing keeps a brightened channel, such as 250 times 1.1, from spilling
    // into the next byte.
    auto c = [](int v) { return std::clamp(v, 0, 255); };
    return Rgba(c(r), c(g), c(b), c(a));
}

// A rounded plate: frame 0 stands back (another heroine is meant), 1 a
// little brighter, 2 as usual, 3 called out with a golden edge.
bool Plates(const std::string& cg) {
    const char* files[4] = {"_KoNa.psd", "_KoCu.psd", "_KoYu.psd", "_KoSh.psd"};
    for (int i = 0; i < 4; ++i) {
        const Heroine& h = kHeroines[i];
        // The name in the part left of the gauge.
        const Mask name = TextMask(kGaugeX - 4, kPlateH, {{h.name, 22, 9}});
        auto pixel = [&](int frame, int x, int y) -> uint32_t {
            // dx and dy are the distances to the nearest vertical and horizontal edges, so one
            // test covers all four corners.
            const int dx = std::min(x, kPlateW - 1 - x), dy = std::min(y, kPlateH - 1 - y);
            const int r = 8;
            if (dx < r && dy < r) {
                const double ex = r - dx - 0.5, ey = r - dy - 0.5;
                // Inside an 8 x 8 corner square, pixels farther than 8 from the rounding centre
                // are cut away; the very corner, with ex = ey = 7.5, gives 112.5 against 64 and is
                // transparent.
                if (ex * ex + ey * ey > r * r) return 0;
            }
            const double shade = frame == 0 ? 0.45 : frame == 1 ? 0.6 : frame == 2 ? 0.85 : 1.0;
            const int edge = std::min(dx, dy);
            if (edge < 2) {
                if (frame == 3) return Mix(255, 215, 90, 255);
                return Mix(int(250 * shade), int(250 * shade), int(250 * shade), 235);
            }
            // The groove the gauge runs in.
            if (x >= kGaugeX - 2 && x < kGaugeX + kGaugeW + 2 && y >= 12 && y < 28)
                return Mix(25, 25, 40, 230);
            int cr = int(h.r * shade), cg2 = int(h.g * shade), cb = int(h.b * shade);
            // Vertical gradient from 1.1 at the top to about 0.81 on the bottom row; values above
            // 255 are clamped by Mix.
            const double v = 1.1 - 0.3 * y / kPlateH;
            cr = int(cr * v), cg2 = int(cg2 * v), cb = int(cb * v);
            const int t = name.At(x, y);
            if (t) {
                const int white = frame == 0 ? 200 : 255;
                cr += (white - cr) * t / 255, cg2 += (white - cg2) * t / 255, cb += (white - cb) * t / 255;
            }
            return Mix(cr, cg2, cb, frame == 0 ? 200 : 235);
        };
        if (!WriteLayeredPsd(cg + files[i], kPlateW, kPlateH, 4, pixel)) return false;
    }
    // Returns one pixel function per brightness, so both gauge files share the same shape.
    auto gauge = [](bool bright) {
        return [bright](int, int x, int y) -> uint32_t {
            const double t = double(x) / kGaugeW;
            // Brightest on row 5, falling to 1 - 5/12 on row 0 and to 0.5 on row 11.
            const double glow = 1.0 - std::abs(y - kGaugeH / 2.0 + 1) / kGaugeH;
            if (!bright) return Mix(int(120 + 60 * glow), int(120 + 60 * glow), int(130 + 60 * glow), 255);
            // Along the bar green rises and blue falls with t, so the bright gauge shifts hue from
            // left to right.
            return Mix(int(255 * glow + 40), int((90 + 100 * t) * glow), int((140 - 60 * t) * glow), 255);
        };
    };
    const int closeSize = 24;
    auto close = [closeSize](int, int x, int y) -> uint32_t {
        const double cx = x - (closeSize - 1) / 2.0, cy = y - (closeSize - 1) / 2.0;
        const double d = std::sqrt(cx * cx + cy * cy);
        if (d > closeSize / 2.0) return 0;
        // The cross is where |cx| and |cy| are within 1.6 of each other, which covers both
        // diagonals, cut off at 6.5 from the centre.
        const bool cross = std::abs(std::abs(cx) - std::abs(cy)) < 1.6 && std::abs(cx) < 6.5;
        if (cross) return Mix(255, 255, 255, 255);
        // A 2-pixel light ring just inside the edge; beyond radius 12 the button is transparent.
        if (d > closeSize / 2.0 - 2) return Mix(230, 230, 240, 255);
        return Mix(60, 60, 90, 220);
    };
    return WriteLayeredPsd(cg + "_KoPara.psd", kGaugeW, kGaugeH, 1, gauge(true)) &&
           WriteLayeredPsd(cg + "_KoPara2.psd", kGaugeW, kGaugeH, 1, gauge(false)) &&
           WriteLayeredPsd(cg + "_KoClose.psd", closeSize, closeSize, 1, close);
}

// --- Sounds ------------------------------------------------------------

// Scales to a peak of `peak` of full scale and writes 16-bit PCM.
bool WriteMastered(const std::string& path, std::vector<double>& s, int channels, int rate,
                   double peak) {
    // Starting above zero lets an all-silent buffer write zeros instead of dividing by zero;
    // dividing by the true peak keeps every sample within plus or minus peak, so no clamp is
    // needed.
    double top = 1e-9;
    for (double v : s) top = std::max(top, std::abs(v));
    std::vector<int16_t> pcm(s.size());
    for (size_t i = 0; i < s.size(); ++i) pcm[i] = int16_t(std::lround(s[i] / top * peak * 32767));
    return demo::WriteWave(path, pcm, channels, rate);
}

// Three rising bell notes.
bool Chime(const std::string& path) {
    const int rate = 44100, n = rate * 7 / 10;
    std::vector<double> s(n);
    const double notes[3] = {1318.5, 1568.0, 2093.0};
    for (int k = 0; k < 3; ++k) {
        // Notes start 0.08 s apart, which is 3528 samples, and each rings on to the end of the
        // 30870-sample buffer.
        const int start = k * rate * 8 / 100;
        for (int i = start; i < n; ++i) {
            const double t = double(i - start) / rate;
            // A 2.5 ms attack ramp avoids a step at the onset, followed by an exponential decay.
            const double env = std::exp(-6.0 * t) * std::min(1.0, t * 400);
            s[i] += env * (std::sin(2 * M_PI * notes[k] * t) + 0.3 * std::sin(4 * M_PI * notes[k] * t));
        }
    }
    return WriteMastered(path, s, 1, rate, 0.7);
}

// Equal temperament: -9 gives about 261.6 Hz and 12 gives 880 Hz.
double Freq(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// The ending song: 48 seconds in C major at 80 beats a minute, a warm pad
// on I-V-vi-IV, a bass, a bell melody and a soft shaker; faded in and out
// and mastered near full scale.
bool Song(const std::string& path) {
    const int rate = 44100;
    const double beat = 60.0 / 80.0;
    const int beats = 64;  // sixteen bars
    const double length = beats * beat;
    // 64 beats of 0.75 s make 48 s, which is 2116800 frames; the buffer holds two samples per
    // frame, left then right.
    const int n = int(length * rate);
    std::vector<double> s(size_t(n) * 2, 0.0);
    // Chords (semitones from A4) for each bar: C G Am F.
    const int chords[4][3] = {{-9, -5, -2}, {-14, -10, -7}, {-12, -9, -5}, {-16, -12, -9}};
    const int roots[4] = {-33, -26, -36, -28};
    // The melody, one note a beat (99 = rest), over the four-bar cycle.
    const int melody[32] = {3, 7, 10, 7, 5, 2, 2, 99, 0, 3, 7, 12, 10, 7, 5, 99,
                            3, 7, 10, 15, 14, 10, 7, 99, 8, 7, 5, 3, 2, 0, 3, 99};
    uint32_t noise = 2463534242u;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const int b = int(t / beat);
        const double tb = t - b * beat;
        // b is the beat index and tb the time into that beat; bar steps through the four chords
        // and repeats every 16 beats.
        const int bar = (b / 4) % 4;
        double pad = 0;
        for (int k = 0; k < 3; ++k) {
            const double f = Freq(chords[bar][k]);
            pad += std::sin(2 * M_PI * f * t) + 0.25 * std::sin(4 * M_PI * f * t + 0.3);
        }
        const double barT = t - (b / 4) * 4 * beat;
        // The pad fades in over 0.4 s at each bar and swells slowly between 0.7 and 1.0 of its
        // level.
        pad *= 0.12 * std::min(1.0, barT / 0.4) * (0.85 + 0.15 * std::sin(2 * M_PI * 0.5 * t));
        const double fb = Freq(roots[bar]);
        const double bass = 0.35 * (std::sin(2 * M_PI * fb * t) + 0.3 * std::sin(4 * M_PI * fb * t)) *
                            std::min(1.0, tb * 40) * std::exp(-1.2 * tb);
        double lead = 0;
        const int note = melody[b % 32];
        // The melody enters in the second cycle of the chords.
        if (note != 99 && b >= 16 && b < beats - 4) {
            const double f = Freq(note) * (1 + 0.003 * std::sin(2 * M_PI * 5 * t));
            const double env = std::exp(-2.5 * tb) * std::min(1.0, tb * 300);
            lead = 0.3 * env * (std::sin(2 * M_PI * f * t) + 0.35 * std::sin(2 * M_PI * 2 * f * t) +
                                0.12 * std::sin(2 * M_PI * 3 * f * t));
        }
        // One xorshift step per sample supplies the shaker's noise.
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        const double half = std::fmod(t, beat / 2);
        // The top 24 bits scaled by 2^23, minus one, give noise in [-1, 1); the shaker enters at
        // beat 8, 6 s in, and decays from each half beat.
        const double shaker = (b >= 8 ? 0.05 : 0) * ((noise >> 8) / 8388608.0 - 1.0) * std::exp(-40 * half);
        double fade = std::min(1.0, t / 1.5) * std::min(1.0, (length - t) / 4.0);
        fade = std::max(0.0, fade);
        s[2 * size_t(i)] = fade * (pad + bass + 0.8 * lead + shaker);
        // The lead is louder on the right and the shaker has opposite sign in the two channels,
        // which spreads the mix across the stereo field.
        s[2 * size_t(i) + 1] = fade * (pad + bass + 1.0 * lead - shaker);
    }
    return WriteMastered(path, s, 2, rate, 0.94);
}

// --- Ending pictures --------------------------------------------------------

struct Sky {
    int top[3], horizon[3], hill[3];
    bool stars;
    int sunX, sunY;  // -1: none
    int sun[3];
};

bool Background(const std::string& path, const Sky& k) {
    CDIBitmap bmp;
    if (!bmp.Create(800, 600, 1, true)) return false;
    uint32_t* px = bmp.Pixels(0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // The sky gradient reaches the horizon colour at y 440 and holds it below that.
            const double t = std::min(1.0, y / 440.0);
            double c[3];
            for (int i = 0; i < 3; ++i) c[i] = k.top[i] + (k.horizon[i] - k.top[i]) * t;
            if (k.sunX >= 0) {
                const double d = std::hypot(x - k.sunX, y - k.sunY);
                // Full sun colour within 40 pixels of the sun's centre, then a glow starting at
                // 0.6 and falling off exponentially.
                const double glow = d < 40 ? 1.0 : std::exp(-(d - 40) / 70.0) * 0.6;
                for (int i = 0; i < 3; ++i) c[i] += (k.sun[i] - c[i]) * glow;
            }
            uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
            h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
            // About one pixel in 900 above y 380 becomes a star of brightness 230 to 254; the hash
            // depends only on x and y, so every run gives the same stars.
            if (k.stars && y < 380 && h % 900 == 0) c[0] = c[1] = c[2] = 230 + h % 25;
            const double far = 420 + 30 * std::sin(x / 110.0 + 0.5) + 12 * std::sin(x / 37.0);
            const double near = 490 + 40 * std::sin(x / 170.0 + 2.0) + 8 * std::sin(x / 29.0);
            // Below the near ridge, around y 490, the hill colour at 0.6; between it and the far
            // ridge, around y 420, half sky and half hill.
            if (y > near) {
                for (int i = 0; i < 3; ++i) c[i] = k.hill[i] * 0.6;
            } else if (y > far) {
                for (int i = 0; i < 3; ++i) c[i] = (c[i] + k.hill[i]) / 2;
            }
            // Packed as opaque 0xAARRGGBB for the bitmap, unlike the RGBA order that Rgba gives
            // the PSD writer.
            px[y * 800 + x] = 0xFF000000u | uint32_t(std::clamp(int(c[0]), 0, 255)) << 16 |
                              uint32_t(std::clamp(int(c[1]), 0, 255)) << 8 |
                              uint32_t(std::clamp(int(c[2]), 0, 255));
        }
    return bmp.SaveBmp(path, 0, 0, false);
}

// A full-screen transparent panel of white text with a soft dark outline.
bool Panel(const std::string& path, const std::vector<Line>& lines) {
    const Mask m = TextMask(800, 600, lines);
    return WriteLayeredPsd(path, 800, 600, 1, [&m](int, int x, int y) -> uint32_t {
        const int a = m.At(x, y);
        int halo = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) halo = std::max(halo, int(m.At(x + dx, y + dy)));
        // Glyph pixels are white with at least two thirds of the halo as alpha; pixels near the
        // text get the dark outline at that alpha.
        if (a) return Mix(255, 255, 255, std::max(a, halo * 2 / 3));
        return halo ? Mix(20, 20, 50, halo * 2 / 3) : 0;
    });
}

// A paper lantern with a warm glow, to rise through the night.
bool Lantern(const std::string& path) {
    const int w = 60, h = 90;
    return WriteLayeredPsd(path, w, h, 1, [](int, int x, int y) -> uint32_t {
        const double cx = x - 29.5, cy = y - 48;
        // body is 1 or less inside an ellipse with radii 16 and 24, centred at (29.5, 48).
        const double body = (cx * cx) / (16.0 * 16.0) + (cy * cy) / (24.0 * 24.0);
        if (body <= 1.0) {
            const double warm = 1.0 - 0.5 * body;
            return Mix(int(255 * warm + 10), int(170 * warm + 20), int(70 * warm), 255);
        }
        // Dark bands 20 pixels wide just above and below the body, at cy = -25 and cy = 25.
        if (std::abs(cx) < 10 && (std::abs(cy + 25) < 2 || std::abs(cy - 25) < 2)) return Mix(90, 50, 30, 255);
        const double d = std::sqrt(body);
        // Outside the body the glow fades with sqrt(body), from alpha 110 at the rim to 0 at 1.9.
        const int glow = int(std::max(0.0, 1.0 - (d - 1.0) / 0.9) * 110);
        return glow > 0 ? Mix(255, 190, 90, glow) : 0;
    });
}

}  // namespace


bool EndingArt(const std::string& out) {
    // Fonts and the label drawer are set up before any TextMask call, because TextMask draws
    // through DrawLabel.
    talex::MakeFonts();
    talex::InstallLabelDrawer();
    const std::string cg = out + "/cg/", wav = out + "/wav/";
    // Fields in order: top, horizon and hill colours, stars, sun x and y, and sun colour.
    const Sky dusk = {{60, 60, 130}, {250, 150, 110}, {70, 60, 90}, false, 560, 430, {255, 210, 150}};
    const Sky night = {{5, 8, 35}, {40, 45, 100}, {30, 40, 60}, true, 180, 140, {230, 230, 210}};
    const Sky dawn = {{40, 60, 130}, {240, 190, 170}, {60, 80, 90}, true, 250, 450, {255, 230, 200}};
    const Sky morning = {{90, 150, 230}, {200, 230, 250}, {80, 150, 90}, false, 620, 160, {255, 255, 230}};
    // && stops at the first failure and leaves the later files unwritten, but DestroyFonts below
    // still runs.
    const bool ok = Plates(cg) && Chime(wav + "se1000.wav") && Song(out + "/ED_TV.pcm.wav") &&
           Background(cg + "_EdBk1.bmp", dusk) && Background(cg + "_EdBk2.bmp", night) &&
           Background(cg + "_EdBk3.bmp", dawn) && Background(cg + "_EdBk4.bmp", morning) &&
           Panel(cg + "_EdLogo.psd", {{"トワイリヨ", 72, 230}, {"TALEX for Linux demo", 24, 330}}) &&
           Panel(cg + "_EdRoll1.psd", {{"企画・シナリオ", 28, 240}, {"TALEX デモ制作班", 36, 300}}) &&
           Panel(cg + "_EdRoll2.psd", {{"グラフィック", 28, 240}, {"talex-demo-art", 36, 300}}) &&
           Panel(cg + "_EdRoll3.psd", {{"音楽・効果音", 28, 240}, {"合成音源による書き下ろし", 36, 300}}) &&
           Panel(cg + "_EdRoll4.psd", {{"ボイス", 28, 240}, {"音声合成", 36, 300}}) &&
           Panel(cg + "_EdRoll5.psd", {{"エンジン", 28, 240}, {"TALEX for Linux", 36, 300}}) &&
           Panel(cg + "_EdRoll6.psd", {{"そして、遊んでくれたあなたへ", 32, 270}}) &&
           Panel(cg + "_EdEnd.psd", {{"ありがとうございました", 40, 250}, {"おわり", 32, 320}}) &&
           Lantern(cg + "_EdLantern.psd");
    talex::DestroyFonts();
    return ok;
}
