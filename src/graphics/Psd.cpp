#include "graphics/Psd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    Reader(const std::vector<uint8_t>& d, size_t pos) : d_(d), pos_(pos), ok_(pos <= d.size()) {}
    bool Has(uint64_t n) const { return ok_ && n <= d_.size() - pos_; }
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
    const std::vector<uint8_t>& d_;
    size_t pos_;
    bool ok_;
};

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
// The same for a row that lies wholly inside the document, one byte in
// every four (the common case, kept free of clipping).
RowResult PackBitsRowInside(const uint8_t* d, size_t size, size_t& pos, int width, uint8_t* out) {
    int col = 0;
    while (col < width) {
        if (pos >= size) return RowResult::kTruncated;
        const int h = static_cast<int8_t>(d[pos++]);
        if (h >= 0) {
            const int n = h + 1;
            if (col + n > width) return RowResult::kOverrun;
            if (size_t(n) > size - pos) return RowResult::kTruncated;
            const uint8_t* s = d + pos;
            uint8_t* p = out + size_t(col) * 4;
            for (int i = 0; i < n; ++i) p[i * 4] = s[i];
            pos += size_t(n);
            col += n;
        } else {
            const int n = 1 - h;
            if (col + n > width) return RowResult::kOverrun;
            if (pos >= size) return RowResult::kTruncated;
            const uint8_t v = d[pos++];
            uint8_t* p = out + size_t(col) * 4;
            for (int i = 0; i < n; ++i) p[i * 4] = v;
            col += n;
        }
    }
    return RowResult::kOk;
}

RowResult PackBitsRow(const std::vector<uint8_t>& d, size_t& pos, int64_t width, uint8_t* row,
                      int step, int64_t origin, int64_t docWidth) {
    const size_t size = d.size();
    if (row && step == 4 && origin >= 0 && origin + width <= docWidth)
        return PackBitsRowInside(d.data(), size, pos, int(width), row + origin * 4);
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

RowResult RawRow(const std::vector<uint8_t>& d, size_t& pos, int64_t width, uint8_t* row, int step,
                 int64_t origin, int64_t docWidth) {
    if (uint64_t(width) > d.size() - pos) return RowResult::kTruncated;
    Put(row, step, origin, docWidth, 0, width, &d[pos], 0);
    pos += size_t(width);
    return RowResult::kOk;
}

int32_t S32(uint32_t v) { return static_cast<int32_t>(v); }

// One layer record as the reader uses it.
struct LayerRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int channels = 0;
    size_t channelEntries = 0;  // position of the first channel entry
    uint64_t length = 0;        // 34 + 6n + extra
};

bool ParseRecord(const std::vector<uint8_t>& d, size_t pos, LayerRecord& rec) {
    Reader r(d, pos);
    rec.top = S32(r.U32());
    rec.left = S32(r.U32());
    rec.bottom = S32(r.U32());
    rec.right = S32(r.U32());
    rec.channels = int(r.U16());
    rec.channelEntries = r.Pos();
    r.Skip(6ull * rec.channels + 12);  // entries, blend signature and key, opacity..filler
    const uint32_t extra = r.U32();
    rec.length = 34ull + 6ull * rec.channels + extra;
    return r.Ok() && rec.length <= d.size() - pos;
}

}  // namespace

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
    std::vector<uint8_t>().swap(data_);
    width_ = height_ = frameCount_ = channels_ = 0;
    hasAlpha_ = 0;
}

bool CPSD::ParseHeader(PsdImageInfo& info) const {
    info = PsdImageInfo();
    const auto& d = data_;
    if (d.size() < 26 || std::memcmp(d.data(), "8BPS", 4) != 0) return false;
    Reader r(d, 4);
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
    info.imageData = size_t(std::min<uint64_t>(imageData, d.size() + uint64_t(1)));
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

bool CPSD::OpenBytes(std::vector<uint8_t> bytes, const std::string& fileName) {
    Close();
    name_ = fileName;
    data_ = std::move(bytes);
    if (data_.empty()) {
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
    bool fixedHeader = data_.size() >= 26 && std::memcmp(data_.data(), "8BPS", 4) == 0 &&
                       data_[4] == 0 && data_[5] == 1;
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
    if (data_.size() < 4 || std::memcmp(data_.data(), "8BPS", 4) != 0) {
        Error(badHeaderLine, "ファイルヘッダが不正");
        return false;
    }
    if (!ParseHeader(info)) {
        Error(noInfoLine, "イメージ情報が取得できない");
        return false;
    }
    return true;
}

bool CPSD::ReadComposite(uint8_t* dest, int pitch) {
    PsdImageInfo info;
    if (!CheckDocument(705, 713, 727, dest, info)) return false;
    if (info.layerSection == 0 || info.layerSection >= data_.size()) {
        Error(739, "レイヤストラクチャーのポインタが不正");
        return false;
    }
    Reader r(data_, info.imageData);
    const uint32_t compression = r.U16();
    if (!r.Ok()) {
        Error(753, "チャネルのポインタが不正");
        return false;
    }
    if (compression > 1) {
        ShowSystemError("SCRIPT", 184, Sj("不明な圧縮タイプ"), std::to_string(compression));
    }
    const bool rle = compression != 0;
    if (rle) r.Skip(uint64_t(info.channels) * uint64_t(std::max(height_, 0)) * 2);
    if (!r.Ok()) {
        Error(753, "チャネルのポインタが不正");
        return false;
    }
    size_t pos = r.Pos();
    static const int kPlaneOffset[3] = {2, 1, 0};  // red, green, blue
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = dest + size_t(y) * pitch + kPlaneOffset[plane];
            RowResult res = rle ? PackBitsRow(data_, pos, width_, row, 4, 0, width_)
                                : RawRow(data_, pos, width_, row, 4, 0, width_);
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
        uint32_t* row = reinterpret_cast<uint32_t*>(dest + size_t(y) * pitch);
        for (int x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
    }
    return true;
}

bool CPSD::ReadLayerChannel(uint8_t* dest, int layer, int channelId, int pixelStep, int byteOffset,
                            int pitch) {
    PsdImageInfo info;
    if (!CheckDocument(845, 853, 889, dest, info)) return false;
    const auto& d = data_;
    if (info.layerInfo == 0 || info.layerCount < 1) {
        Error(864, "レイヤ情報が取得できない");
        return false;
    }
    const size_t firstRecord = info.layerInfo + 6;
    LayerRecord rec;
    if (!ParseRecord(d, firstRecord, rec)) {
        Error(864, "レイヤ情報が取得できない");
        return false;
    }
    if (rec.channels != 4) Error(870, "チャネルの数が不正");
    if (layer < 0 || layer >= info.layerCount) {
        Error(864, "レイヤ情報が取得できない");
        return false;
    }

    // Walk every record: the channel data starts after the last one, and a
    // channel's block is found by summing the lengths of all earlier blocks.
    size_t pos = firstRecord;
    uint64_t before = 0;  // bytes of channel data before the wanted channel
    bool found = false;
    LayerRecord target;
    for (int i = 0; i < info.layerCount; ++i) {
        LayerRecord cur;
        if (!ParseRecord(d, pos, cur)) {
            Error(864, "レイヤ情報が取得できない");
            return false;
        }
        for (int c = 0; c < cur.channels && !found; ++c) {
            const size_t e = cur.channelEntries + size_t(c) * 6;
            const int id = static_cast<int16_t>(d[e] << 8 | d[e + 1]);
            if (i == layer && id == channelId) {
                found = true;
                target = cur;
                break;
            }
            before += uint32_t(d[e + 2]) << 24 | d[e + 3] << 16 | d[e + 4] << 8 | d[e + 5];
        }
        pos += size_t(cur.length);
    }
    if (!found) {
        Error(915, "チャネルのポインタが不正");
        return false;
    }

    Reader r(d, pos);
    r.Skip(before);
    const uint32_t compression = r.U16();
    const int64_t left = target.left, top = target.top;
    const int64_t lw = int64_t(target.right) - left, lh = int64_t(target.bottom) - top;
    const bool rle = compression != 0;
    if (rle && lh > 0) r.Skip(uint64_t(lh) * 2);
    if (!r.Ok()) {
        Error(915, "チャネルのポインタが不正");
        return false;
    }
    if (lw <= 0 || lh <= 0) return true;
    size_t at = r.Pos();
    for (int64_t y = top; y < top + lh; ++y) {
        uint8_t* row = (y >= 0 && y < height_) ? dest + size_t(y) * pitch + byteOffset : nullptr;
        RowResult res = rle ? PackBitsRow(d, at, lw, row, pixelStep, left, width_)
                            : RawRow(d, at, lw, row, pixelStep, left, width_);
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
    static const int kChannel[4] = {0, 1, 2, -1};
    static const int kOffset[4] = {2, 1, 0, 3};
    for (int i = 0; i < 4; ++i) {
        if (!ReadLayerChannel(dest, frame, kChannel[i], 4, kOffset[i], pitch)) return false;
    }
    if (alphaRead) *alphaRead = true;
    return true;
}

}  // namespace talex
