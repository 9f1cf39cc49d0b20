// The file writers every generator of the demo's art and sounds shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace demo {

// A pixel as red, green, blue, alpha bytes from the top.
inline uint32_t Rgba(int r, int g, int b, int a) {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}
using PixelFn = std::function<uint32_t(int frame, int x, int y)>;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A layered PSD, one full-size layer a frame with transparency, raw channels,
// and frame 0 as the composite.
bool WriteLayeredPsd(const std::string& path, int w, int h, int frames, const PixelFn& pixel);
// Scales samples so that the loudest stands at `peak` (a fraction of full
// scale): the demo's sounds are mastered near full scale and the game's
// settings set how loud each kind plays.
void Master(std::vector<int16_t>& pcm, double peak = 0.89);
// 16-bit PCM WAVE, samples interleaved.
bool WriteWave(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate);

}  // namespace demo
