// A 32-bit image of up to 200 frames of equal size: bytes blue, green, red,
// alpha; rows top to bottom; pitch = width pixels, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace talex {

constexpr int kMaxFrames = 200;
// The most pixel memory one bitmap (all frames) may take, and the largest
// picture file a reader unpacks; larger declarations are refused before
// anything is allocated.
constexpr size_t kMaxImageBytes = size_t(512) << 20;

// Every change to something drawn (a picture's pixels, a sprite's state,
// the screen's settings) is counted here, so that the screen composes again
// only after something changed. Asking a bitmap for its pixels for writing
// counts; code that keeps a pixel pointer and writes through it later calls
// this (or CDIB::Invalidate) itself.
void NoteSceneChange();
uint64_t SceneGeneration();

struct FrameBounds {
    int left = 0, top = 0, width = 0, height = 0;
};

class CDIBitmap {
public:
    CDIBitmap() = default;
    ~CDIBitmap() { Free(); }
    CDIBitmap(const CDIBitmap&) = delete;
    CDIBitmap& operator=(const CDIBitmap&) = delete;

    // Frees what is held and allocates `frames` zero-filled frames with
    // bounds (0, 0, width, height); with `opaque`, every alpha byte is 255
    // and useAlpha is set. The frame count is left as it was.
    bool Create(int width, int height, int frames, bool opaque);
    // The same without clearing the pixels, for a reader that writes every
    // pixel of every frame itself (or clears what it does not).
    bool CreateUncleared(int width, int height, int frames);
    void Free();
    bool IsValid() const { return frameCountAllocated_ > 0; }
    int Width() const { return IsValid() ? width_ : 0; }
    int Height() const { return IsValid() ? height_ : 0; }
    // The frames a loader produced (0 for boxes made with Create).
    int FrameCount() const { return IsValid() ? frameCount_ : 0; }
    void SetFrameCount(int n) { frameCount_ = n; }
    // Frames that have memory (what Create was asked for).
    int AllocatedFrames() const { return frameCountAllocated_; }
    // The frame's top-left pixel, null for a frame that does not exist;
    // valid until Free or the next Create or Load. Asking for writing
    // counts as a change to something drawn.
    uint32_t* Pixels(int frame = 0);
    const uint32_t* Pixels(int frame = 0) const;
    FrameBounds Bounds(int frame) const;
    void SetBounds(int frame, const FrameBounds& b);
    uint8_t UseAlpha() const { return useAlpha_; }
    void SetUseAlpha(uint8_t v) { useAlpha_ = v; }
    // Writes the value into every pixel of frame 0.
    void Clear(uint32_t value);
    // Sets the frame's bounds to the rectangle of its pixels with non-zero
    // alpha (the whole frame when there are none).
    void ComputeBounds(int frame);

    // Loads a picture: names ending in ".bmp" (any case) through the BMP
    // reader, all others through the PSD reader. Reports its own failures.
    bool Load(const std::string& fileName);
    bool LoadPsd(const std::string& fileName);
    bool LoadBmp(const std::string& fileName);
    // The same readers on bytes already in memory (loose-file form: a head
    // scrambled by the archive must be undone by the caller); `fileName`
    // names the picture in messages.
    bool LoadPsdFromMemory(std::vector<uint8_t> bytes, const std::string& fileName);
    // The same on bytes the caller owns; unpacked documents are read in
    // place, without a copy.
    bool LoadPsdFromMemory(const uint8_t* data, size_t size, const std::string& fileName);
    bool LoadBmpFromMemory(std::vector<uint8_t> bytes, const std::string& fileName);

    // Writes a frame as a 24-bit BMP: size type 0 (and unknown types) at the
    // frame's size, 1 to 5 the thumbnails 400x300, 320x240, 200x150,
    // 160x120 and 120x90 of an 800x600 frame; `alphaAsGrey` writes the alpha
    // byte into all three colours. An unwritable file is not an error;
    // answers false when the frame does not exist or memory is short.
    bool SaveBmp(const std::string& fileName, int frame, int sizeType, bool alphaAsGrey) const;
    // The same BMP file's bytes, for a caller that writes them itself.
    bool EncodeBmp(std::vector<uint8_t>& out, int frame, int sizeType, bool alphaAsGrey) const;

private:
    bool Allocate(int width, int height, int frames, bool opaque, bool clear);
    bool DecodeBmp(const std::vector<uint8_t>& data, const std::string& fileName);

    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    int frameCountAllocated_ = 0;
    uint8_t useAlpha_ = 0;
    struct FreeFrame {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, FreeFrame> frames_[kMaxFrames];
    FrameBounds bounds_[kMaxFrames];
};

// The pixels for the screen's own drawing and reading, which change
// nothing the screen composes from: not counted.
inline uint32_t* UncountedPixels(CDIBitmap& bitmap, int frame) {
    return const_cast<uint32_t*>(static_cast<const CDIBitmap&>(bitmap).Pixels(frame));
}

}  // namespace talex
