// Per-pixel helpers shared by the plain and the fast pixel kernels.
#pragma once

#include <cstdint>

namespace talex::pixel {

inline uint32_t Chan(uint32_t p, int shift) { return (p >> shift) & 0xFF; }
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// Source over destination with the alpha `a` (0-255), per colour channel
// (x * a + y * (255 - a)) >> 8; the result carries `alpha`.
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t a, uint32_t alpha) {
    const uint32_t ia = 255 - a;
    return Pack((Chan(s, 0) * a + Chan(d, 0) * ia) >> 8, (Chan(s, 8) * a + Chan(d, 8) * ia) >> 8,
                (Chan(s, 16) * a + Chan(d, 16) * ia) >> 8, alpha);
}

}  // namespace talex::pixel
