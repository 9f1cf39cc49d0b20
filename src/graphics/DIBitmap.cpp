/*
 * Holds a picture of one or more 32-bit frames, each allocated separately, and fills it from PSD
 * or BMP data. Each loader makes the frames at the picture's size, decodes into them, then sets
 * alpha use, bounds and frame count. All PSD sources (a file, a vector, or bytes the caller owns)
 * meet in DecodeFrames. All BMP sources meet in DecodeBmp, which reads only 24-bit and 8-bit
 * (plain or RLE8) files. Asking for writable pixels bumps a process-wide counter that tells the
 * screen something drawn changed. EncodeBmp and SaveBmp go the other way and write one frame, or a
 * thumbnail of it, as a 24-bit BMP.
 */
#include "graphics/DIBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/File.h"
#include "graphics/PictureSource.h"
#include "graphics/Psd.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/SystemError.h"

namespace talex {

bool CDIBitmap::Create(int width, int height, int frames, bool opaque) {
    return Allocate(width, height, frames, opaque, true);
}

bool CDIBitmap::CreateUncleared(int width, int height, int frames) {
    return Allocate(width, height, frames, false, false);
}

// Every failure is reported through ShowSystemError and answers false. The size test runs in 64
// bits: 800x600 with 3 frames needs 800*600*4*3 = 5,760,000 bytes, far below kMaxImageBytes. Free
// runs first, so a refused size leaves the bitmap empty.
bool CDIBitmap::Allocate(int width, int height, int frames, bool opaque, bool clear) {
    Free();
    // A side of zero or less makes framePixels 0, which the test below refuses.
    const uint64_t framePixels = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
    if (framePixels == 0 || frames <= 0 || frames > kMaxFrames ||
        framePixels * 4 * uint64_t(frames) > kMaxImageBytes) {
        ShowSystemError("SCRIPT", 155, Sj("ビットマップが作成できません"), "");
        return false;
    }
    width_ = width;
    height_ = height;
    for (int i = 0; i < frames; ++i) {
        // Fresh zeroed memory from the system costs no clearing pass.
        frames_[i].reset(static_cast<uint32_t*>(clear ? std::calloc(framePixels, 4)
                                                      : std::malloc(framePixels * 4)));
        if (!frames_[i]) {
            // The frames made so far stay.
            ShowSystemError("SCRIPT", 155, Sj("ビットマップが作成できません"), "");
            return false;
        }
        // Opaque frames start as black with alpha 255.
        if (opaque) std::fill(frames_[i].get(), frames_[i].get() + framePixels, 0xFF000000u);
        bounds_[i] = FrameBounds{0, 0, width, height};
        // The count grows after each frame that succeeds, so Free releases exactly the frames
        // made, even when a later allocation fails.
        frameCountAllocated_ = i + 1;
    }
    // frameCount_ is not touched here; loaders set it themselves.
    if (opaque) useAlpha_ = 1;
    return true;
}

// Width, height and bounds are kept, but the accessors hide them while IsValid is false.
void CDIBitmap::Free() {
    for (int i = 0; i < frameCountAllocated_; ++i) frames_[i].reset();
    frameCountAllocated_ = 0;
    useAlpha_ = 0;
}

namespace {
// Starts at 1 and only grows. A reader that remembers a value and later sees a different one knows
// something drawn changed.
uint64_t g_sceneGeneration = 1;
}  // namespace

void NoteSceneChange() { ++g_sceneGeneration; }
uint64_t SceneGeneration() { return g_sceneGeneration; }

// A valid request counts a change before the pointer is handed out, even if the caller only reads
// through it. Indices outside the allocated frames give null and count nothing.
uint32_t* CDIBitmap::Pixels(int frame) {
    if (frame < 0 || frame >= frameCountAllocated_) return nullptr;
    NoteSceneChange();
    return frames_[frame].get();
}

const uint32_t* CDIBitmap::Pixels(int frame) const {
    if (frame < 0 || frame >= frameCountAllocated_) return nullptr;
    return frames_[frame].get();
}

// Bounds exist for every slot up to kMaxFrames, allocated or not; an index out of that range gives
// all zeros.
FrameBounds CDIBitmap::Bounds(int frame) const {
    if (frame < 0 || frame >= kMaxFrames) return FrameBounds{};
    return bounds_[frame];
}

void CDIBitmap::SetBounds(int frame, const FrameBounds& b) {
    if (frame >= 0 && frame < kMaxFrames) bounds_[frame] = b;
}

// Fills frame 0 only and writes frames_ directly, so unlike Pixels it does not count a scene
// change.
void CDIBitmap::Clear(uint32_t value) {
    if (IsValid()) std::fill(frames_[0].get(), frames_[0].get() + size_t(width_) * height_, value);
}

// Uses the writing form of Pixels, so computing bounds counts as a scene change. Example: in a
// 20-pixel row whose only visible pixel is 13, the block loop passes 0..7 and stops at 8..15, and
// the single steps find 13. From the right, 20-8 is below 13, so no block step runs, and the
// single scan from 19 down meets 13.
void CDIBitmap::ComputeBounds(int frame) {
    const uint32_t* px = Pixels(frame);
    if (!px) return;
    int left = width_, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = px + size_t(y) * width_;
        int first = -1, last = -1;
        // Layers are mostly clear: test eight alpha bytes at a time.
        int x = 0;
        for (; x + 8 <= width_; x += 8) {
            // OR-ing eight pixels gives a non-zero top byte exactly when one of them has non-zero
            // alpha, so the single scan that follows finds the pixel inside the stopping block.
            uint32_t any = 0;
            for (int k = 0; k < 8; ++k) any |= row[x + k];
            if (any >> 24) break;
        }
        for (; x < width_; ++x) {
            if (row[x] >> 24) {
                first = x;
                break;
            }
        }
        if (first < 0) continue;
        int r = width_;
        // The right scan never passes first, and last is always found, since the pixel at first
        // qualifies itself.
        for (; r - 8 >= first; r -= 8) {
            uint32_t any = 0;
            for (int k = 1; k <= 8; ++k) any |= row[r - k];
            if (any >> 24) break;
        }
        for (int x = r - 1; x >= first; --x) {
            if (row[x] >> 24) {
                last = x;
                break;
            }
        }
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // A fully transparent frame gets whole-frame bounds rather than an empty rectangle.
    if (top < 0)
        bounds_[frame] = FrameBounds{0, 0, width_, height_};
    else
        bounds_[frame] = FrameBounds{left, top, right - left + 1, bottom - top + 1};
}

// Only the last four characters decide; a name shorter than four goes to the PSD reader.
bool CDIBitmap::Load(const std::string& fileName) {
    if (fileName.size() >= 4 && EqualsNoCase(fileName.substr(fileName.size() - 4), ".bmp"))
        return LoadBmp(fileName);
    return LoadPsd(fileName);
}

namespace {

// The shared tail of the three PSD loaders.
bool DecodeFrames(CDIBitmap& bmp, CPSD& psd) {
    // The composite reader writes or clears every pixel itself; layers
    // leave what they do not cover transparent.
    const bool made = psd.HasAlpha() ? bmp.Create(psd.Width(), psd.Height(), psd.FrameCount(), false)
                                     : bmp.CreateUncleared(psd.Width(), psd.Height(), psd.FrameCount());
    if (!made) return false;
    // Pitch in bytes for rows without padding, e.g. 3200 for a frame 800 pixels wide.
    const int pitch = psd.Width() * 4;
    for (int i = 0; i < psd.FrameCount(); ++i) {
        // Read errors have been shown; the frame keeps what was decoded.
        psd.ReadFrame(reinterpret_cast<uint8_t*>(bmp.Pixels(i)), i, pitch, nullptr);
    }
    // Every PSD-loaded bitmap is marked to use alpha, whatever the document holds.
    bmp.SetUseAlpha(1);
    // Bounds are found only after all frames are decoded; each call also counts a scene change.
    for (int i = 0; i < psd.FrameCount(); ++i) bmp.ComputeBounds(i);
    // Set last, because Create left the frame count as it was.
    bmp.SetFrameCount(psd.FrameCount());
    return true;
}

}  // namespace

bool CDIBitmap::LoadPsd(const std::string& fileName) {
    CPSD psd;
    if (!psd.Open(fileName)) return false;
    return DecodeFrames(*this, psd);
}

// UnpackPicture leaves bytes that start with 8BPS alone and otherwise replaces the vector's
// contents with the expanded LZSS stream. Memory shortage and other unpacking failures get
// separate reports.
bool CDIBitmap::LoadPsdFromMemory(std::vector<uint8_t> bytes, const std::string& fileName) {
    CPSD psd;
    // Empty bytes are an empty loose file, reported by the document checks.
    PictureRead r = bytes.empty() ? PictureRead::kOk : UnpackPicture(bytes, true);
    if (r != PictureRead::kOk) {
        ShowSystemError("SCRIPT", r == PictureRead::kNoMemory ? 312 : 319,
                        Sj(r == PictureRead::kNoMemory ? "メモリが足りない"
                                                       : "ファイルが正常に読み込めない"),
                        fileName);
        return false;
    }
    if (!psd.OpenBytes(std::move(bytes), fileName)) return false;
    return DecodeFrames(*this, psd);
}

bool CDIBitmap::LoadPsdFromMemory(const uint8_t* data, size_t size, const std::string& fileName) {
    // Anything other than an unpacked PSD goes through the unpacking overload as a copy; this
    // includes null data, which gives an empty vector, and data under four bytes.
    if (!data || size < 4 || std::memcmp(data, "8BPS", 4) != 0)
        return LoadPsdFromMemory(std::vector<uint8_t>(data, data + (data ? size : 0)), fileName);
    CPSD psd;
    // An unpacked document is read straight from the caller's bytes, which must stay valid for
    // this call.
    if (!psd.OpenView(data, size, fileName)) return false;
    return DecodeFrames(*this, psd);
}

bool CDIBitmap::LoadBmp(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    // Every kind of read or unpack failure gets the same combined report.
    if (ReadPictureBytes(fileName, false, bytes) != PictureRead::kOk) {
        ShowSystemError("SCRIPT", 329, Sj("メモリが足りない、またはファイルが開けない"), fileName);
        return false;
    }
    return DecodeBmp(bytes, fileName);
}

bool CDIBitmap::LoadBmpFromMemory(std::vector<uint8_t> bytes, const std::string& fileName) {
    // Empty bytes fail here, since without a BM signature UnpackPicture needs at least four bytes
    // for the packed size.
    if (UnpackPicture(bytes, false) != PictureRead::kOk) {
        ShowSystemError("SCRIPT", 329, Sj("メモリが足りない、またはファイルが開けない"), fileName);
        return false;
    }
    return DecodeBmp(bytes, fileName);
}

// Reads the 14-byte file header and 40-byte info header at fixed offsets: pixel offset 10, width
// 18, height 22, bit count 28, compression 30. It checks the data can cover the picture, creates
// one frame and decodes into it. readFailure frees whatever was created, so a failed decode leaves
// the bitmap empty.
bool CDIBitmap::DecodeBmp(const std::vector<uint8_t>& d, const std::string& fileName) {
    auto readFailure = [&] {
        Free();
        ShowSystemError("SCRIPT", 329, Sj("メモリが足りない、またはファイルが開けない"), fileName);
        return false;
    };
    auto le16 = [&](size_t at) { return uint32_t(d[at] | d[at + 1] << 8); };
    auto le32 = [&](size_t at) {
        return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
               uint32_t(d[at + 3]) << 24;
    };
    // 54 bytes is both headers together; every field read below lies inside them.
    if (d.size() < 54) return readFailure();
    const size_t offset = le32(10);
    const int width = static_cast<int32_t>(le32(18));
    const int32_t storedHeight = static_cast<int32_t>(le32(22));
    // Rows are taken as stored bottom-up whatever the sign of the height.
    const int height = storedHeight == INT32_MIN ? 0 : std::abs(storedHeight);
    const uint32_t bitCount = le16(28);
    const uint32_t compression = le32(30);

    // Uncompressed rows must all be present before their frame is made (the
    // last row may go without its padding).
    const bool rowsForm = bitCount == 24 || (bitCount == 8 && compression == 0);
    // Example: width 3 at 24 bits gives 9 row bytes and a stride of 12, so two rows need 12 + 9 =
    // 21 bytes after the offset.
    if (rowsForm && width > 0 && height > 0) {
        const uint64_t rowBytes = uint64_t(width) * (bitCount / 8);
        const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
        if (offset > d.size() || (uint64_t(height) - 1) * stride + rowBytes > d.size() - offset)
            return readFailure();
    } else if (bitCount == 8 && width > 0 && height > 0) {
        // Packed rows: a pair of bytes paints at most 255 pixels.
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        const uint64_t available = offset < d.size() ? d.size() - offset : 0;
        if ((pixels + 254) / 255 * 2 > available) return readFailure();
    }
    // A bit count the reader does not decode is refused before its frame
    // is made, so that no size it declares is allocated for nothing.
    if (bitCount != 24 && bitCount != 8) {
        ShowSystemError("SCRIPT", 369, Sj("サポートされない色数"), fileName);
        return false;
    }
    // Not made opaque: each decoded pixel carries alpha 255 itself, and RLE pixels never written
    // stay zero, fully transparent.
    if (!Create(width, height, 1, false)) return false;
    uint32_t* px = Pixels(0);

    // The palette follows the 40-byte info header; entries the file does not
    // hold cannot be used.
    uint32_t palette[256] = {};
    // Entries are counted from the bytes after the headers up to the end of the file: a 1078-byte
    // file gives (1078-54)/4 = 256. A colour index at or above this count makes the decode fail.
    const size_t paletteEntries = std::min<size_t>(256, (d.size() - 54) / 4);
    // Stored entries are blue, green, red, reserved; the reserved byte is replaced by alpha 255.
    for (size_t i = 0; i < paletteEntries; ++i) palette[i] = le32(54 + i * 4) | 0xFF000000u;

    const size_t w = size_t(width), h = size_t(height);
    if (bitCount == 24 || (bitCount == 8 && compression == 0)) {
        const size_t bpp = bitCount / 8;
        const size_t stride = (w * bpp + 3) & ~size_t(3);
        for (size_t y = 0; y < h; ++y) {
            // Stored rows run bottom-up, so output row y comes from stored row h-1-y.
            const uint8_t* s = d.data() + offset + (h - 1 - y) * stride;
            uint32_t* row = px + y * w;
            if (bpp == 3) {
                // The three stored bytes are blue, green, red, the bitmap's own order, plus alpha
                // 255.
                for (size_t x = 0; x < w; ++x, s += 3)
                    row[x] = s[0] | s[1] << 8 | s[2] << 16 | 0xFF000000u;
            } else {
                for (size_t x = 0; x < w; ++x) {
                    if (s[x] >= paletteEntries) return readFailure();
                    row[x] = palette[s[x]];
                }
            }
        }
    } else if (bitCount == 8 && compression == 1) {
        // RLE8: from the bottom row up; runs are cut at the row's end and
        // rows past the top are not written.
        size_t pos = offset;
        size_t x = 0, y = 0;  // y counts rows from the bottom
        // put always advances x, even outside the frame, so a run past the row's end is clipped,
        // not wrapped; only an index beyond the palette fails.
        auto put = [&](uint8_t index) {
            if (index >= paletteEntries) return false;
            if (x < w && y < h) px[(h - 1 - y) * w + x] = palette[index];
            ++x;
            return true;
        };
        bool ended = false;
        while (!ended) {
            // Each code is two bytes; running out before an end-of-picture code is a failure.
            if (pos > d.size() || d.size() - pos < 2) return readFailure();
            const uint8_t count = d[pos], value = d[pos + 1];
            pos += 2;
            if (count > 0) {
                for (int i = 0; i < count; ++i)
                    if (!put(value)) return readFailure();
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                ended = true;
            } else if (value == 2) {
                pos += 2;  // delta: skipped, the position stays
            } else {
                if (d.size() - pos < value) return readFailure();
                for (int i = 0; i < value; ++i)
                    if (!put(d[pos + i])) return readFailure();
                // Absolute runs are padded to an even length: a run of 3 uses 4 bytes.
                pos += value + (value & 1);
            }
        }
    } else if (bitCount != 8) {
        Free();
        ShowSystemError("SCRIPT", 369, Sj("サポートされない色数"), fileName);
        return false;
    }
    // A BMP always gives one frame that does not use alpha.
    frameCount_ = 1;
    useAlpha_ = 0;
    return true;
}

namespace {

// Which source rows and columns a thumbnail keeps.
bool Kept(int sizeType, int i) {
    // For an 800x600 frame, type 1 keeps every second index (400x300). Type 2 keeps even indices
    // not divisible by 10, 4 in 10 (320x240). Type 3 keeps every fourth (200x150). Type 4 keeps
    // multiples of 4 but not of 20, 4 in 20 (160x120). Type 5 also drops 12 mod 20, 3 in 20
    // (120x90).
    switch (sizeType) {
    case 1: return i % 2 == 0;
    case 2: return i % 2 == 0 && i % 10 != 0;
    case 3: return i % 4 == 0;
    case 4: return i % 4 == 0 && i % 20 != 0;
    case 5: return i % 4 == 0 && i % 20 != 0 && i % 20 != 12;
    default: return true;
    }
}

}  // namespace

// Builds a bottom-up 24-bit BMP in out: a zero-filled buffer, then kept pixels copied row by row,
// then the header fields. Fields never written, such as compression, stay zero from the fill.
bool CDIBitmap::EncodeBmp(std::vector<uint8_t>& out, int frame, int sizeType,
                          bool alphaAsGrey) const {
    const uint32_t* px = Pixels(frame);
    if (!px) return false;
    static const int kSize[6][2] = {{0, 0}, {400, 300}, {320, 240}, {200, 150}, {160, 120}, {120, 90}};
    if (sizeType < 0 || sizeType > 5) sizeType = 0;
    const int outW = sizeType ? kSize[sizeType][0] : width_;
    const int outH = sizeType ? kSize[sizeType][1] : height_;
    // Rows are padded to four bytes: width 3 gives 9 bytes padded to 12, width 800 gives 2400 with
    // no padding.
    const size_t stride = (size_t(outW) * 3 + 3) & ~size_t(3);
    const size_t imageSize = stride * outH;
    out.clear();
    // out was cleared first, so an allocation failure leaves the caller an empty vector and false.
    try {
        out.assign(54 + imageSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Kept rows fill the picture from the top; a frame of another size than
    // 800x600 fills what it can of a thumbnail and leaves the rest black.
    int outY = 0;
    for (int y = 0; y < height_ && outY < outH; ++y) {
        if (!Kept(sizeType, y)) continue;
        const uint32_t* row = px + size_t(y) * width_;
        // The first kept row goes into the last stored row, because BMP rows are stored bottom-up.
        uint8_t* dst = out.data() + 54 + size_t(outH - 1 - outY) * stride;
        int outX = 0;
        for (int x = 0; x < width_ && outX < outW; ++x) {
            if (!Kept(sizeType, x)) continue;
            const uint32_t p = row[x];
            if (alphaAsGrey) {
                // The alpha byte goes into blue, green and red alike.
                dst[0] = dst[1] = dst[2] = uint8_t(p >> 24);
            } else {
                dst[0] = uint8_t(p);
                dst[1] = uint8_t(p >> 8);
                dst[2] = uint8_t(p >> 16);
            }
            dst += 3;
            ++outX;
        }
        ++outY;
    }
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(54 + imageSize));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(outW));
    // A positive height marks the rows as stored bottom-up.
    put32(22, uint32_t(outH));
    put16(26, 1);
    put16(28, 24);
    put32(34, uint32_t(imageSize));
    return true;
}

// Answers true whenever encoding succeeded, whether or not the path resolved and the write went
// through.
bool CDIBitmap::SaveBmp(const std::string& fileName, int frame, int sizeType,
                        bool alphaAsGrey) const {
    std::vector<uint8_t> out;
    if (!EncodeBmp(out, frame, sizeType, alphaAsGrey)) return false;
    // A file that cannot be written is skipped without a report; the old
    // one stays whole.
    std::string path = ResolveGamePath(fileName);
    if (!path.empty()) WriteFileAtomic(path, out.data(), out.size());
    return true;
}

}  // namespace talex
