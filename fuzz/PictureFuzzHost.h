// A silent host for the picture reader fuzz targets, and the size limit
// they put on declared pictures so that the fuzzer spends its time on
// parsing rather than on clearing large frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/QuietHost.h"

namespace talex::fuzz {


inline void InstallSilentHost() {
    static QuietHost host;
    host.Install();
}

inline uint64_t Be32(const uint8_t* p) { return uint64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline uint64_t Le32(const uint8_t* p) { return uint64_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]; }

// Declared pictures above 64K pixels (a PSD may have 200 frames of them)
// are not worth the fuzzer's time; the size limits themselves are tested.
inline bool PsdSmallEnough(const std::vector<uint8_t>& d) {
    if (d.size() < 22) return true;
    return Be32(&d[14]) * Be32(&d[18]) <= (1u << 16);
}
inline bool BmpSmallEnough(const std::vector<uint8_t>& d) {
    if (d.size() < 26) return true;
    const uint64_t w = Le32(&d[18]);
    uint64_t h = Le32(&d[22]);
    if (h >= 0x80000000u) h = 0x100000000ull - h;
    return w * h <= (1u << 20);
}

}  // namespace talex::fuzz
