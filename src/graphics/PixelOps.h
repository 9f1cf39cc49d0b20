// The renderer's inner loops on 32-bit pixels (bytes blue, green, red, alpha).
//
// Every blit exists in a plain scalar form (namespace plain) and a fast SIMD
// form (namespace fast). The fast forms define the engine's look; the plain
// ones keep the few differences of the scalar code path. The unqualified
// functions pick one form from g_mmxAvailable, which DetectCpu sets once at
// start-up. Pitches are in pixels unless a name says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talex {

// What the processor check found. Only `mmx` selects anything.
struct CpuInfo {
    uint8_t cpuid = 0;
    char vendor[13] = {};
    int32_t type = 0, family = 0, model = 0, stepping = 0;
    uint8_t mmx = 0;
    uint8_t sse2 = 0;
};

// Fills the record and sets g_mmxAvailable: the fast kernels run when the
// processor has them, unless TALEX_PLAIN_KERNELS=1 asks for the scalar ones.
void DetectCpu(CpuInfo& info);

// True when this build carries the fast kernels at all.
bool FastKernelsBuilt();

// Per-degree rotation tables: cos[i] = 65536 cos(i deg), sin[i] = -65536 sin(i deg),
// truncated toward zero.
const int32_t* CosTable();
const int32_t* SinTable();

// Step per frame of the transitions and whole-screen fades, indexed by the
// absolute value of the effect speed setting.
constexpr int kEffectSpeedTable[12] = {128, 64, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};
int EffectSpeedStep(int speedSetting);

#define TALEX_BLIT_KERNELS(ns)                                                                  \
    namespace ns {                                                                              \
    void BlendAlpha(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,             \
                    int srcPitch);                                                              \
    void BlendAlphaOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,      \
                           int srcPitch, int opacity);                                          \
    void BlendAlphaBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,       \
                          int srcPitch, int brightness);                                        \
    void BlendOpacity(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,           \
                      int srcPitch, int opacity);                                               \
    void CopyBright(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h,             \
                    int srcPitch, int brightness);                                              \
    void CopyGrey(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch); \
    void ScaleBrightness(uint32_t* p, int w, int h, int v);                                     \
    void FadeSubtract(uint32_t* p, size_t count, int k);                                        \
    void FadeSubtractColour(uint32_t* p, size_t count, int k, bool clearAlpha);                 \
    void FadeAdd(uint32_t* p, size_t count, int k);                                             \
    void FadeCopyScaled(uint32_t* dst, const uint32_t* src, size_t count, int level);           \
    void FadeCopyFloor(uint32_t* dst, const uint32_t* src, size_t count, int floor);            \
    void BoxBlur2(uint32_t* p, int w, int h, int pitchBytes);                                   \
    }

TALEX_BLIT_KERNELS(plain)
TALEX_BLIT_KERNELS(fast)
TALEX_BLIT_KERNELS(dispatch)
#undef TALEX_BLIT_KERNELS

// The chosen forms, under their plain names.
using dispatch::BlendAlpha;
using dispatch::BlendAlphaBright;
using dispatch::BlendAlphaOpacity;
using dispatch::BlendOpacity;
using dispatch::BoxBlur2;
using dispatch::CopyBright;
using dispatch::CopyGrey;
using dispatch::FadeAdd;
using dispatch::FadeCopyFloor;
using dispatch::FadeCopyScaled;
using dispatch::FadeSubtract;
using dispatch::FadeSubtractColour;
using dispatch::ScaleBrightness;

// BlendOpacity draws a picture without transparency at an opacity: every
// pixel, whatever its alpha byte, mixes as (s * o + d * (255 - o)) >> 8 per
// colour channel and comes out opaque; opacity 0 draws nothing. Both forms
// give the same pixels.

// Single-form operations.
void CopyPlain(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch);
// Fills n x n blocks (n rounded down to even; 0 and 1 draw nothing) with the
// block's top-left source pixel; blocks that would cross the right or bottom
// edge are left alone.
void CopyMosaic(uint32_t* dst, int dstPitch, const uint32_t* src, int w, int h, int srcPitch,
                int n);
// Rotates a w x h source about its centre into a w x h destination; pixels
// whose source falls outside stay as they are. Any angle is taken modulo 360.
void CopyRotated(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w, int h,
                 int angle);
void Fill(uint32_t* p, int r, int g, int b, int a, size_t count);

// Colour adjustment of an image (only the three colour bytes change).
void ScaleRgb(uint32_t* p, size_t count, int redPercent, int greenPercent, int bluePercent);
void ShiftHsv(uint32_t* p, size_t count, int hueDegrees, int saturationPercent,
              int valuePercent);
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v);
// Sectors outside 0..5 leave the outputs as they were.
void HsvToRgb(double h, double s, double v, double& r, double& g, double& b);

// Transition steps.
void RuleReveal(int threshold, const uint32_t* rule, const uint32_t* image, uint32_t* back,
                size_t count);
void CrossFadePixels(uint32_t* dst, const uint32_t* newPic, const uint32_t* oldPic, int w, int h,
                     int progress);

}  // namespace talex
