/*
 * Checks the pixel kernels of PixelOps, most of which come as a scalar plain form and a fast form
 * under the same signature: destination and its pitch, source, width, height, source pitch, then a
 * level where one is taken. Pixels are 32-bit words with blue in the low byte and alpha in the top
 * byte. Fixed cases trace single pixels through each formula. Two randomised tests then run both
 * forms on identical copies of one buffer and state exactly where they may differ. Fast results
 * are folded into one checksum, so the order of the kernel calls matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/PixelOps.h"
#include "platform/Globals.h"

namespace talex {
namespace {

// Px packs blue, green, red and alpha from low byte to high; Ch(p, i) takes byte i back out, 0
// being blue and 3 alpha.
uint32_t Px(int b, int g, int r, int a) { return uint32_t(b) | g << 8 | r << 16 | uint32_t(a) << 24; }
int Ch(uint32_t p, int i) { return (p >> (8 * i)) & 255; }

// DetectCpu fills info and sets the global g_mmxAvailable; TALEX_PLAIN_KERNELS forces the plain
// choice, and the test expects a host that reports CPUID and MMX.
TEST(PixelOps, CpuCheckChoosesFastFormUnlessForcedPlain) {
    CpuInfo info;
    unsetenv("TALEX_PLAIN_KERNELS");
    DetectCpu(info);
    EXPECT_EQ(info.cpuid, 1);
    EXPECT_EQ(info.mmx, 1);
    EXPECT_TRUE(g_mmxAvailable);
    setenv("TALEX_PLAIN_KERNELS", "1", 1);
    DetectCpu(info);
    EXPECT_FALSE(g_mmxAvailable);
    unsetenv("TALEX_PLAIN_KERNELS");
    // Clearing the global afterwards keeps this test's detection from carrying into the others.
    g_mmxAvailable = false;
}

TEST(PixelOps, RotationAndSpeedTables) {
    // Both tables are 16.16 fixed point, 65536 being 1.0, and the sine table runs negative for
    // positive angles.
    EXPECT_EQ(CosTable()[30], 56755);
    EXPECT_EQ(SinTable()[30], -32767);
    EXPECT_EQ(CosTable()[90], 0);
    EXPECT_EQ(SinTable()[90], -65536);
    EXPECT_EQ(CosTable()[0], 65536);
    EXPECT_EQ(EffectSpeedStep(0), 128);
    EXPECT_EQ(EffectSpeedStep(-3), 24);
    EXPECT_EQ(EffectSpeedStep(11), 1);
}

// Cases every form must meet, one pixel each.
TEST(PixelOps, BlendEdgeCasesInBothForms) {
    using Blit = void (*)(uint32_t*, int, const uint32_t*, int, int, int);
    for (Blit blend : {Blit(plain::BlendAlpha), Blit(fast::BlendAlpha)}) {
        uint32_t d = Px(9, 9, 9, 7);
        blend(&d, 1, std::vector<uint32_t>{Px(50, 60, 70, 0)}.data(), 1, 1, 1);
        EXPECT_EQ(d, Px(9, 9, 9, 7)) << "alpha 0 leaves the destination";
        d = 0;
        blend(&d, 1, std::vector<uint32_t>{Px(255, 255, 255, 128)}.data(), 1, 1, 1);
        // With half alpha over black, 255 * 128 >> 8 gives 127.
        EXPECT_EQ(Ch(d, 0), 127);
    }
    uint32_t d = Px(1, 2, 3, 4);
    const uint32_t s = Px(200, 100, 50, 255);
    fast::BlendAlpha(&d, 1, &s, 1, 1, 1);
    // The plain form instead scales opaque pixels by 255 / 256, as the random test states.
    EXPECT_EQ(d, s) << "the fast form copies opaque pixels exactly";

    for (auto f : {plain::BlendAlphaOpacity, fast::BlendAlphaOpacity}) {
        uint32_t t = Px(5, 6, 7, 8);
        const uint32_t src = Px(200, 200, 200, 200);
        f(&t, 1, &src, 1, 1, 1, 1);
        EXPECT_EQ(t, Px(5, 6, 7, 8)) << "(200 x 1) >> 8 = 0 draws nothing";
    }
    for (auto f : {plain::BlendOpacity, fast::BlendOpacity}) {
        uint32_t t = Px(5, 6, 7, 8);
        const uint32_t src = Px(200, 100, 0, 0);
        f(&t, 1, &src, 1, 1, 1, 0);
        EXPECT_EQ(t, Px(5, 6, 7, 8)) << "opacity 0 draws nothing";
        f(&t, 1, &src, 1, 1, 1, 1);
        // Weights are level and 255 - level: the blue byte is (200 * 1 + 5 * 254) >> 8 = 5, the
        // red byte (0 + 7 * 254) >> 8 = 6, and alpha becomes 255.
        EXPECT_EQ(t, Px((200 + 5 * 254) >> 8, (100 + 6 * 254) >> 8, (7 * 254) >> 8, 255))
            << "opacity 1 already mixes, whatever the alpha byte says";
    }
    for (auto f : {plain::CopyBright, fast::CopyBright}) {
        uint32_t t = 0;
        const uint32_t src = Px(10, 128, 255, 77);
        f(&t, 1, &src, 1, 1, 1, 0);
        EXPECT_EQ(t & 0xFFFFFF, 0u);
        f(&t, 1, &src, 1, 1, 1, 255);
        // Level 255 copies the source exactly, alpha included.
        EXPECT_EQ(t, src);
    }
}

TEST(PixelOps, ScaleBrightnessClampsItsLevel) {
    uint32_t p[3] = {Px(100, 1, 255, 9), Px(100, 1, 255, 9), Px(100, 1, 255, 9)};
    fast::ScaleBrightness(p, 1, 1, 40);          // positive: as 0
    fast::ScaleBrightness(p + 1, 1, 1, -255);    // black
    fast::ScaleBrightness(p + 2, 1, 1, -1000);   // clamped to -255
    // Level 0 still scales by 255 / 256: 100 becomes 99, 255 becomes 254 and 1 becomes 0, while
    // alpha 9 stays.
    EXPECT_EQ(p[0], Px(99, 0, 254, 9));
    EXPECT_EQ(p[1], Px(0, 0, 0, 9));
    EXPECT_EQ(p[2], Px(0, 0, 0, 9));
}

TEST(PixelOps, ColourAdjustments) {
    struct Case {
        int r, g, b;
        uint32_t in, out;
    } cases[] = {
        {100, 100, 100, Px(100, 20, 200, 3), Px(200, 40, 255, 3)},  // doubles, clamped
        {-100, -100, -100, Px(100, 20, 200, 3), Px(0, 0, 0, 3)},
        {0, 0, 0, Px(100, 20, 200, 3), Px(100, 20, 200, 3)},
        {50, 0, -50, Px(100, 100, 100, 0), Px(50, 100, 150, 0)},
    };
    for (const Case& c : cases) {
        uint32_t p = c.in;
        // Arguments run red, green, blue while Px runs blue, green, red: in the last case red 100
        // at +50 gives 150 and blue 100 at -50 gives 50.
        ScaleRgb(&p, 1, c.r, c.g, c.b);
        EXPECT_EQ(p, c.out) << c.r << " " << c.g << " " << c.b;
    }
    uint32_t red = Px(0, 0, 255, 255);
    ShiftHsv(&red, 1, 180, 0, 0);
    EXPECT_EQ(red, Px(255, 255, 0, 255)) << "red turns cyan";
    uint32_t grey = Px(128, 128, 128, 1);
    ShiftHsv(&grey, 1, 90, 50, -50);
    // Grey has no saturation, so the hue and saturation shifts change nothing and only the value
    // drops, 128 to 64.
    EXPECT_EQ(grey, Px(64, 64, 64, 1)) << "no saturation to raise, value halved";
}

TEST(PixelOps, MosaicCoversWholeBlocksOnly) {
    const int w = 40, h = 600;
    std::vector<uint32_t> src(w * h), dst(w * h, 7);
    for (int i = 0; i < w * h; ++i) src[i] = i;
    // Each 16 by 16 block takes its top-left source pixel: 600 / 16 leaves 37 block rows and 8
    // untouched rows, and 40 / 16 leaves columns 32 to 39 untouched.
    CopyMosaic(dst.data(), w, src.data(), w, h, w, 16);
    // 37 block rows (592 rows), the last 8 rows untouched; 2 block columns.
    EXPECT_EQ(dst[591 * w + 0], src[576 * w + 0]);
    EXPECT_EQ(dst[592 * w + 0], 7u);
    EXPECT_EQ(dst[5 * w + 17], src[16]);
    EXPECT_EQ(dst[5 * w + 32], 7u);
    std::vector<uint32_t> odd(w * h, 7);
    // Block size 1 writes nothing at all.
    CopyMosaic(odd.data(), w, src.data(), w, h, w, 3);  // rounds to 2
    EXPECT_EQ(odd[1 * w + 1], src[0]);
    EXPECT_EQ(odd[2 * w + 2], src[2 * w + 2]);
    std::vector<uint32_t> none(w * h, 7);
    CopyMosaic(none.data(), w, src.data(), w, h, w, 1);
    EXPECT_EQ(none, std::vector<uint32_t>(w * h, 7));
}

TEST(PixelOps, RotationAboutTheCentre) {
    const int w = 8, h = 6;
    std::vector<uint32_t> src(w * h);
    for (int i = 0; i < w * h; ++i) src[i] = 1000 + i;
    std::vector<uint32_t> zero(w * h, 0);
    CopyRotated(zero.data(), w, src.data(), w, w, h, 0);
    EXPECT_EQ(zero, src);
    std::vector<uint32_t> half(w * h, 0);
    CopyRotated(half.data(), w, src.data(), w, w, h, 180);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // At 180 degrees, pixel (x, y) reads source (w - x, h - y), so row 0 and column 0 have
            // no source and stay 0; for example (1, 1) reads (7, 5).
            const uint32_t want = (x == 0 || y == 0) ? 0 : src[(h - y) * w + (w - x)];
            EXPECT_EQ(half[y * w + x], want) << x << "," << y;
        }
}

TEST(PixelOps, TransitionSteps) {
    const uint32_t rule[3] = {Px(0, 10, 0, 0), Px(0, 11, 0, 0), Px(0, 9, 0, 0)};
    const uint32_t img[3] = {1, 2, 3};
    uint32_t back[3] = {7, 7, 7};
    // Pixels whose rule green byte is 10 or below take the image pixel: greens 10 and 9 are
    // revealed, 11 is not.
    RuleReveal(10, rule, img, back, 3);
    EXPECT_EQ(back[0], 1u);
    EXPECT_EQ(back[1], 7u);
    EXPECT_EQ(back[2], 3u);

    const uint32_t a[3] = {Px(10, 20, 30, 0), Px(200, 0, 100, 200), Px(255, 255, 255, 100)};
    const uint32_t b[3] = {Px(40, 50, 60, 200), Px(0, 200, 100, 100), Px(1, 2, 3, 0)};
    uint32_t out[3];
    // Each channel is (a * 64 + b * 191) >> 8, except that a side with alpha 0 lends no colour:
    // out[0] takes b's colours whole and only its alpha is weighted.
    CrossFadePixels(out, a, b, 3, 1, 64);
    EXPECT_EQ(out[0], Px(40, 50, 60, (200 * 191) >> 8));
    EXPECT_EQ(out[1], Px((200 * 64) >> 8, (200 * 191) >> 8, (100 * 191 + 100 * 64) >> 8,
                         (100 * 191 + 200 * 64) >> 8));
    EXPECT_EQ(out[2], Px(255, 255, 255, (100 * 64) >> 8));
}

TEST(PixelOps, BoxBlurAveragesAlignedBlocks) {
    // 3 x 3: the last row and column are not part of a block.
    uint32_t p[9] = {Px(0, 4, 8, 1), Px(4, 4, 8, 2), Px(9, 9, 9, 9),
                     Px(8, 4, 0, 3), Px(0, 4, 1, 4), Px(9, 9, 9, 9),
                     Px(5, 5, 5, 5), Px(5, 5, 5, 5), Px(5, 5, 5, 5)};
    for (auto f : {plain::BoxBlur2, fast::BoxBlur2}) {
        uint32_t q[9];
        std::copy(p, p + 9, q);
        // 12 is the pitch in bytes for three pixels. Colours average each 2 by 2 block, rounding
        // down: red (8 + 8 + 0 + 1) / 4 = 4. Every pixel keeps its own alpha.
        f(q, 3, 3, 12);
        EXPECT_EQ(q[0], Px(3, 4, 4, 1));
        EXPECT_EQ(q[4], Px(3, 4, 4, 4));
        EXPECT_EQ(q[2], p[2]);
        EXPECT_EQ(q[8], p[8]);
    }
}

// Seeded random cases through both forms of every kernel: they agree
// except where the scalar path is documented to differ, and the fast
// results are pinned by one checksum. A failing case prints its seed.
// A picture of one alpha all over (a window skin) drawn at an opacity:
// the fast form takes one weight for whole blocks and must give what it
// gives pixel by pixel.
TEST(PixelOps, UniformAlphaAtAnOpacityBlendsAsPixelByPixel) {
    // Widths of 53 cover three sixteen-pixel blocks plus a tail of 5.
    std::mt19937 rng(11);
    for (uint32_t a : {1u, 2u, 100u, 200u, 254u}) {
        for (int opacity : {1, 2, 128, 254}) {
            SCOPED_TRACE(std::to_string(a) + " at " + std::to_string(opacity));
            const int w = 53, h = 2;
            std::vector<uint32_t> src(w * h), dst(w * h);
            for (auto& p : src) p = (rng() & 0xFFFFFF) | a << 24;
            for (auto& p : dst) p = rng();
            std::vector<uint32_t> f = dst, p = dst;
            fast::BlendAlphaOpacity(f.data(), w, src.data(), w, h, w, opacity);
            plain::BlendAlphaOpacity(p.data(), w, src.data(), w, h, w, opacity);
            // e is the effective alpha; when it is 0 the fast form leaves the destination exactly,
            // otherwise it writes the plain form's colours with alpha 255.
            const uint32_t e = (a * uint32_t(opacity)) >> 8;
            for (int i = 0; i < w * h; ++i) {
                EXPECT_EQ(f[i] & 0xFFFFFF, p[i] & 0xFFFFFF) << i;
                EXPECT_EQ(f[i], e ? (f[i] | 0xFF000000u) : dst[i]) << i;
            }
        }
    }
}

TEST(PixelOps, FastAndPlainFormsAgreeExceptWhereTheyDiffer) {
    // The checksum folds in each word by xor and then multiply, so it depends on both the values
    // and the order in which results are mixed.
    uint64_t checksum = 1469598103934665603ull;
    auto mix = [&](const std::vector<uint32_t>& v) {
        for (uint32_t x : v) checksum = (checksum ^ x) * 1099511628211ull;
    };
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        auto rnd = [&](int n) { return int(rng() % uint32_t(n)); };
        // Widths up to 70 reach the sixteen-pixel paths; alpha comes in
        // runs (clear, opaque, hard-edged, soft) as in real pictures.
        const int w = 1 + rnd(70), h = 1 + rnd(4), pitch = w + rnd(3);
        const int level = rnd(256);
        std::vector<uint32_t> src(pitch * h), dst(pitch * h);
        int kind = 0, left = 0;
        for (auto& p : src) {
            if (left-- <= 0) {
                kind = rnd(4);
                // Runs last 1 to 40 pixels; in kind 3 each pixel picks clear, opaque or any alpha,
                // since pick 2 with kind 3 falls through to rnd(256).
                left = rnd(40);
            }
            const int pick = kind == 3 ? rnd(3) : kind;
            const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : kind == 2 ? (rnd(2) ? 255u : 0u)
                                                                           : uint32_t(rnd(256));
            p = (rng() & 0xFFFFFF) | a << 24;
        }
        for (auto& p : dst) p = rng();
        SCOPED_TRACE("seed " + std::to_string(seed));

        auto run = [&](auto fastFn, auto plainFn, auto... args) {
            std::vector<uint32_t> f = dst, p = dst;
            fastFn(f.data(), pitch, src.data(), w, h, pitch, args...);
            plainFn(p.data(), pitch, src.data(), w, h, pitch, args...);
            // Only the fast result is hashed; the plain one is returned for the checks below.
            mix(f);
            return std::make_pair(f, p);
        };
        auto [bf, bp] = run(fast::BlendAlpha, plain::BlendAlpha);
        auto [of, op] = run(fast::BlendAlphaOpacity, plain::BlendAlphaOpacity, level);
        auto [rf, rp] = run(fast::BlendAlphaBright, plain::BlendAlphaBright, level);
        auto [cf, cp] = run(fast::CopyBright, plain::CopyBright, level);
        auto [gf, gp] = run(fast::CopyGrey, plain::CopyGrey);
        EXPECT_EQ(cf, cp);
        // BlendOpacity: one weight for every pixel, the same in both forms
        // (kept out of the checksum, which pins the older kernels).
        std::vector<uint32_t> uf = dst, up = dst;
        fast::BlendOpacity(uf.data(), pitch, src.data(), w, h, pitch, level);
        plain::BlendOpacity(up.data(), pitch, src.data(), w, h, pitch, level);
        EXPECT_EQ(uf, up);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = y * pitch + x;
                const uint32_t s = src[i], d = dst[i], a = s >> 24;
                // BlendAlpha: the scalar path blends opaque pixels as well
                // and keeps the destination's alpha.
                if (a == 0) {
                    EXPECT_EQ(bf[i], d);
                    EXPECT_EQ(bp[i], d);
                } else if (a == 255) {
                    EXPECT_EQ(bf[i], s);
                    // Plain opaque pixels keep the destination's alpha, and their colours scale by
                    // 255 / 256, so 200 becomes 199.
                    for (int c = 0; c < 3; ++c) EXPECT_EQ(Ch(bp[i], c), (Ch(s, c) * 255) >> 8);
                    EXPECT_EQ(Ch(bp[i], 3), Ch(d, 3));
                } else {
                    EXPECT_EQ(bf[i] & 0xFFFFFF, bp[i] & 0xFFFFFF);
                    EXPECT_EQ(Ch(bf[i], 3), 255);
                    EXPECT_EQ(Ch(bp[i], 3), Ch(d, 3));
                }
                // BlendAlphaOpacity: the colours agree.
                EXPECT_EQ(of[i] & 0xFFFFFF, op[i] & 0xFFFFFF);
                if (level == 0) {
                    EXPECT_EQ(uf[i], d);
                } else {
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(Ch(uf[i], c), (Ch(s, c) * level + Ch(d, c) * (255 - level)) >> 8);
                    EXPECT_EQ(Ch(uf[i], 3), 255);
                }
                // BlendAlphaBright: the fast path darkens before blending,
                // the scalar one subtracts afterwards.
                if (a != 0) {
                    for (int c = 0; c < 3; ++c) {
                        const int sc = Ch(s, c), dc = Ch(d, c);
                        // The two orders give different bytes: with source 200, destination 0,
                        // alpha 255 and level 128, the fast form gives (100 * 255) >> 8 = 99 and
                        // the plain form 199 - 127 = 72.
                        EXPECT_EQ(Ch(rf[i], c), (((sc * level) >> 8) * int(a) + dc * (255 - int(a))) >> 8);
                        EXPECT_EQ(Ch(rp[i], c),
                                  std::max(((sc * int(a) + dc * (255 - int(a))) >> 8) - (255 - level), 0));
                    }
                } else {
                    EXPECT_EQ(rf[i], d);
                    EXPECT_EQ(rp[i], d);
                }
                // CopyGrey: weighted grey against the green byte; alpha 0.
                const int grey = (29 * Ch(s, 0) + 150 * Ch(s, 1) + 76 * Ch(s, 2)) >> 8;
                EXPECT_EQ(gf[i], uint32_t(grey * 0x010101));
                EXPECT_EQ(gp[i], uint32_t(Ch(s, 1) * 0x010101));
            }

        // Whole-buffer operations agree everywhere.
        const size_t n = src.size();
        // Whole-buffer kernels take the destination and then their own arguments, and must match
        // word for word across the whole buffer, padding included.
        auto whole = [&](auto fastFn, auto plainFn, auto... args) {
            std::vector<uint32_t> f = dst, p = dst;
            fastFn(f.data(), args...);
            plainFn(p.data(), args...);
            EXPECT_EQ(f, p);
            mix(f);
        };
        whole(fast::FadeSubtract, plain::FadeSubtract, n, level);
        whole(fast::FadeSubtractColour, plain::FadeSubtractColour, n, level, seed % 2 == 0);
        whole(fast::FadeAdd, plain::FadeAdd, n, level);
        whole(fast::FadeCopyScaled, plain::FadeCopyScaled, src.data(), n, level);
        whole(fast::FadeCopyFloor, plain::FadeCopyFloor, src.data(), n, level);
        // The level is negated so the kernel sees 0 down to -255, the range it darkens over.
        whole(fast::ScaleBrightness, plain::ScaleBrightness, pitch, h, -level);
        // The last argument is the pitch in bytes.
        whole(fast::BoxBlur2, plain::BoxBlur2, w, h, pitch * 4);
    }
    // The value pins the fast results of every hashed kernel over all 200 seeds; changing any of
    // those kernels, the random draws or the call order changes it.
    EXPECT_EQ(checksum, 0x4ec9c2b89078dd68ull) << std::hex << checksum;
}

}  // namespace
}  // namespace talex
