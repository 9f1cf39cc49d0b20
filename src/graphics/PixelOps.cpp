// Plain forms of the pixel kernels, the single-form operations, the tables
// and the processor check.
#include "graphics/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/PixelMath.h"
#include "platform/Globals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace talex {

namespace {

using pixel::Chan;
using pixel::Mix;
using pixel::Pack;

}  // namespace

// ---------------------------------------------------------------------------
// Processor check

void DetectCpu(CpuInfo& info) {
    // The info is reset first, so a target that is neither x86 nor SSE2, or one whose CPUID query
    // fails, reports all zeros.
    info = CpuInfo();
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        info.cpuid = 1;
        // Leaf 0 returns the 12-character vendor string in EBX, EDX, ECX order, which these copies
        // follow.
        std::memcpy(info.vendor, &b, 4);
        std::memcpy(info.vendor + 4, &d, 4);
        std::memcpy(info.vendor + 8, &c, 4);
        if (__get_cpuid(1, &a, &b, &c, &d)) {
            // Leaf 1 EAX holds stepping (bits 0-3), model (4-7), family (8-11) and type (12-13).
            // EDX bit 23 is MMX and bit 26 SSE2. Only the base family and model are kept.
            info.stepping = a & 15;
            info.model = (a >> 4) & 15;
            info.family = (a >> 8) & 15;
            info.type = (a >> 12) & 3;
            info.mmx = (d >> 23) & 1;
            info.sse2 = (d >> 26) & 1;
        }
    }
#elif defined(__SSE2__)
    // No processor to ask (WebAssembly built with SSE2 on SIMD128): the
    // target itself guarantees the instructions the fast kernels use.
    info.mmx = info.sse2 = 1;
#endif
    // The fast kernels are written with SSE2; both bits must be there.
    bool fast = FastKernelsBuilt() && info.mmx && info.sse2;
    // Only the exact value 1 forces the plain kernels; any other value is ignored.
    const char* force = std::getenv("TALEX_PLAIN_KERNELS");
    if (force && std::strcmp(force, "1") == 0) fast = false;
    // The dispatch wrappers read this flag on every call, so this must run before drawing starts
    // for the fast forms to be chosen.
    g_mmxAvailable = fast;
}

// Fixed-point cosines scaled by 65536, one per whole degree 0-359, built once on the first call:
// index 60 gives 32768, index 180 gives -65536.
const int32_t* CosTable() {
    static const auto table = [] {
        struct T { int32_t v[360]; } t;
        for (int i = 0; i < 360; ++i)
            t.v[i] = static_cast<int32_t>(65536.0 * std::cos(i * M_PI / 180.0));
        return t;
    }();
    return table.v;
}

// Same scale but negated: index 90 gives -65536 and index 270 gives 65536.
const int32_t* SinTable() {
    static const auto table = [] {
        struct T { int32_t v[360]; } t;
        for (int i = 0; i < 360; ++i)
            t.v[i] = static_cast<int32_t>(-65536.0 * std::sin(i * M_PI / 180.0));
        return t;
    }();
    return table.v;
}

int EffectSpeedStep(int speedSetting) {
    // The sign is dropped and anything above 11 uses entry 11, so -3 and 3 give the same step, and
    // 40 gives entry 11.
    int i = std::abs(speedSetting);
    return kEffectSpeedTable[std::min(i, 11)];
}

// ---------------------------------------------------------------------------
// Plain forms

namespace plain {

// Mix divides by 256, so an opaque white channel over black gives 255*255>>8 = 254.
void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        for (int x = 0; x < w; ++x) {
            uint32_t s = src[x];
            uint32_t a = s >> 24;
            if (a == 0) continue;
            // The scalar path blends opaque pixels too and keeps the
            // destination's alpha.
            dst[x] = Mix(s, dst[x], a, dst[x] >> 24);
        }
    }
}

void BlendAlphaOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                       int srcPitch, int opacity) {
    const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        for (int x = 0; x < w; ++x) {
            uint32_t s = src[x];
            // Source alpha is scaled by opacity first: alpha 255 at opacity 128 gives 127, and
            // alpha 1 gives 0 at any opacity, so that pixel is skipped.
            uint32_t e = ((s >> 24) * o) >> 8;
            if (e == 0) continue;
            dst[x] = Mix(s, dst[x], e, dst[x] >> 24);
        }
    }
}

// Source alpha is ignored: every pixel is mixed at the given opacity and the result is marked
// opaque. Opacity 0 returns at once.
void BlendOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                  int opacity) {
    const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    if (o == 0) return;
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch)
        for (int x = 0; x < w; ++x) dst[x] = Mix(src[x], dst[x], o, 255);
}

void BlendAlphaBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                      int srcPitch, int brightness) {
    // Brightness 200 gives dark 55: a blended channel of 100 becomes 45, and one of 30 clamps to
    // 0.
    const int dark = 255 - std::clamp(brightness, 0, 255);
    auto sub = [dark](uint32_t c) { return static_cast<uint32_t>(std::max<int>(c - dark, 0)); };
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        for (int x = 0; x < w; ++x) {
            uint32_t s = src[x];
            uint32_t a = s >> 24;
            if (a == 0) continue;
            uint32_t d = dst[x];
            uint32_t ia = 255 - a;
            // The scalar path blends first and darkens the result.
            dst[x] = Pack(sub((Chan(s, 0) * a + Chan(d, 0) * ia) >> 8),
                          sub((Chan(s, 8) * a + Chan(d, 8) * ia) >> 8),
                          sub((Chan(s, 16) * a + Chan(d, 16) * ia) >> 8), d >> 24);
        }
    }
}

// A straight copy, darkened as in BlendAlphaBright; the source alpha is copied, not blended.
void CopyBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                int brightness) {
    const int dark = 255 - std::clamp(brightness, 0, 255);
    auto sub = [dark](uint32_t c) { return static_cast<uint32_t>(std::max<int>(c - dark, 0)); };
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        for (int x = 0; x < w; ++x) {
            uint32_t s = src[x];
            dst[x] = Pack(sub(Chan(s, 0)), sub(Chan(s, 8)), sub(Chan(s, 16)), s >> 24);
        }
    }
}

void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        for (int x = 0; x < w; ++x) {
            // The scalar path takes the green byte as the grey level.
            uint32_t g = Chan(src[x], 8);
            // Grey pixels come out with alpha 0.
            dst[x] = Pack(g, g, g, 0);
        }
    }
}

void ScaleBrightness(uint32_t* p, int w, int h, int v) {
    // Only darkening is possible: v is clamped to -255..0, giving f from 0 to 255. Because of the
    // shift by 8, v 0 still turns 255 into 254, and v -128 gives f 127 and turns 200 into 99.
    v = std::min(std::max(v, -255), 0);
    const uint32_t f = static_cast<uint32_t>(255 + v);
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = p[i];
        p[i] = Pack((Chan(c, 0) * f) >> 8, (Chan(c, 8) * f) >> 8, (Chan(c, 16) * f) >> 8,
                    c >> 24);
    }
}

// count is in pixels; all four bytes of each, alpha included, lose k and stop at 0.
void FadeSubtract(uint32_t* p, size_t count, int k) {
    k = std::clamp(k, 0, 255);
    uint8_t* b = reinterpret_cast<uint8_t*>(p);
    for (size_t i = 0; i < count * 4; ++i) b[i] = static_cast<uint8_t>(std::max(b[i] - k, 0));
}

// Only the three colour bytes are lowered; alpha is kept, or set to 0 with clearAlpha.
void FadeSubtractColour(uint32_t* p, size_t count, int k, bool clearAlpha) {
    k = std::clamp(k, 0, 255);
    uint8_t* b = reinterpret_cast<uint8_t*>(p);
    for (size_t i = 0; i < count; ++i, b += 4) {
        for (int c = 0; c < 3; ++c) b[c] = static_cast<uint8_t>(std::max(b[c] - k, 0));
        if (clearAlpha) b[3] = 0;
    }
}

// All four bytes, alpha included, gain k and stop at 255.
void FadeAdd(uint32_t* p, size_t count, int k) {
    k = std::clamp(k, 0, 255);
    uint8_t* b = reinterpret_cast<uint8_t*>(p);
    for (size_t i = 0; i < count * 4; ++i) b[i] = static_cast<uint8_t>(std::min(b[i] + k, 255));
}

void FadeCopyScaled(uint32_t* dst, const uint32_t* src, size_t count, int level) {
    const uint32_t l = static_cast<uint32_t>(std::clamp(level, 0, 255));
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    // Every byte, alpha included, is scaled by level/256: level 128 turns 200 into 100.
    for (size_t i = 0; i < count * 4; ++i) d[i] = static_cast<uint8_t>((s[i] * l) >> 8);
}

void FadeCopyFloor(uint32_t* dst, const uint32_t* src, size_t count, int floor) {
    const int f = std::clamp(floor, 0, 255);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    // Every byte, alpha included, is raised to at least floor.
    for (size_t i = 0; i < count * 4; ++i) d[i] = static_cast<uint8_t>(std::max<int>(s[i], f));
}

// Averages the colour channels of each 2x2 cell into all four of its pixels and leaves alpha
// alone. A trailing odd row or column is untouched: a 5x3 area blurs only columns 0-3 of rows 0-1.
// The pitch here is in bytes, unlike the pixel pitches elsewhere.
void BoxBlur2(uint32_t* p, int w, int h, int pitchBytes) {
    uint8_t* base = reinterpret_cast<uint8_t*>(p);
    for (int y = 0; y + 1 < h; y += 2) {
        uint8_t* r0 = base + static_cast<size_t>(y) * pitchBytes;
        uint8_t* r1 = r0 + pitchBytes;
        for (int x = 0; x + 1 < w; x += 2) {
            uint8_t* a = r0 + x * 4;
            uint8_t* b = r1 + x * 4;
            for (int c = 0; c < 3; ++c) {
                uint8_t m = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
                a[c] = a[c + 4] = b[c] = b[c + 4] = m;
            }
        }
    }
}

}  // namespace plain

// ---------------------------------------------------------------------------
// The chosen forms

namespace dispatch {

// Chooses the fast or plain form from g_mmxAvailable as it stands at each call; both forms take
// the same arguments.
#define TALEX_PICK(name, ...) \
    (g_mmxAvailable ? fast::name(__VA_ARGS__) : plain::name(__VA_ARGS__))

void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    TALEX_PICK(BlendAlpha, dst, dstPitch, src, w, h, srcPitch);
}
void BlendAlphaOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                       int srcPitch, int opacity) {
    TALEX_PICK(BlendAlphaOpacity, dst, dstPitch, src, w, h, srcPitch, opacity);
}
void BlendOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                  int opacity) {
    TALEX_PICK(BlendOpacity, dst, dstPitch, src, w, h, srcPitch, opacity);
}
void BlendAlphaBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                      int srcPitch, int brightness) {
    TALEX_PICK(BlendAlphaBright, dst, dstPitch, src, w, h, srcPitch, brightness);
}
void CopyBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                int brightness) {
    TALEX_PICK(CopyBright, dst, dstPitch, src, w, h, srcPitch, brightness);
}
void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    TALEX_PICK(CopyGrey, dst, dstPitch, src, w, h, srcPitch);
}
void ScaleBrightness(uint32_t* p, int w, int h, int v) { TALEX_PICK(ScaleBrightness, p, w, h, v); }
void FadeSubtract(uint32_t* p, size_t count, int k) { TALEX_PICK(FadeSubtract, p, count, k); }
void FadeSubtractColour(uint32_t* p, size_t count, int k, bool clearAlpha) {
    TALEX_PICK(FadeSubtractColour, p, count, k, clearAlpha);
}
void FadeAdd(uint32_t* p, size_t count, int k) { TALEX_PICK(FadeAdd, p, count, k); }
void FadeCopyScaled(uint32_t* dst, const uint32_t* src, size_t count, int level) {
    TALEX_PICK(FadeCopyScaled, dst, src, count, level);
}
void FadeCopyFloor(uint32_t* dst, const uint32_t* src, size_t count, int floor) {
    TALEX_PICK(FadeCopyFloor, dst, src, count, floor);
}
void BoxBlur2(uint32_t* p, int w, int h, int pitchBytes) {
    TALEX_PICK(BoxBlur2, p, w, h, pitchBytes);
}

#undef TALEX_PICK

}  // namespace dispatch

// ---------------------------------------------------------------------------
// Single-form operations

void CopyPlain(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    // Copies w pixels per row with memcpy, so source and destination rows must not overlap.
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch)
        std::memcpy(dst, src, static_cast<size_t>(w) * 4);
}

void CopyMosaic(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                int n) {
    // The block size is rounded down to even: 5 becomes 4, and 1 becomes 0, which does nothing.
    n &= ~1;
    if (n < 2) return;
    // Only whole blocks are painted, each with its top-left source pixel. With w 10 and n 4,
    // blocks start at columns 0 and 4, and columns 8-9 keep what they held.
    for (int by = 0; by + n <= h; by += n) {
        for (int bx = 0; bx + n <= w; bx += n) {
            const uint32_t v = src[static_cast<size_t>(by) * srcPitch + bx];
            for (int y = 0; y < n; ++y) {
                uint32_t* row = dst + static_cast<size_t>(by + y) * dstPitch + bx;
                for (int x = 0; x < n; ++x) row[x] = v;
            }
        }
    }
}

namespace {
// Nearest whole number, halves away from zero, of v / 65536.
inline int RoundFixed(int64_t v) {
    // Example: 98304 (1.5) gives 2, and -98304 gives -2.
    return v >= 0 ? static_cast<int>((v + 32768) >> 16) : -static_cast<int>((-v + 32768) >> 16);
}
}  // namespace

// Maps each destination pixel back into the source around the centre (w/2, h/2), rounded to the
// nearest source pixel. Destination pixels whose source falls outside the area keep what they
// held. At 90 degrees the cosine entry is 0 and the sine entry -65536, so the pixel one step right
// of the centre reads the pixel one row above it.
void CopyRotated(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w, int h,
                 int angle) {
    // Negative and large angles fold into 0-359: -90 gives 270.
    const int i = ((angle % 360) + 360) % 360;
    const int64_t c = CosTable()[i];
    const int64_t s = SinTable()[i];
    const int cx = w / 2, cy = h / 2;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = dst + static_cast<size_t>(y) * dstPitch;
        const int64_t dy = y - cy;
        for (int x = 0; x < w; ++x) {
            const int64_t dx = x - cx;
            const int sx = cx + RoundFixed(c * dx - s * dy);
            const int sy = cy + RoundFixed(s * dx + c * dy);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                row[x] = src[static_cast<size_t>(sy) * srcPitch + sx];
        }
    }
}

void Fill(uint32_t* p, int r, int g, int b, int a, size_t count) {
    // Each component keeps only its low 8 bits, so 256 becomes 0; bytes are stored blue, green,
    // red, alpha.
    const uint32_t v = Pack(b & 255, g & 255, r & 255, a & 255);
    std::fill(p, p + count, v);
}

void ScaleRgb(uint32_t* p, size_t count, int redPercent, int greenPercent, int bluePercent) {
    // Percentages become multipliers in sixty-fourths: 0 gives 64 (unchanged), 100 gives 128
    // (doubled, clamped at 255), and -100 gives 0. For example, 50% turns a channel of 100 into
    // 100*96>>6 = 150; alpha is kept.
    const int mr = 64 + (redPercent * 64) / 100;
    const int mg = 64 + (greenPercent * 64) / 100;
    const int mb = 64 + (bluePercent * 64) / 100;
    auto scale = [](uint32_t c, int m) {
        return static_cast<uint32_t>(std::clamp((static_cast<int>(c) * m) >> 6, 0, 255));
    };
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = p[i];
        p[i] = Pack(scale(Chan(v, 0), mb), scale(Chan(v, 8), mg), scale(Chan(v, 16), mr),
                    v >> 24);
    }
}

// Inputs run 0-1. v is the largest channel, s its spread over v (0 for black), and h is in
// degrees. Grey has delta 0, so all three ratios stay 0 and h comes out 0.
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    v = mx;
    s = mx == 0 ? 0 : (mx - mn) / mx;
    const double delta = mx - mn;
    double rc = 0, gc = 0, bc = 0;
    if (delta != 0) {
        rc = (mx - r) / delta;
        gc = (mx - g) / delta;
        bc = (mx - b) / delta;
    }
    if (r == mx)
        h = bc - gc;
    else if (g == mx)
        h = 2 + rc - bc;
    else
        h = 4 + gc - rc;
    h *= 60;
    if (h < 0) h += 360;
}

// Picks one of six 60-degree sectors. A hue that lands outside sectors 0-5, such as 360 or a
// negative one, leaves the outputs unchanged.
void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
    const double i = std::floor(h / 60);
    const double f = h / 60 - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    if (!(i >= 0 && i <= 5)) return;
    switch (static_cast<int>(i)) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    }
}

void ShiftHsv(uint32_t* p, size_t count, int hueDegrees, int saturationPercent,
              int valuePercent) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t px = p[i];
        double h, s, v;
        RgbToHsv(Chan(px, 16) / 255.0, Chan(px, 8) / 255.0, Chan(px, 0) / 255.0, h, s, v);
        // The hue is truncated to whole degrees before the shift; % 360 wraps shifts that run past
        // 360.
        int hi = static_cast<int>(h) + hueDegrees;
        if (hi < 0) hi += 360;
        hi %= 360;
        // Saturation and value change by a percentage of themselves: +50 turns s 0.4 into 0.6, and
        // -100 makes it 0. Results are clamped to 0-1.
        s = std::clamp(s + s * saturationPercent / 100.0, 0.0, 1.0);
        v = std::clamp(v + v * valuePercent / 100.0, 0.0, 1.0);
        // A hue that stays negative falls outside every sector; the colour
        // is then kept, as the conversion leaves its outputs alone.
        double r = Chan(px, 16) / 255.0, g = Chan(px, 8) / 255.0, b = Chan(px, 0) / 255.0;
        HsvToRgb(hi, s, v, r, g, b);
        // Channels are truncated, not rounded, on the way back to bytes; alpha is kept.
        p[i] = Pack(static_cast<uint32_t>(b * 255), static_cast<uint32_t>(g * 255),
                    static_cast<uint32_t>(r * 255), px >> 24);
    }
}

// The rule picture's green channel sets the order of the reveal. Raising threshold from -1
// (nothing) to 255 (everything) copies pixels in order of rule level, and pixels already copied
// are written again on each call.
void RuleReveal(int threshold, const uint32_t* rule, const uint32_t* image, uint32_t* back,
                size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (static_cast<int>(Chan(rule[i], 8)) <= threshold) back[i] = image[i];
}

void CrossFadePixels(uint32_t* dst, const uint32_t* newPic, const uint32_t* oldPic, int w, int h,
                     int progress) {
    // Progress 0 keeps the old picture and 255 nearly the new one, since each term is shifted by
    // 8.
    const uint32_t d = static_cast<uint32_t>(std::clamp(progress, 0, 255));
    const uint32_t id = 255 - d;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = newPic[i], b = oldPic[i];
        const uint32_t aa = a >> 24, ba = b >> 24;
        // Where one side is fully transparent, the other keeps its colour and only its alpha
        // fades, so no colour is mixed from an invisible pixel. With progress 128 and both opaque,
        // old 200 and new 0 give 200*127>>8 = 99.
        if (aa == 0) {
            dst[i] = (b & 0xFFFFFF) | ((ba * id) >> 8) << 24;
        } else if (ba == 0) {
            dst[i] = (a & 0xFFFFFF) | ((aa * d) >> 8) << 24;
        } else {
            dst[i] = Pack((Chan(b, 0) * id + Chan(a, 0) * d) >> 8,
                          (Chan(b, 8) * id + Chan(a, 8) * d) >> 8,
                          (Chan(b, 16) * id + Chan(a, 16) * d) >> 8, (ba * id + aa * d) >> 8);
        }
    }
}

}  // namespace talex
