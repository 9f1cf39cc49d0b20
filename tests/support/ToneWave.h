// A WAVE file of a steady tone, for runs that need music of a known level
// and length.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace talex::test {

// `v` as `n` little-endian bytes.
inline std::string LittleEndian(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A 44100 Hz stereo 16-bit PCM WAVE file of a 441 Hz tone, with the "fact"
// chunk that music streamed as it plays needs for its length.
inline std::string ToneWave(double seconds) {
    const auto Le = LittleEndian;
    const uint32_t frames = static_cast<uint32_t>(44100 * seconds);
    std::string data;
    for (uint32_t f = 0; f < frames; ++f) {
        const auto v = static_cast<int16_t>(12000 * std::sin(f * 2 * M_PI / 100));
        data += Le(static_cast<uint16_t>(v), 2) + Le(static_cast<uint16_t>(v), 2);
    }
    const std::string fmt =
        Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(44100 * 4, 4) + Le(4, 2) + Le(16, 2);
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "fact" + Le(4, 4) + Le(frames, 4) +
                             "data" + Le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

}  // namespace talex::test
