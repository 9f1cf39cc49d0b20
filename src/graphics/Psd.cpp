#include "graphics/Psd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/DIBitmap.h"
#include "graphics/PictureSource.h"
#include "platform/Encoding.h"
#include "platform/SystemError.h"

namespace talex {

namespace {

// A cursor over the file image that never reads past its end; a read that
// would is remembered and answers zero.
class Reader {
public:
    Reader(const uint8_t* d, size_t size, size_t pos) : d_(d), size_(size), pos_(pos), ok_(pos <= size) {}
    bool Has(uint64_t n) const { return ok_ && n <= size_ - pos_; }
    uint32_t U16() { return Has(2) ? Take(2) : Fail(); }
    uint32_t U32() { return Has(4) ? Take(4) : Fail(); }
    void Skip(uint64_t n) {
        if (Has(n)) pos_ += size_t(n);
        else Fail();
    }
    size_t Pos() const { return pos_; }
    bool Ok() const { return ok_; }

private:
    uint32_t Take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | d_[pos_++];
        return v;
    }
    uint32_t Fail() {
        ok_ = false;
        return 0;
    }
    const uint8_t* d_;
    size_t size_;
    size_t pos_;
    bool ok_;
};

uint32_t Be16At(const uint8_t* d, size_t at) { return uint32_t(d[at]) << 8 | d[at + 1]; }

enum class RowResult { kOk, kOverrun, kTruncated };

// Copies or repeats into the document row: run column c lands at document
// column origin + c, kept only inside 0..docWidth-1.
inline void Put(uint8_t* row, int step, int64_t origin, int64_t docWidth, int64_t col, int64_t n,
                const uint8_t* literal, uint8_t value) {
    if (!row) return;
    const int64_t x0 = std::max<int64_t>(origin + col, 0);
    const int64_t x1 = std::min<int64_t>(origin + col + n, docWidth);
    if (x1 <= x0) return;
    uint8_t* p = row + x0 * step;
    const int count = int(x1 - x0);
    if (literal) {
        const uint8_t* s = literal + (x0 - origin - col);
        if (step == 4) {
            for (int i = 0; i < count; ++i) p[i * 4] = s[i];
        } else {
            for (int i = 0; i < count; ++i) p[i * step] = s[i];
        }
    } else if (step == 4) {
        for (int i = 0; i < count; ++i) p[i * 4] = value;
    } else {
        for (int i = 0; i < count; ++i) p[i * step] = value;
    }
}

// One PackBits row of `width` bytes: a header h >= 0 copies h + 1 bytes, a
// negative one repeats the next byte 1 - h times (-128 gives 129). A run
// that would end beyond the row is refused before anything of it is written.
// The row ends when it is full: bytes its writer left behind it (some
// programs end every row with a 0x80) are not read, because every row is
// started where the byte-count table puts it.
RowResult PackBitsRow(const uint8_t* d, size_t size, size_t& pos, int64_t width, uint8_t* row,
                      int step, int64_t origin, int64_t docWidth) {
    int64_t col = 0;
    while (col < width) {
        if (pos >= size) return RowResult::kTruncated;
        const int h = static_cast<int8_t>(d[pos++]);
        if (h >= 0) {
            const int64_t n = h + 1;
            if (col + n > width) return RowResult::kOverrun;
            if (uint64_t(n) > size - pos) return RowResult::kTruncated;
            Put(row, step, origin, docWidth, col, n, &d[pos], 0);
            pos += size_t(n);
            col += n;
        } else {
            const int64_t n = 1 - h;
            if (col + n > width) return RowResult::kOverrun;
            if (pos >= size) return RowResult::kTruncated;
            Put(row, step, origin, docWidth, col, n, nullptr, d[pos++]);
            col += n;
        }
    }
    return RowResult::kOk;
}

// The same row unpacked into `width` contiguous bytes (the composite's
// quick path), with the same checks.
RowResult PackBitsBytes(const uint8_t* d, size_t size, size_t pos, int width, uint8_t* out) {
    int col = 0;
    while (col < width) {
        if (pos >= size) return RowResult::kTruncated;
        const int h = static_cast<int8_t>(d[pos++]);
        if (h >= 0) {
            const int n = h + 1;
            if (col + n > width) return RowResult::kOverrun;
            if (size_t(n) > size - pos) return RowResult::kTruncated;
            std::memcpy(out + col, d + pos, size_t(n));
            pos += size_t(n);
            col += n;
        } else {
            const int n = 1 - h;
            if (col + n > width) return RowResult::kOverrun;
            if (pos >= size) return RowResult::kTruncated;
            std::memset(out + col, d[pos++], size_t(n));
            col += n;
        }
    }
    return RowResult::kOk;
}

RowResult RawRow(const uint8_t* d, size_t size, size_t& pos, int64_t width, uint8_t* row, int step,
                 int64_t origin, int64_t docWidth) {
    if (pos > size || uint64_t(width) > size - pos) return RowResult::kTruncated;
    Put(row, step, origin, docWidth, 0, width, &d[pos], 0);
    pos += size_t(width);
    return RowResult::kOk;
}

// The rows of one RLE block, each started where its byte-count table says.
class RowStarts {
public:
    RowStarts(const uint8_t* d, size_t table, size_t rows) : d_(d), table_(table), next_(table + 2 * uint64_t(rows)) {}
    // The start of row i (rows are asked for in order); a start beyond the
    // file image answers false.
    bool Next(size_t i, size_t size, size_t& pos) {
        const uint64_t at = next_;
        next_ += Be16At(d_, table_ + 2 * i);
        if (at > size) return false;
        pos = size_t(at);
        return true;
    }

private:
    const uint8_t* d_;
    size_t table_;
    uint64_t next_;
};

// Red, green and blue rows to four-byte pixels with alpha 255.
void InterleaveRow(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, int w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i ff = _mm_set1_epi8(-1);
    for (; x + 16 <= w; x += 16) {
        const __m128i R = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i bgLo = _mm_unpacklo_epi8(B, G), bgHi = _mm_unpackhi_epi8(B, G);
        const __m128i raLo = _mm_unpacklo_epi8(R, ff), raHi = _mm_unpackhi_epi8(R, ff);
        __m128i* o = reinterpret_cast<__m128i*>(out + size_t(x) * 4);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, raLo));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
    }
#endif
    for (; x < w; ++x) {
        uint8_t* p = out + size_t(x) * 4;
        p[0] = b[x];
        p[1] = g[x];
        p[2] = r[x];
        p[3] = 255;
    }
}

int32_t S32(uint32_t v) { return static_cast<int32_t>(v); }

// One layer record as the reader uses it.
struct LayerRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int channels = 0;
    size_t channelEntries = 0;  // position of the first channel entry
    uint64_t length = 0;        // 34 + 6n + extra
};

bool ParseRecord(const uint8_t* d, size_t size, size_t pos, LayerRecord& rec) {
    Reader r(d, size, pos);
    rec.top = S32(r.U32());
    rec.left = S32(r.U32());
    rec.bottom = S32(r.U32());
    rec.right = S32(r.U32());
    rec.channels = int(r.U16());
    rec.channelEntries = r.Pos();
    r.Skip(6ull * rec.channels + 12);  // entries, blend signature and key, opacity..filler
    const uint32_t extra = r.U32();
    rec.length = 34ull + 6ull * rec.channels + extra;
    return r.Ok() && rec.length <= size - pos;
}

int ChannelId(const uint8_t* d, const LayerRecord& rec, int c) {
    return static_cast<int16_t>(Be16At(d, rec.channelEntries + size_t(c) * 6));
}

// Red, green and blue without transparency: an opaque layer as several
// programs write it, not a wrong channel count.
bool OpaqueColourLayer(const uint8_t* d, const LayerRecord& rec) {
    if (rec.channels != 3) return false;
    for (int c = 0; c < 3; ++c)
        if (ChannelId(d, rec, c) < 0) return false;
    return true;
}

}  // namespace

struct CPSD::Layer {
    LayerRecord rec;
    uint64_t channelData = 0;  // position of the channel's compression field
};

void CPSD::Error(int line, const char* utf8Message) const {
    ShowSystemError("SCRIPT", line, Sj(utf8Message), name_);
}

bool CPSD::Open(const std::string& fileName) {
    Close();
    name_ = fileName;
    std::vector<uint8_t> bytes;
    switch (ReadPictureBytes(fileName, true, bytes)) {
    case PictureRead::kOk: break;
    case PictureRead::kNotFound: Error(284, "ファイルが開けない"); return false;
    case PictureRead::kBadSize: Error(291, "データサイズがおかしい"); return false;
    case PictureRead::kNoMemory: Error(312, "メモリが足りない"); return false;
    case PictureRead::kShortRead:
    case PictureRead::kBadPacking: Error(319, "ファイルが正常に読み込めない"); return false;
    }
    return OpenBytes(std::move(bytes), fileName);
}

void CPSD::Close() {
    std::vector<uint8_t>().swap(owned_);
    data_ = nullptr;
    size_ = 0;
    width_ = height_ = frameCount_ = channels_ = 0;
    hasAlpha_ = 0;
}

bool CPSD::ParseHeader(PsdImageInfo& info) const {
    info = PsdImageInfo();
    const uint8_t* d = data_;
    if (size_ < 26 || std::memcmp(d, "8BPS", 4) != 0) return false;
    Reader r(d, size_, 4);
    if (r.U16() != 1) return false;
    for (int i = 6; i < 12; ++i)
        if (d[i] != 0) return false;
    r.Skip(6);
    info.channels = int(r.U16());
    info.height = S32(r.U32());
    info.width = S32(r.U32());
    info.depth = int(r.U16());
    info.colorMode = int(r.U16());
    // Colour mode data and image resources are skipped by their lengths.
    r.Skip(r.U32());
    r.Skip(r.U32());
    if (!r.Ok()) return false;
    info.layerSection = r.Pos();
    const uint32_t layerLength = r.U32();
    if (!r.Ok()) return false;
    const uint64_t imageData = uint64_t(r.Pos()) + layerLength;
    info.imageData = size_t(std::min<uint64_t>(imageData, size_ + uint64_t(1)));
    if (layerLength != 0) {
        info.layerInfo = r.Pos();
        r.U32();  // the layer info's own length is not used to navigate
        const int16_t stored = static_cast<int16_t>(r.U16());
        if (!r.Ok()) return false;
        info.layerCount = stored < 0 ? -int(stored) : stored;
        info.mergedAlpha = stored < 0 ? 1 : 0;
    }
    return true;
}

// Every document carries its composite image behind the layers. Its size
// is what the frames are made from, so before any frame memory is asked
// for, the bytes present must be able to fill it: raw planes their whole
// size, RLE its row table and at least two bytes per 129 pixels of a row
// (the longest run).
bool CPSD::EnoughForComposite(const PsdImageInfo& info) const {
    if (info.width <= 0 || info.height <= 0) return true;  // refused when the frames are made
    if (info.imageData >= size_ || size_ - info.imageData < 2) return false;
    const uint64_t available = size_ - info.imageData - 2;
    const uint64_t w = uint64_t(info.width), h = uint64_t(info.height);
    const uint64_t need = Be16At(data_, info.imageData) == 0
                              ? 3 * w * h
                              : uint64_t(info.channels) * h * 2 + 3 * h * 2 * ((w + 128) / 129);
    return need <= available;
}

bool CPSD::OpenBytes(std::vector<uint8_t> bytes, const std::string& fileName) {
    Close();
    owned_ = std::move(bytes);
    data_ = owned_.data();
    size_ = owned_.size();
    return Validate(fileName);
}

bool CPSD::OpenView(const uint8_t* data, size_t size, const std::string& fileName) {
    Close();
    data_ = data;
    size_ = data ? size : 0;
    return Validate(fileName);
}

bool CPSD::Validate(const std::string& fileName) {
    name_ = fileName;
    if (size_ == 0) {
        Error(291, "データサイズがおかしい");
        Close();
        return false;
    }
    // The fixed header first, so that the mode and depth messages come
    // before anything about the sections behind them.
    PsdImageInfo info;
    bool parsed = ParseHeader(info);
    // Signature, version and reserved bytes decide whether there is a header
    // at all; the sections behind it are only looked at after mode and depth.
    bool fixedHeader = size_ >= 26 && std::memcmp(data_, "8BPS", 4) == 0 && data_[4] == 0 &&
                       data_[5] == 1;
    for (int i = 6; i < 12 && fixedHeader; ++i) fixedHeader = data_[i] == 0;
    if (!parsed && !fixedHeader) {
        Error(327, "イメージ情報が取得できない");
        Close();
        return false;
    }
    if (info.colorMode != 3) {
        Error(334, "現在サポートしていないカラーモ－ド");
        Close();
        return false;
    }
    if (info.depth != 8) {
        Error(341, "現在サポートしていない色深度");
        Close();
        return false;
    }
    if (!parsed) {
        Error(327, "イメージ情報が取得できない");
        Close();
        return false;
    }
    int frames = 0;
    if (info.channels == 3 && !info.mergedAlpha) {
        hasAlpha_ = 0;
        frames = std::max(info.layerCount, 1);
    } else if (info.channels == 4 && info.mergedAlpha && info.layerCount >= 1) {
        hasAlpha_ = 1;
        frames = info.layerCount;
    } else {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%d", info.channels);
        std::string text = "\n" + fileName + Sj("\nチャネル数 ") + detail;
        std::snprintf(detail, sizeof detail, "%d", info.layerCount);
        text += Sj("\nレイヤ数 ") + detail + Sj("\nαチャネル ") + (info.mergedAlpha ? "true" : "false");
        ShowSystemError("SCRIPT", 368, Sj("現在サポートしていないチャネルの数"), text);
        Close();
        return false;
    }
    if (!EnoughForComposite(info)) {
        Error(291, "データサイズがおかしい");
        Close();
        return false;
    }
    width_ = info.width;
    height_ = info.height;
    channels_ = info.channels;
    // A bitmap holds 200 frames; further layers are not read.
    frameCount_ = std::min(frames, kMaxFrames);
    return true;
}

bool CPSD::CheckDocument(int badPointerLine, int noInfoLine, int badHeaderLine, uint8_t* dest,
                         PsdImageInfo& info) {
    if (!dest) {
        Error(badPointerLine, "書き込み先のポインタが不正");
        return false;
    }
    if (size_ < 4 || std::memcmp(data_, "8BPS", 4) != 0) {
        Error(badHeaderLine, "ファイルヘッダが不正");
        return false;
    }
    if (!ParseHeader(info)) {
        Error(noInfoLine, "イメージ情報が取得できない");
        return false;
    }
    return true;
}

// The composite row by row: the red, green and blue rows of one image row
// are unpacked next to each other and written as whole pixels in one pass.
// Answers false, having reported nothing, when any row cannot be read; the
// plane-by-plane reading then decides what is kept and what is reported.
bool CPSD::DecodeCompositeRows(uint8_t* dest, int pitch, bool rle, size_t rows) const {
    const size_t w = size_t(width_), h = size_t(height_);
    std::vector<uint8_t> buffer;
    const uint8_t* plane[3];
    size_t next[3] = {};
    uint64_t rleNext[3] = {};
    if (rle) {
        buffer.resize(3 * w);
        // Each plane's first row comes after all rows of the planes before.
        uint64_t at = rows + 2 * uint64_t(channels_) * h;
        for (int p = 0; p < 3; ++p) {
            rleNext[p] = at;
            for (size_t y = 0; y < h; ++y) at += Be16At(data_, rows + 2 * (p * h + y));
        }
    } else {
        for (int p = 0; p < 3; ++p) next[p] = rows + p * w * h;
        if (next[2] > size_ || w * h > size_ - next[2]) return false;
    }
    for (size_t y = 0; y < h; ++y) {
        for (int p = 0; p < 3; ++p) {
            if (rle) {
                const uint64_t start = rleNext[p];
                rleNext[p] += Be16At(data_, rows + 2 * (p * h + y));
                if (start > size_) return false;
                uint8_t* out = buffer.data() + p * w;
                if (PackBitsBytes(data_, size_, size_t(start), int(w), out) != RowResult::kOk)
                    return false;
                plane[p] = out;
            } else {
                plane[p] = data_ + next[p] + y * w;
            }
        }
        InterleaveRow(plane[0], plane[1], plane[2], dest + y * size_t(pitch), int(w));
    }
    return true;
}

bool CPSD::ReadComposite(uint8_t* dest, int pitch) {
    PsdImageInfo info;
    // Frames for a composite are not cleared when they are made: whatever
    // is not decoded is cleared here.
    auto clearRows = [&] {
        for (int y = 0; y < height_; ++y) std::memset(dest + size_t(y) * pitch, 0, size_t(width_) * 4);
    };
    if (!CheckDocument(705, 713, 727, dest, info)) {
        if (dest) clearRows();
        return false;
    }
    if (info.layerSection == 0 || info.layerSection >= size_) {
        clearRows();
        Error(739, "レイヤストラクチャーのポインタが不正");
        return false;
    }
    Reader r(data_, size_, info.imageData);
    const uint32_t compression = r.U16();
    if (!r.Ok()) {
        clearRows();
        Error(753, "チャネルのポインタが不正");
        return false;
    }
    if (compression > 1) {
        ShowSystemError("SCRIPT", 184, Sj("不明な圧縮タイプ"), std::to_string(compression));
    }
    const bool rle = compression != 0;
    const size_t table = r.Pos();
    if (rle) r.Skip(uint64_t(info.channels) * uint64_t(std::max(height_, 0)) * 2);
    if (!r.Ok()) {
        clearRows();
        Error(753, "チャネルのポインタが不正");
        return false;
    }
    if (width_ > 0 && height_ > 0 && DecodeCompositeRows(dest, pitch, rle, table)) return true;

    // Plane by plane, as the document stores them: what was read before a
    // failure stays, the rest is cleared.
    clearRows();
    size_t pos = r.Pos();
    RowStarts starts(data_, table, size_t(info.channels) * size_t(std::max(height_, 0)));
    static const int kPlaneOffset[3] = {2, 1, 0};  // red, green, blue
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = dest + size_t(y) * pitch + kPlaneOffset[plane];
            RowResult res;
            if (rle) {
                res = starts.Next(size_t(plane) * height_ + y, size_, pos)
                          ? PackBitsRow(data_, size_, pos, width_, row, 4, 0, width_)
                          : RowResult::kTruncated;
            } else {
                res = RawRow(data_, size_, pos, width_, row, 4, 0, width_);
            }
            if (res == RowResult::kOverrun) {
                Error(783, "RLE データがオーバーランしました");
                return false;
            }
            if (res == RowResult::kTruncated) {
                Error(753, "チャネルのポインタが不正");
                return false;
            }
        }
    }
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = dest + size_t(y) * pitch;
        for (int x = 0; x < width_; ++x) row[size_t(x) * 4 + 3] = 255;
    }
    return true;
}

int CPSD::FindChannel(const PsdImageInfo& info, int layer, int channelId, Layer& found) const {
    if (info.layerInfo == 0 || info.layerCount < 1 || layer < 0 || layer >= info.layerCount)
        return 864;
    // Walk every record: the channel data starts after the last one, and a
    // channel's block is found by summing the lengths of all earlier blocks.
    size_t pos = info.layerInfo + 6;
    uint64_t before = 0;  // bytes of channel data before the wanted channel
    bool have = false;
    for (int i = 0; i < info.layerCount; ++i) {
        LayerRecord cur;
        if (!ParseRecord(data_, size_, pos, cur)) return 864;
        if (i == layer) found.rec = cur;  // kept also when the channel is missing
        for (int c = 0; c < cur.channels && !have; ++c) {
            const size_t e = cur.channelEntries + size_t(c) * 6;
            if (i == layer && ChannelId(data_, cur, c) == channelId) {
                have = true;
                break;
            }
            before += uint32_t(data_[e + 2]) << 24 | data_[e + 3] << 16 | data_[e + 4] << 8 | data_[e + 5];
        }
        pos += size_t(cur.length);
    }
    if (!have) return 915;
    found.channelData = pos + before;
    return 0;
}

bool CPSD::ReadLayerChannel(uint8_t* dest, int layer, int channelId, int pixelStep, int byteOffset,
                            int pitch) {
    PsdImageInfo info;
    if (!CheckDocument(845, 853, 889, dest, info)) return false;
    if (info.layerInfo == 0 || info.layerCount < 1) {
        Error(864, "レイヤ情報が取得できない");
        return false;
    }
    LayerRecord first;
    if (!ParseRecord(data_, size_, info.layerInfo + 6, first)) {
        Error(864, "レイヤ情報が取得できない");
        return false;
    }
    if (first.channels != 4 && !OpaqueColourLayer(data_, first)) Error(870, "チャネルの数が不正");
    Layer found;
    switch (FindChannel(info, layer, channelId, found)) {
    case 0: break;
    case 915: Error(915, "チャネルのポインタが不正"); return false;
    default: Error(864, "レイヤ情報が取得できない"); return false;
    }
    const LayerRecord& target = found.rec;
    Reader r(data_, size_, size_t(std::min<uint64_t>(found.channelData, size_ + uint64_t(1))));
    const uint32_t compression = r.U16();
    const int64_t left = target.left, top = target.top;
    const int64_t lw = int64_t(target.right) - left, lh = int64_t(target.bottom) - top;
    const bool rle = compression != 0;
    const size_t table = r.Pos();
    if (rle && lh > 0) r.Skip(uint64_t(lh) * 2);
    if (!r.Ok()) {
        Error(915, "チャネルのポインタが不正");
        return false;
    }
    if (lw <= 0 || lh <= 0) return true;
    size_t at = r.Pos();
    RowStarts starts(data_, table, size_t(lh));
    for (int64_t y = top; y < top + lh; ++y) {
        uint8_t* row = (y >= 0 && y < height_) ? dest + size_t(y) * pitch + byteOffset : nullptr;
        RowResult res;
        if (rle) {
            res = starts.Next(size_t(y - top), size_, at)
                      ? PackBitsRow(data_, size_, at, lw, row, pixelStep, left, width_)
                      : RowResult::kTruncated;
        } else {
            res = RawRow(data_, size_, at, lw, row, pixelStep, left, width_);
        }
        if (res == RowResult::kOverrun) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " %d", layer);
            std::string msg = Sj("RLE データがオーバーランしました\n") + name_ + Sj("\nレイヤ") + buf;
            std::snprintf(buf, sizeof buf, " %d", channelId);
            msg += Sj(" チャネル") + buf;
            ShowSystemError("SCRIPT", 954, msg, "");
            return false;
        }
        if (res == RowResult::kTruncated) {
            Error(915, "チャネルのポインタが不正");
            return false;
        }
    }
    return true;
}

bool CPSD::ReadFrame(uint8_t* dest, int frame, int pitch, bool* alphaRead) {
    if (alphaRead) *alphaRead = false;
    if (!hasAlpha_) return ReadComposite(dest, pitch);
    static const int kChannel[3] = {0, 1, 2};
    static const int kOffset[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        if (!ReadLayerChannel(dest, frame, kChannel[i], 4, kOffset[i], pitch)) return false;
    }
    // A layer without a transparency channel is opaque over its rectangle.
    PsdImageInfo info;
    Layer found;
    if (dest && ParseHeader(info) && FindChannel(info, frame, -1, found) == 915) {
        const int64_t x0 = std::max<int64_t>(found.rec.left, 0);
        const int64_t x1 = std::min<int64_t>(found.rec.right, width_);
        const int64_t y0 = std::max<int64_t>(found.rec.top, 0);
        const int64_t y1 = std::min<int64_t>(found.rec.bottom, height_);
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x) dest[size_t(y) * pitch + size_t(x) * 4 + 3] = 255;
        return true;
    }
    if (!ReadLayerChannel(dest, frame, -1, 4, 3, pitch)) return false;
    if (alphaRead) *alphaRead = true;
    return true;
}

}  // namespace talex
