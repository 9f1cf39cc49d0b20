// Fast forms of the pixel kernels (SSE2, four pixels per register, 16-bit
// lanes). They define the engine's look: opaque source pixels are copied
// exactly and blended pixels come out opaque. A few pixels at the end of a
// row go through one-pixel versions of the same arithmetic.
#include "graphics/PixelOps.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/PixelMath.h"

namespace talex {

namespace {

using pixel::Chan;
using pixel::Mix;
using pixel::Pack;

// One pixel of the fast blends. `a` is the effective alpha.
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t a) { return Mix(s, d, a, 255); }

// Scales the three colour bytes by b/256 with truncation and keeps the alpha byte, as Darken4 does
// for four pixels. With b = 128 a channel of 200 becomes 100; b = 255 still turns 255 into 254.
inline uint32_t DarkenPixel(uint32_t s, uint32_t b) {
    return Pack((Chan(s, 0) * b) >> 8, (Chan(s, 8) * b) >> 8, (Chan(s, 16) * b) >> 8, s >> 24);
}

// Grey weights 29 + 150 + 76 sum to 255, so white gives (255 * 255) >> 8 = 254. The grey value
// goes into all three colour bytes and the alpha byte of the result is 0, as in the vector
// CopyGrey.
inline uint32_t GreyPixel(uint32_t s) {
    uint32_t g = (29 * Chan(s, 0) + 150 * Chan(s, 8) + 76 * Chan(s, 16)) >> 8;
    return Pack(g, g, g, 0);
}

#if defined(__SSE2__)

// Unaligned load and store, so pixel pointers and pitches need no 16-byte alignment. Every vector
// step reads and writes four pixels through these.
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Per pixel (32-bit lane) value v in 0..255 spread over the pixel's four
// 16-bit lanes, for the low and the high pair of pixels.
inline void Spread(__m128i v32, __m128i& lo, __m128i& hi) {
    // v16 holds the value in both 16-bit halves of each pixel's lane. Unpacking the 32-bit lanes
    // with themselves gives pixels [0,0,1,1] and [2,2,3,3], that is, each pixel's value in four
    // neighbouring 16-bit lanes. This is the layout unpacklo/hi_epi8 gives that pixel's four
    // bytes.
    __m128i v16 = _mm_or_si128(v32, _mm_slli_epi32(v32, 16));
    lo = _mm_unpacklo_epi32(v16, v16);
    hi = _mm_unpackhi_epi32(v16, v16);
}

// (s * a + d * (255 - a)) >> 8 in every byte, for four pixels.
inline __m128i Blend4(__m128i s, __m128i d, __m128i a32) {
    // Bytes are widened to 16 bits against zero, and the alpha byte is blended too; callers force
    // it with an OR afterwards. s * a + d * (255 - a) is at most 255 * 255 = 65025, so it fits an
    // unsigned 16-bit lane, and the logical shift gives at most 254. Example: s = 200, d = 100, a
    // = 128 gives (25600 + 12700) >> 8 = 149.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    __m128i aLo, aHi;
    Spread(a32, aLo, aHi);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, aLo)));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c255, aHi)));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// (s * b) >> 8 in every colour byte, alpha kept (multiplied by 256).
inline __m128i Darken4(__m128i s, __m128i mul) {
    // mul is taken per 16-bit lane. With b, b, b, 256 the alpha lane becomes (a * 256) >> 8 = a,
    // and 255 * 256 = 65280 still fits. With one value in every lane, as FadeCopyScaled passes,
    // alpha is scaled as well.
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), mul), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), mul), 8);
    return _mm_packus_epi16(lo, hi);
}

// Bitwise choice; callers pass masks whose 32-bit lanes are all ones or all zeros (compare
// results) or the fixed alpha mask, so each byte comes wholly from a or from b.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

#endif

}  // namespace

// Decided at compile time: it tells whether this file was built with SSE2, not what the running
// processor supports.
bool FastKernelsBuilt() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

namespace fast {

#if defined(__SSE2__)

// Sixteen source pixels at once: all opaque, all transparent, or mixed.
enum class Run16 { kOpaque, kClear, kMixed };
// ANDing the four registers leaves in lane j the bits common to pixels j, j+4, j+8 and j+12. So
// all alpha bits set in all four lanes means all sixteen pixels are opaque. ORing them the same
// way finds all sixteen alphas at zero. movemask of a 32-bit compare is 0xFFFF only when all four
// lanes match.
inline Run16 Classify16(const __m128i s[4]) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i all = _mm_and_si128(_mm_and_si128(s[0], s[1]), _mm_and_si128(s[2], s[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xFFFF)
        return Run16::kOpaque;
    const __m128i any = _mm_or_si128(_mm_or_si128(s[0], s[1]), _mm_or_si128(s[2], s[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha), _mm_setzero_si128())) == 0xFFFF)
        return Run16::kClear;
    return Run16::kMixed;
}

// Each row runs in three stages: sixteen-pixel blocks, then groups of four, then single pixels, so
// any w is covered. Alpha 0 leaves dst as it is, alpha 255 copies the source exactly, and any
// other alpha is blended and made opaque.
void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        // Pictures are mostly wide opaque or clear areas: decide those
        // sixteen pixels at a time.
        for (; x + 16 <= w; x += 16) {
            __m128i s[4] = {Load(src + x), Load(src + x + 4), Load(src + x + 8), Load(src + x + 12)};
            const Run16 kind = Classify16(s);
            if (kind == Run16::kClear) continue;
            if (kind == Run16::kOpaque) {
                // Find the whole opaque run and copy it in one go.
                int run = 16;
                // The run grows only while a further sixteen pixels fit inside w, so the copy
                // stays within the row. Any opaque pixels left after that are taken by the later
                // stages.
                while (x + run + 16 <= w) {
                    const __m128i t[4] = {Load(src + x + run), Load(src + x + run + 4),
                                          Load(src + x + run + 8), Load(src + x + run + 12)};
                    if (Classify16(t) != Run16::kOpaque) break;
                    run += 16;
                }
                std::memcpy(dst + x, src + x, size_t(run) * 4);
                // Steps back sixteen because the loop header adds sixteen again.
                x += run - 16;
                continue;
            }
            // A mixed block is handled as four groups of four, each with its own shortcuts.
            for (int k = 0; k < 4; ++k) {
                __m128i a = _mm_srli_epi32(s[k], 24);
                __m128i isZero = _mm_cmpeq_epi32(a, zero);
                const int mz = _mm_movemask_epi8(isZero);
                if (mz == 0xFFFF) continue;  // four clear pixels: nothing to write
                __m128i isFull = _mm_cmpeq_epi32(a, full);
                const int mf = _mm_movemask_epi8(isFull);
                if (mf == 0xFFFF) {
                    Store(dst + x + 4 * k, s[k]);
                    continue;
                }
                __m128i d = Load(dst + x + 4 * k);
                __m128i r;
                // Hard-edged art (alpha 0 or 255 only) needs no arithmetic.
                if ((mz | mf) == 0xFFFF) {
                    r = Select(isFull, s[k], d);
                } else {
                    // Blend4 at alpha 255 yields (s * 255) >> 8, not s. So fully opaque pixels are
                    // put back from the source, and clear pixels from the destination.
                    r = _mm_or_si128(Blend4(s[k], d, a), opaque);
                    r = Select(isFull, s[k], r);
                    r = Select(isZero, d, r);
                }
                Store(dst + x + 4 * k, r);
            }
        }
        for (; x + 4 <= w; x += 4) {
            __m128i s = Load(src + x);
            __m128i a = _mm_srli_epi32(s, 24);
            __m128i isZero = _mm_cmpeq_epi32(a, zero);
            __m128i isFull = _mm_cmpeq_epi32(a, full);
            int mz = _mm_movemask_epi8(isZero);
            if (mz == 0xFFFF) continue;
            if (_mm_movemask_epi8(isFull) == 0xFFFF) {
                Store(dst + x, s);
                continue;
            }
            __m128i d = Load(dst + x);
            __m128i r = _mm_or_si128(Blend4(s, d, a), opaque);
            r = Select(isFull, s, r);
            // mz is nonzero only when at least one of the four pixels is clear; otherwise the
            // second select is skipped.
            if (mz) r = Select(isZero, d, r);
            Store(dst + x, r);
        }
        // The last 0 to 3 pixels of the row use the same rule one pixel at a time.
        for (; x < w; ++x) {
            uint32_t s = src[x], a = s >> 24;
            if (a == 0) continue;
            dst[x] = a == 255 ? s : BlendPixel(s, dst[x], a);
        }
    }
}

// The weight is e = (alpha * o) >> 8 per pixel, and e = 0 leaves dst untouched. Opaque pixels are
// blended too, at o = 255 with weight 254, so unlike BlendAlpha nothing is copied exactly.
void BlendAlphaOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                       int srcPitch, int opacity) {
    // Opacity outside 0..255 is clamped. o = 0 makes every weight zero, so nothing is written.
    const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ov = _mm_set1_epi32(static_cast<int>(o));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Opaque source pixels all blend with the same weight.
    const uint32_t eOpaque = (255 * o) >> 8;
    const __m128i eLo = _mm_set1_epi16(static_cast<short>(eOpaque));
    const __m128i ieLo = _mm_set1_epi16(static_cast<short>(255 - eOpaque));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        for (; x + 16 <= w; x += 16) {
            __m128i s[4] = {Load(src + x), Load(src + x + 4), Load(src + x + 8), Load(src + x + 12)};
            const Run16 kind = Classify16(s);
            if (kind == Run16::kClear || (kind == Run16::kOpaque && eOpaque == 0)) continue;
            // One alpha for all sixteen (window skins, fades of whole
            // pictures): one weight, as for opaque pixels.
            const __m128i a0 = _mm_shuffle_epi32(_mm_srli_epi32(s[0], 24), 0);
            // Compares each pixel's alpha with pixel 0's alpha, which a0 holds in every lane.
            const __m128i same = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi32(_mm_srli_epi32(s[0], 24), a0),
                              _mm_cmpeq_epi32(_mm_srli_epi32(s[1], 24), a0)),
                _mm_and_si128(_mm_cmpeq_epi32(_mm_srli_epi32(s[2], 24), a0),
                              _mm_cmpeq_epi32(_mm_srli_epi32(s[3], 24), a0)));
            if (kind == Run16::kMixed && _mm_movemask_epi8(same) == 0xFFFF) {
                // The weight comes from the first pixel's alpha; alpha 128 at o = 200 gives 25600
                // >> 8 = 100. Weight 0 leaves the whole block as it is.
                const uint32_t e = ((uint32_t(_mm_cvtsi128_si32(a0))) * o) >> 8;
                if (e == 0) continue;
                const __m128i w = _mm_set1_epi16(static_cast<short>(e));
                const __m128i iw = _mm_set1_epi16(static_cast<short>(255 - e));
                for (int k = 0; k < 4; ++k) {
                    __m128i d = Load(dst + x + 4 * k);
                    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s[k], zero), w),
                                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), iw));
                    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s[k], zero), w),
                                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), iw));
                    Store(dst + x + 4 * k,
                          _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), opaque));
                }
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                __m128i d = Load(dst + x + 4 * k);
                __m128i r;
                // Every alpha in an opaque block is 255, so the weight computed once before the
                // loop serves all pixels.
                if (kind == Run16::kOpaque) {
                    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s[k], zero), eLo),
                                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ieLo));
                    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s[k], zero), eLo),
                                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ieLo));
                    r = _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), opaque);
                } else {
                    // Per-pixel weight; clear pixels get e = 0, and the select below keeps their
                    // destination.
                    __m128i e = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s[k], 24), ov), 8);
                    r = _mm_or_si128(Blend4(s[k], d, e), opaque);
                    r = Select(_mm_cmpeq_epi32(e, zero), d, r);
                }
                Store(dst + x + 4 * k, r);
            }
        }
        for (; x + 4 <= w; x += 4) {
            __m128i s = Load(src + x);
            // Alpha times opacity fits the low 16-bit lane of each pixel.
            __m128i e = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), ov), 8);
            __m128i isZero = _mm_cmpeq_epi32(e, zero);
            int mz = _mm_movemask_epi8(isZero);
            if (mz == 0xFFFF) continue;
            __m128i d = Load(dst + x);
            __m128i r = _mm_or_si128(Blend4(s, d, e), opaque);
            if (mz) r = Select(isZero, d, r);
            Store(dst + x, r);
        }
        for (; x < w; ++x) {
            // The same weight formula as the vector code; a pixel with zero weight is left
            // unwritten.
            uint32_t s = src[x], e = ((s >> 24) * o) >> 8;
            if (e) dst[x] = BlendPixel(s, dst[x], e);
        }
    }
}

// Source alpha is ignored. All four bytes mix at weight o and the vector part forces alpha to 255;
// at o = 255 a channel becomes (s * 255) >> 8.
void BlendOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                  int opacity) {
    const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    // Returns before reading any pixel, so opacity 0 or below touches nothing.
    if (o == 0) return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wv = _mm_set1_epi16(static_cast<short>(o));
    const __m128i iwv = _mm_set1_epi16(static_cast<short>(255 - o));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            const __m128i s = Load(src + x), d = Load(dst + x);
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), wv),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), iwv));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), wv),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), iwv));
            Store(dst + x, _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), opaque));
        }
        // Leftover pixels use the one-pixel blend with the same weight o.
        for (; x < w; ++x) dst[x] = BlendPixel(src[x], dst[x], o);
    }
}

// Source colours are first darkened by brightness/256, then blended by the source alpha; clear
// pixels keep the destination.
void BlendAlphaBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                      int srcPitch, int brightness) {
    const uint32_t b = static_cast<uint32_t>(std::clamp(brightness, 0, 255));
    const __m128i zero = _mm_setzero_si128();
    // Lanes follow the blue, green, red, alpha byte order of a widened pixel. The 256 in the alpha
    // lanes makes Darken4 keep each source alpha.
    const __m128i mul = _mm_setr_epi16(b, b, b, 256, b, b, b, 256);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            __m128i s = Load(src + x);
            __m128i a = _mm_srli_epi32(s, 24);
            __m128i isZero = _mm_cmpeq_epi32(a, zero);
            int mz = _mm_movemask_epi8(isZero);
            if (mz == 0xFFFF) continue;
            __m128i d = Load(dst + x);
            // The weights still come from the undarkened alpha a; darkening changes only the
            // colour bytes.
            __m128i r = _mm_or_si128(Blend4(Darken4(s, mul), d, a), opaque);
            if (mz) r = Select(isZero, d, r);
            Store(dst + x, r);
        }
        for (; x < w; ++x) {
            uint32_t s = src[x], a = s >> 24;
            if (a) dst[x] = BlendPixel(DarkenPixel(s, b), dst[x], a);
        }
    }
}

void CopyBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                int brightness) {
    // k = 255 - brightness is subtracted from each colour byte with saturation. Brightness 255
    // gives a plain copy; brightness 200 gives k = 55, so 100 becomes 45 and 30 becomes 0.
    const uint32_t k = 255 - static_cast<uint32_t>(std::clamp(brightness, 0, 255));
    // The alpha byte of kv is zero, so alpha is copied unchanged.
    const uint32_t kv = k | k << 8 | k << 16;
    const __m128i sub = _mm_set1_epi32(static_cast<int>(kv));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        for (; x + 4 <= w; x += 4) Store(dst + x, _mm_subs_epu8(Load(src + x), sub));
        for (; x < w; ++x) {
            uint32_t s = src[x];
            // One-pixel form of the same saturating subtraction.
            auto c = [k](uint32_t v) { return v > k ? v - k : 0; };
            dst[x] = Pack(c(Chan(s, 0)), c(Chan(s, 8)), c(Chan(s, 16)), s >> 24);
        }
    }
}

void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    const __m128i m = _mm_set1_epi32(0xFF);
    const __m128i kb = _mm_set1_epi32(29), kg = _mm_set1_epi32(150), kr = _mm_set1_epi32(76);
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch) {
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            __m128i s = Load(src + x);
            // Each 32-bit lane holds one channel value in its low 16 bits, with the high half
            // zero. The 16-bit multiply therefore leaves a full 32-bit product, at most 150 * 255
            // = 38250.
            __m128i bl = _mm_mullo_epi16(_mm_and_si128(s, m), kb);
            __m128i gr = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(s, 8), m), kg);
            __m128i rd = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(s, 16), m), kr);
            // Each product fits 16 bits; the sum is taken over the whole 32-bit lane.
            __m128i g = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(bl, gr), rd), 8);
            // Copies the grey value into the three colour bytes; it is at most 254, so the alpha
            // byte stays 0.
            g = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
            Store(dst + x, g);
        }
        for (; x < w; ++x) dst[x] = GreyPixel(src[x]);
    }
}

// Works in place on w * h pixels stored back to back, with no pitch.
void ScaleBrightness(uint32_t* p, int w, int h, int v) {
    // v is clamped to -255..0, so a positive v acts as 0. f = 255 + v: v = -55 gives f = 200, and
    // a channel of 100 becomes 20000 >> 8 = 78.
    v = std::min(std::max(v, -255), 0);
    const uint32_t f = static_cast<uint32_t>(255 + v);
    const __m128i mul = _mm_setr_epi16(f, f, f, 256, f, f, f, 256);
    const size_t n = static_cast<size_t>(w) * h;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) Store(p + i, Darken4(Load(p + i), mul));
    for (; i < n; ++i) p[i] = DarkenPixel(p[i], f);
}

// Subtracts k from every byte, alpha included, stopping at 0; repeated calls bring every byte to
// zero.
void FadeSubtract(uint32_t* p, size_t count, int k) {
    const uint8_t kb = static_cast<uint8_t>(std::clamp(k, 0, 255));
    const __m128i sub = _mm_set1_epi8(static_cast<char>(kb));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) Store(p + i, _mm_subs_epu8(Load(p + i), sub));
    // The 0 to 3 leftover pixels are treated byte by byte with the same saturating rule.
    uint8_t* b = reinterpret_cast<uint8_t*>(p + i);
    for (size_t j = 0; j < (count - i) * 4; ++j) b[j] = b[j] > kb ? b[j] - kb : 0;
}

// Only the colour bytes lose k; alpha is kept, or set to 0 when clearAlpha is true.
void FadeSubtractColour(uint32_t* p, size_t count, int k, bool clearAlpha) {
    const uint32_t kb = static_cast<uint32_t>(std::clamp(k, 0, 255));
    const __m128i sub = _mm_set1_epi32(static_cast<int>(kb | kb << 8 | kb << 16));
    // A mask of -1 keeps all four bytes; 0x00FFFFFF clears the alpha byte after the subtraction.
    const __m128i keep = _mm_set1_epi32(clearAlpha ? 0x00FFFFFF : -1);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        Store(p + i, _mm_and_si128(_mm_subs_epu8(Load(p + i), sub), keep));
    for (; i < count; ++i) {
        uint32_t s = p[i];
        auto c = [kb](uint32_t v) { return v > kb ? v - kb : 0; };
        p[i] = Pack(c(Chan(s, 0)), c(Chan(s, 8)), c(Chan(s, 16)), clearAlpha ? 0 : s >> 24);
    }
}

// Adds k to every byte, alpha included, stopping at 255.
void FadeAdd(uint32_t* p, size_t count, int k) {
    const uint8_t kb = static_cast<uint8_t>(std::clamp(k, 0, 255));
    const __m128i add = _mm_set1_epi8(static_cast<char>(kb));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) Store(p + i, _mm_adds_epu8(Load(p + i), add));
    uint8_t* b = reinterpret_cast<uint8_t*>(p + i);
    for (size_t j = 0; j < (count - i) * 4; ++j) b[j] = static_cast<uint8_t>(std::min(b[j] + kb, 255));
}

// The same level sits in every 16-bit lane, so all four bytes, alpha included, become (byte *
// level) >> 8. Level 128 turns 200 into 100; level 255 turns 255 into 254.
void FadeCopyScaled(uint32_t* dst, const uint32_t* src, size_t count, int level) {
    const uint16_t l = static_cast<uint16_t>(std::clamp(level, 0, 255));
    const __m128i mul = _mm_set1_epi16(static_cast<short>(l));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) Store(dst + i, Darken4(Load(src + i), mul));
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src + i);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + i);
    // The leftover bytes use the same product and shift.
    for (size_t j = 0; j < (count - i) * 4; ++j) d[j] = static_cast<uint8_t>((s[j] * l) >> 8);
}

// Each byte, alpha included, is raised to at least the floor; floor 0 is a plain copy.
void FadeCopyFloor(uint32_t* dst, const uint32_t* src, size_t count, int floor) {
    const uint8_t f = static_cast<uint8_t>(std::clamp(floor, 0, 255));
    const __m128i fv = _mm_set1_epi8(static_cast<char>(f));
    size_t i = 0;
    // Unsigned bytewise maximum of source and floor.
    for (; i + 4 <= count; i += 4) Store(dst + i, _mm_max_epu8(Load(src + i), fv));
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src + i);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst + i);
    for (size_t j = 0; j < (count - i) * 4; ++j) d[j] = std::max(s[j], f);
}

// In place, every aligned 2 x 2 block gets the truncated average of its four colours, and each
// pixel keeps its own alpha. pitchBytes counts bytes, unlike the pixel pitches elsewhere.
void BoxBlur2(uint32_t* p, int w, int h, int pitchBytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    uint8_t* base = reinterpret_cast<uint8_t*>(p);
    // Rows are taken in pairs; with an odd h the last row is left unchanged.
    for (int y = 0; y + 1 < h; y += 2) {
        uint32_t* r0 = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * pitchBytes);
        uint32_t* r1 = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y + 1) * pitchBytes);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            __m128i a = Load(r0 + x), b = Load(r1 + x);
            // lo holds pixels 0 and 1 and hi pixels 2 and 3, with both rows already added per
            // channel. After the half swap, each half holds its block's four-pixel sum, at most 4
            // * 255 = 1020.
            __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            // Add the two pixels of each block: swap the 64-bit halves and add.
            lo = _mm_add_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
            hi = _mm_add_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
            // Shifting by 2 gives the average: blue values 10, 20, 30 and 40 sum to 100 and give
            // 25.
            __m128i m = _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
            // The alpha mask takes each pixel's own alpha byte, while the colour bytes come from
            // the block average.
            Store(r0 + x, Select(alphaMask, a, m));
            Store(r1 + x, Select(alphaMask, b, m));
        }
        // A pair of columns left over after the groups of four; with an odd w the last column is
        // never touched.
        for (; x + 1 < w; x += 2) {
            uint8_t* a = reinterpret_cast<uint8_t*>(r0 + x);
            uint8_t* b = reinterpret_cast<uint8_t*>(r1 + x);
            // Only bytes 0 to 2 change, so alpha stays as it was.
            for (int c = 0; c < 3; ++c) {
                uint8_t m = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
                a[c] = a[c + 4] = b[c] = b[c + 4] = m;
            }
        }
    }
}

#else  // no SSE2: the fast names run the scalar code (never chosen by DetectCpu)

// This branch keeps the one-pixel arithmetic of the vector tails for the three alpha blends and
// CopyGrey, and hands every other kernel to its plain form.
void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch)
        for (int x = 0; x < w; ++x) {
            uint32_t s = src[x], a = s >> 24;
            // Clear pixels are skipped and opaque ones copied exactly, as in the vector
            // BlendAlpha.
            if (a) dst[x] = a == 255 ? s : BlendPixel(s, dst[x], a);
        }
}
void BlendAlphaOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                       int srcPitch, int opacity) {
    const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch)
        for (int x = 0; x < w; ++x) {
            // The same weight e = (alpha * o) >> 8 as the vector form.
            uint32_t e = ((src[x] >> 24) * o) >> 8;
            if (e) dst[x] = BlendPixel(src[x], dst[x], e);
        }
}
void BlendAlphaBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,
                      int srcPitch, int brightness) {
    const uint32_t b = static_cast<uint32_t>(std::clamp(brightness, 0, 255));
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch)
        for (int x = 0; x < w; ++x) {
            uint32_t a = src[x] >> 24;
            if (a) dst[x] = BlendPixel(DarkenPixel(src[x], b), dst[x], a);
        }
}
void BlendOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                  int opacity) {
    // Handed to the plain form, so any difference of the plain code applies here.
    plain::BlendOpacity(dst, dstPitch, src, w, h, srcPitch, opacity);
}
void CopyBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                int brightness) {
    plain::CopyBright(dst, dstPitch, src, w, h, srcPitch, brightness);
}
void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch) {
    for (int y = 0; y < h; ++y, dst += dstPitch, src += srcPitch)
        for (int x = 0; x < w; ++x) dst[x] = GreyPixel(src[x]);
}
void ScaleBrightness(uint32_t* p, int w, int h, int v) { plain::ScaleBrightness(p, w, h, v); }
void FadeSubtract(uint32_t* p, size_t count, int k) { plain::FadeSubtract(p, count, k); }
void FadeSubtractColour(uint32_t* p, size_t count, int k, bool clearAlpha) {
    plain::FadeSubtractColour(p, count, k, clearAlpha);
}
void FadeAdd(uint32_t* p, size_t count, int k) { plain::FadeAdd(p, count, k); }
void FadeCopyScaled(uint32_t* dst, const uint32_t* src, size_t count, int level) {
    plain::FadeCopyScaled(dst, src, count, level);
}
void FadeCopyFloor(uint32_t* dst, const uint32_t* src, size_t count, int floor) {
    plain::FadeCopyFloor(dst, src, count, floor);
}
void BoxBlur2(uint32_t* p, int w, int h, int pitchBytes) { plain::BoxBlur2(p, w, h, pitchBytes); }

#endif

}  // namespace fast

}  // namespace talex
