/*
 * Builds file images in memory and writes each one in a single call to WriteBytes: a layered RGB
 * PSD with transparency, and a 16-bit PCM WAVE. The PSD writer calls the pixel function once per
 * channel and pixel for every frame, then four more times per pixel for the composite from frame
 * 0, so the function must return the same value each time it is called.
 */
#include "DemoFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace demo {

namespace {
using Bytes = std::vector<uint8_t>;
// Big-endian, as PSD stores numbers; Be32 writes the high half first.
void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
// Little-endian for RIFF: 0x12345678 is written as 78 56 34 12.
void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
}  // namespace

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    // ok is taken before fclose, so the file is closed even after a short write.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

bool WriteLayeredPsd(const std::string& path, int w, int h, int frames, const PixelFn& pixel) {
    Bytes b = {'8', 'B', 'P', 'S'};
    Be16(b, 1);
    b.insert(b.end(), 6, 0);
    Be16(b, 4);
    Be32(b, uint32_t(h));
    Be32(b, uint32_t(w));
    Be16(b, 8);
    Be16(b, 3);
    Be32(b, 0);
    Be32(b, 0);
    Bytes info;
    Be16(info, uint32_t(uint16_t(int16_t(-frames))));
    const size_t plane = size_t(w) * h;
    for (int f = 0; f < frames; ++f) {
        Be32(info, 0);
        Be32(info, 0);
        Be32(info, uint32_t(h));
        Be32(info, uint32_t(w));
        Be16(info, 4);
        // Channel ids 0, 1, 2 and -1 are red, green, blue and transparency; each length is the
        // 2-byte compression field plus one raw plane, so 190 x 40 gives 7602.
        for (int id : {0, 1, 2, -1}) {
            Be16(info, uint32_t(uint16_t(int16_t(id))));
            Be32(info, uint32_t(plane + 2));
        }
        info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        Be32(info, 0);
    }
    for (int f = 0; f < frames; ++f)
        for (int shift : {24, 16, 8, 0}) {
            Be16(info, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) info.push_back(uint8_t(pixel(f, x, y) >> shift));
        }
    if (info.size() & 1) info.push_back(0);
    // The outer length adds 8: the inner length field written here, plus the empty global mask
    // length written after the data.
    Be32(b, uint32_t(info.size() + 8));
    Be32(b, uint32_t(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    Be32(b, 0);
    Be16(b, 0);  // the composite, raw
    for (int shift : {24, 16, 8, 0})
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.push_back(uint8_t(pixel(0, x, y) >> shift));
    return WriteBytes(path, b);
}

void Master(std::vector<int16_t>& pcm, double peak) {
    int top = 0;
    for (int16_t v : pcm) top = std::max(top, std::abs(int(v)));
    // A silent buffer is left unchanged instead of dividing by zero.
    if (top == 0) return;
    const double gain = peak * 32767.0 / top;
    // Example: a loudest sample of 16000 at peak 0.89 gives a gain of about 1.8227, so 16000
    // becomes 29163; the clamp keeps -32768 from appearing.
    for (int16_t& v : pcm) v = static_cast<int16_t>(std::lround(std::clamp(v * gain, -32767.0, 32767.0)));
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate) {
    Bytes f = {'R', 'I', 'F', 'F'};
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    // 36 covers the WAVE tag, the 24-byte fmt chunk and the data chunk header.
    Le32(f, 36 + bytes);
    for (char c : std::string("WAVEfmt ")) f.push_back(uint8_t(c));
    Le32(f, 16);
    Le16(f, 1);
    Le16(f, uint32_t(channels));
    Le32(f, uint32_t(rate));
    // 44100 Hz stereo gives a byte rate of 176400 and a block align of 4.
    Le32(f, uint32_t(rate * channels * 2));
    Le16(f, uint32_t(channels * 2));
    Le16(f, 16);
    for (char c : std::string("data")) f.push_back(uint8_t(c));
    Le32(f, bytes);
    for (int16_t s : pcm) Le16(f, static_cast<uint16_t>(s));
    return WriteBytes(path, f);
}

}  // namespace demo
