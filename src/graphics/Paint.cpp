/*
 * Fills the fixed 800x600 output from a presented frame by exactly one path: a whole-row vertical
 * shift, a per-row horizontal shift, a nearest-pixel crop-and-stretch zoom, or a straight copy.
 */
#include "graphics/Paint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace talex {

namespace {
constexpr int kW = 800;
constexpr int kH = 600;
}  // namespace

void PaintFrame(const PresentFrame& frame, uint32_t* out) {
    const size_t rowBytes = size_t(kW) * 4;
    if (!frame.pixels || frame.width != kW || frame.height != kH) {
        std::memset(out, 0, rowBytes * kH);
        return;
    }
    const uint32_t* src = frame.pixels;
    if (frame.dy != 0) {
        // The shift is capped at the height, so 600 or more gives a black picture. For dy -10,
        // source rows 10..599 land in rows 0..589 and the last 10 rows turn black.
        const int c = std::min(std::abs(frame.dy), kH);
        if (frame.dy < 0) {
            std::memcpy(out, src + size_t(c) * kW, rowBytes * (kH - c));
            std::memset(out + size_t(kH - c) * kW, 0, rowBytes * c);
        } else {
            std::memset(out, 0, rowBytes * c);
            std::memcpy(out + size_t(c) * kW, src, rowBytes * (kH - c));
        }
    } else if (frame.dx != 0) {
        const int c = std::min(std::abs(frame.dx), kW);
        for (int y = 0; y < kH; ++y) {
            uint32_t* d = out + size_t(y) * kW;
            const uint32_t* s = src + size_t(y) * kW;
            if (frame.dx < 0) {
                std::memcpy(d, s + c, size_t(kW - c) * 4);
                std::memset(d + kW - c, 0, size_t(c) * 4);
            } else {
                std::memset(d, 0, size_t(c) * 4);
                std::memcpy(d + c, s, size_t(kW - c) * 4);
            }
        }
    } else if (frame.zoom > 16) {
        const int z = std::min(frame.zoom, 255);
        // The zoom crops a centred region smaller by z/256 and stretches it over the window. For z
        // 128 the region is 400x300 at (200,150), and cols[x] is 200 + x/2, so each source pixel
        // shows twice each way.
        const int w = kW - z * kW / 256, h = kH - z * kH / 256;
        const int ox = kW / 2 - w / 2, oy = kH / 2 - h / 2;
        // Nearest pixel of the centred region for every window pixel.
        int cols[kW];
        for (int x = 0; x < kW; ++x) cols[x] = ox + x * w / kW;
        for (int y = 0; y < kH; ++y) {
            const uint32_t* s = src + size_t(oy + y * h / kH) * kW;
            uint32_t* d = out + size_t(y) * kW;
            for (int x = 0; x < kW; ++x) d[x] = s[cols[x]];
        }
    } else {
        std::memcpy(out, src, rowBytes * kH);
    }
}

}  // namespace talex
