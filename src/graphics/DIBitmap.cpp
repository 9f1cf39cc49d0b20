#include "graphics/DIBitmap.h"

#include <cstdio>

namespace talex {

bool CDIBitmap::Create(int width, int height, int frames, bool opaque) {
    Free();
    if (width <= 0 || height <= 0 || frames <= 0 || frames > kMaxFrames) return false;
    if (static_cast<int64_t>(width) * height > (1 << 26)) return false;
    width_ = width;
    height_ = height;
    frames_.assign(frames, std::vector<uint32_t>(static_cast<size_t>(width) * height,
                                                 opaque ? 0xFF000000u : 0u));
    if (opaque) useAlpha_ = 1;
    return true;
}

void CDIBitmap::Free() {
    frames_.clear();
    width_ = height_ = 0;
    useAlpha_ = 0;
}

uint32_t* CDIBitmap::Pixels(int frame) {
    if (frame < 0 || frame >= static_cast<int>(frames_.size())) return nullptr;
    return frames_[frame].data();
}

const uint32_t* CDIBitmap::Pixels(int frame) const {
    if (frame < 0 || frame >= static_cast<int>(frames_.size())) return nullptr;
    return frames_[frame].data();
}

void CDIBitmap::Clear(uint32_t value) {
    if (IsValid()) std::fill(frames_[0].begin(), frames_[0].end(), value);
}

bool CDIBitmap::SaveBmp(const std::string& fileName, int frame, int sizeType,
                        bool alphaAsGrey) const {
    const uint32_t* px = Pixels(frame);
    if (!px || sizeType != 0) return false;
    const int stride = (width_ * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(stride) * height_;
    std::vector<uint8_t> out(54 + imageSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width_));
    put32(22, static_cast<uint32_t>(height_));
    out[26] = 1;
    out[28] = 24;
    put32(34, imageSize);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = px + static_cast<size_t>(height_ - 1 - y) * width_;
        uint8_t* dst = out.data() + 54 + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width_; ++x) {
            uint32_t p = row[x];
            if (alphaAsGrey) {
                uint8_t a = static_cast<uint8_t>(p >> 24);
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = a;
            } else {
                dst[3 * x] = static_cast<uint8_t>(p);
                dst[3 * x + 1] = static_cast<uint8_t>(p >> 8);
                dst[3 * x + 2] = static_cast<uint8_t>(p >> 16);
            }
        }
    }
    FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) return true;  // write failures are not reported
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return true;
}

}  // namespace talex
