// A 32-bit image of up to 200 frames of equal size (B G R A, rows top to bottom).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

constexpr int kMaxFrames = 200;

class CDIBitmap {
public:
    CDIBitmap() = default;
    ~CDIBitmap() { Free(); }
    CDIBitmap(const CDIBitmap&) = delete;
    CDIBitmap& operator=(const CDIBitmap&) = delete;

    // Allocates `frames` zero-filled frames; with `opaque`, alpha 255 and useAlpha 1.
    bool Create(int width, int height, int frames, bool opaque);
    void Free();
    bool IsValid() const { return !frames_.empty(); }
    int Width() const { return IsValid() ? width_ : 0; }
    int Height() const { return IsValid() ? height_ : 0; }
    int FrameCount() const { return frameCount_; }
    void SetFrameCount(int n) { frameCount_ = n; }
    // The frame's first (top-left) pixel; valid until Free or the next Create.
    uint32_t* Pixels(int frame = 0);
    const uint32_t* Pixels(int frame = 0) const;
    uint8_t UseAlpha() const { return useAlpha_; }
    void SetUseAlpha(uint8_t v) { useAlpha_ = v; }
    void Clear(uint32_t value);
    // Writes a frame as a BMP file; size type 0 is the full-size 24-bit picture.
    bool SaveBmp(const std::string& fileName, int frame, int sizeType, bool alphaAsGrey) const;

private:
    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    uint8_t useAlpha_ = 0;
    std::vector<std::vector<uint32_t>> frames_;
};

}  // namespace talex
