/*
 * Loads a sound file whole, from an archive or loose. CWave checks its RIFF WAVE chunks, or
 * accepts a bare Ogg stream, and keeps the format and where the data lies. CPcmStream builds on a
 * CWave and gives interleaved signed 16-bit frames, reading 8- or 16-bit PCM directly or decoding
 * Vorbis from memory with libvorbisfile. Every parse or decode failure is reported with its site
 * number, and the object is then closed. PcmWaveBytes writes samples back as a minimal PCM WAVE,
 * and CopyOutRate copies PCM bytes in one of several rate modes.
 */
#include "sound/Wave.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "sound/SoundError.h"

namespace talex {

namespace {

// Reporting sites of this file.
enum Site {
    // Each number identifies the check that failed in the error box.
    kSiteNotRiff = 101,
    kSiteNoFmt = 102,
    kSiteFmtSize = 103,
    kSiteFmtShort = 104,
    kSiteFactSize = 105,
    kSiteNoData = 106,
    kSiteDataShort = 107,
    kSiteFormat = 108,
    kSiteVorbisOpen = 109,
    kSiteVorbisRead = 110,
    kSiteNoMemory = 111,
};

// The Vorbis format tags whose data chunk holds an Ogg stream.
const uint16_t kVorbisTags[] = {0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771};

// The top byte is widened to unsigned before the shift so that bit 31 never shifts into an int's
// sign.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsVorbisTag(uint16_t tag) {
    return std::find(std::begin(kVorbisTags), std::end(kVorbisTags), tag) != std::end(kVorbisTags);
}

// libvorbisfile reads the Ogg stream straight from memory.
struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// Copies at most what is left after pos and returns whole items, as fread does; a size of 0
// returns 0 rather than dividing by it.
size_t MemRead(void* out, size_t size, size_t n, void* source) {
    auto* m = static_cast<MemoryReader*>(source);
    size_t want = size * n;
    size_t left = m->size - m->pos;
    if (want > left) want = left;
    std::memcpy(out, m->data + m->pos, want);
    m->pos += want;
    return size ? want / size : 0;
}

// A target before the start or past the end returns -1, and pos is then left unchanged.
int MemSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemoryReader*>(source);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                                                                : static_cast<int64_t>(m->size);
    int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(m->size)) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->pos); }

}  // namespace

// A missing file returns false with no report; a memory failure and any other load failure are
// each reported under their own site.
bool CWave::Open(const std::string& path) {
    Close();
    std::vector<uint8_t> bytes;
    GameFileStatus status = LoadGameFile(path, ArchiveForPath(path), bytes);
    if (status == GameFileStatus::kNotFound) return false;
    if (status == GameFileStatus::kNoMemory) {
        ReportMmError(kSiteNoMemory, kSoundErrGeneric);
        return false;
    }
    if (status != GameFileStatus::kOk) {
        ReportMmError(kSiteNotRiff, kSoundErrGeneric);
        return false;
    }
    return OpenBytes(std::move(bytes));
}

// Takes ownership of the bytes, and on a failed parse closes again, so no half-parsed format
// remains.
bool CWave::OpenBytes(std::vector<uint8_t> bytes) {
    Close();
    bytes_ = std::move(bytes);
    if (Parse()) return true;
    Close();
    return false;
}

void CWave::Close() {
    bytes_.clear();
    // shrink_to_fit returns the buffer's memory rather than only emptying it.
    bytes_.shrink_to_fit();
    format_ = WaveFormat();
    sampleCount_ = 0;
    dataOffset_ = 0;
    dataSize_ = 0;
    plainOgg_ = false;
}

// Every offset is checked against the real byte count n before it is read, whatever sizes the
// chunks claim.
bool CWave::Parse() {
    const uint8_t* b = bytes_.data();
    size_t n = bytes_.size();
    if (n >= 4 && std::memcmp(b, "OggS", 4) == 0) {
        // A plain Ogg file: its own stream says what it holds.
        plainOgg_ = true;
        format_.tag = kVorbisTags[0];
        dataOffset_ = 0;
        dataSize_ = static_cast<uint32_t>(n);
        return true;
    }
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        ReportMmError(kSiteNotRiff, kSoundErrGeneric);
        return false;
    }
    // The chunks of the RIFF chunk, never beyond the file.
    size_t end = std::min<size_t>(n, 8 + static_cast<size_t>(Le32(b + 4)));
    // Walks the chunk headers from `from`, skipping each chunk's size plus a pad byte when the
    // size is odd. For example, a 7-byte chunk at p puts the next header at p + 16.
    auto find = [&](const char* id, size_t from, size_t& at, uint32_t& size) {
        for (size_t p = from; p + 8 <= end;) {
            uint32_t s = Le32(b + p + 4);
            if (std::memcmp(b + p, id, 4) == 0) {
                at = p + 8;
                size = s;
                return true;
            }
            p += 8 + static_cast<size_t>(s) + (s & 1);
        }
        return false;
    };
    size_t fmtAt = 0;
    uint32_t fmtSize = 0;
    if (!find("fmt ", 12, fmtAt, fmtSize)) {
        ReportMmError(kSiteNoFmt, kMmErrChunkNotFound);
        return false;
    }
    if (fmtSize < 16) {
        ReportMmError(kSiteFmtSize, kSoundErrGeneric);
        return false;
    }
    // The 16-bit extra-size field is read only when the fmt chunk is at least 18 bytes long.
    size_t head = fmtSize >= 18 ? 18 : 16;
    if (fmtAt + head > n) {
        ReportMmError(kSiteFmtShort, kSoundErrGeneric);
        return false;
    }
    const uint8_t* f = b + fmtAt;
    format_.tag = Le16(f);
    format_.channels = Le16(f + 2);
    format_.rate = Le32(f + 4);
    format_.bytesPerSecond = Le32(f + 8);
    format_.blockAlign = Le16(f + 12);
    format_.bits = Le16(f + 14);
    format_.extraSize = head == 18 ? Le16(f + 16) : 0;
    if (fmtAt + head + format_.extraSize > n) {
        ReportMmError(kSiteFmtShort, kSoundErrGeneric);
        return false;
    }
    // The "fact" chunk is looked for after "fmt ".
    size_t afterFmt = fmtAt + fmtSize + (fmtSize & 1);
    size_t factAt = 0;
    uint32_t factSize = 0;
    if (find("fact", afterFmt, factAt, factSize)) {
        if (factSize != 4) {
            ReportMmError(kSiteFactSize, kSoundErrGeneric);
            return false;
        }
        if (factAt + 4 > n) {
            ReportMmError(kSiteFmtShort, kSoundErrGeneric);
            return false;
        }
        sampleCount_ = Le32(b + factAt);
    }
    size_t dataAt = 0;
    uint32_t dataSize = 0;
    // The data chunk is searched from the first chunk again, so it may come before or after fmt.
    if (!find("data", 12, dataAt, dataSize)) {
        ReportMmError(kSiteNoData, kMmErrChunkNotFound);
        return false;
    }
    if (dataAt + dataSize > n) {
        // The data ended before the size its chunk gives.
        ReportMmError(kSiteDataShort, kSoundErrGeneric);
        return false;
    }
    dataOffset_ = dataAt;
    dataSize_ = dataSize;
    return true;
}

// count is in output bytes. Mode 1 keeps every other 16-bit sample, so source bytes 0, 1, 4, 5
// become destination bytes 0 to 3. Modes 2 and 3 copy blocks of 1500 or 3000 bytes and skip an
// equal block of the source each time; in mode 2, destination 1500 to 2999 comes from source 3000
// to 4499. Any other mode copies straight through. In every mode, bytes beyond the source are
// zero-filled.
void CopyOutRate(const uint8_t* source, size_t sourceSize, uint8_t* dest, size_t count,
                 int rateMode) {
    if (rateMode == 1) {
        // Output 16-bit sample k is source sample 2k.
        for (size_t k = 0; 2 * k + 1 < count; ++k) {
            size_t s = 4 * k;
            dest[2 * k] = s < sourceSize ? source[s] : 0;
            dest[2 * k + 1] = s + 1 < sourceSize ? source[s + 1] : 0;
        }
        return;
    }
    if (rateMode == 2 || rateMode == 3) {
        size_t block = rateMode == 2 ? 1500 : 3000;
        size_t in = 0, out = 0;
        while (out < count) {
            size_t len = std::min(block, count - out);
            size_t avail = in < sourceSize ? std::min(len, sourceSize - in) : 0;
            std::memcpy(dest + out, source + in, avail);
            std::memset(dest + out + avail, 0, len - avail);
            out += len & ~static_cast<size_t>(1);
            // A remainder of one byte gives an even length of 0, so the loop stops instead of
            // spinning.
            if ((len & ~static_cast<size_t>(1)) == 0) break;
            in += 2 * block;
        }
        return;
    }
    size_t avail = std::min(count, sourceSize);
    std::memcpy(dest, source, avail);
    std::memset(dest + avail, 0, count - avail);
}

// The reader lives beside the file, whose callbacks point at it. The open flag ensures ov_clear
// runs only after ov_open_callbacks succeeded.
struct CPcmStream::Vorbis {
    MemoryReader reader;
    OggVorbis_File file;
    bool open = false;
    ~Vorbis() {
        if (open) ov_clear(&file);
    }
};

CPcmStream::CPcmStream() = default;
CPcmStream::~CPcmStream() { Close(); }

bool CPcmStream::Open(const std::string& path) {
    Close();
    if (!wave_.Open(path)) return false;
    return Setup();
}

bool CPcmStream::OpenBytes(std::vector<uint8_t> bytes) {
    Close();
    if (!wave_.OpenBytes(std::move(bytes))) return false;
    return Setup();
}

void CPcmStream::Close() {
    vorbis_.reset();
    wave_.Close();
    channels_ = rate_ = 0;
    fullLength_ = pcmFrames_ = pcmPosition_ = 0;
}

// Plain Ogg files and WAVE files with a Vorbis tag decode through libvorbisfile; anything else
// must be 8- or 16-bit PCM. Both paths allow 1 or 2 channels at 1000 to 192000 Hz, and report and
// close otherwise.
bool CPcmStream::Setup() {
    const WaveFormat& f = wave_.Format();
    if (wave_.PlainOgg() || IsVorbisTag(f.tag)) {
        vorbis_ = std::make_unique<Vorbis>();
        vorbis_->reader = MemoryReader{wave_.Data(), wave_.DataSize(), 0};
        // The close callback is null because the bytes belong to wave_, which frees them itself.
        ov_callbacks cb = {MemRead, MemSeek, nullptr, MemTell};
        // Only an Ogg stream is accepted inside the WAVE container.
        if (wave_.DataSize() < 4 || std::memcmp(wave_.Data(), "OggS", 4) != 0 ||
            ov_open_callbacks(&vorbis_->reader, &vorbis_->file, nullptr, 0, cb) != 0) {
            vorbis_.reset();
            ReportMmError(kSiteVorbisOpen, kMmErrNotPossible);
            Close();
            return false;
        }
        vorbis_->open = true;
        vorbis_info* vi = ov_info(&vorbis_->file, -1);
        if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate < 1000 || vi->rate > 192000) {
            ReportMmError(kSiteFormat, kMmErrNotPossible);
            Close();
            return false;
        }
        channels_ = vi->channels;
        rate_ = static_cast<int>(vi->rate);
        bits_ = 16;
        // fullLength_ is the byte length of the 16-bit output. It comes from the stream's own
        // total for plain Ogg and from the fact count inside WAVE, for example 44100 stereo frames
        // give 176400.
        if (wave_.PlainOgg()) {
            ogg_int64_t total = ov_pcm_total(&vorbis_->file, -1);
            fullLength_ = total > 0 ? static_cast<uint64_t>(total) * channels_ * 2 : 0;
        } else {
            fullLength_ = static_cast<uint64_t>(wave_.SampleCount()) * channels_ * 2;
        }
        return true;
    }
    if (f.tag != kWaveFormatPcm || (f.bits != 8 && f.bits != 16) || f.channels < 1 ||
        f.channels > 2 || f.rate < 1000 || f.rate > 192000) {
        ReportMmError(kSiteFormat, kMmErrNotPossible);
        Close();
        return false;
    }
    channels_ = f.channels;
    rate_ = static_cast<int>(f.rate);
    bits_ = f.bits;
    // A trailing partial frame is left out, for example 176401 bytes of 16-bit stereo give 44100
    // frames.
    pcmFrames_ = wave_.DataSize() / (channels_ * (bits_ / 8));
    fullLength_ = static_cast<uint64_t>(wave_.SampleCount()) * channels_ * 2;
    return true;
}

// Returns the frames written, 0 at the end, or -1 after a reported decode error.
long CPcmStream::Read(int16_t* out, long frames) {
    if (frames <= 0 || channels_ == 0) return 0;
    if (vorbis_) {
        long done = 0;
        while (done < frames) {
            int section = 0;
            // ov_read is asked for little-endian, 16-bit, signed output, and it may return fewer
            // bytes than asked, hence the loop.
            long bytes = ov_read(&vorbis_->file, reinterpret_cast<char*>(out + done * channels_),
                                 static_cast<int>((frames - done) * channels_ * 2), 0, 2, 1,
                                 &section);
            if (bytes == OV_HOLE) continue;  // a gap in the stream: go on after it
            if (bytes < 0) {
                ReportMmError(kSiteVorbisRead, kMmErrNotPossible);
                return -1;
            }
            if (bytes == 0) break;
            done += bytes / (channels_ * 2);
        }
        return done;
    }
    uint64_t left = pcmFrames_ - pcmPosition_;
    long n = static_cast<long>(std::min<uint64_t>(left, static_cast<uint64_t>(frames)));
    size_t samples = static_cast<size_t>(n) * channels_;
    const uint8_t* src = wave_.Data() + pcmPosition_ * channels_ * (bits_ / 8);
    if (bits_ == 16) {
        for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(Le16(src + 2 * i));
    } else {
        // Unsigned 8-bit samples widen to signed 16-bit.
        for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>((src[i] - 128) * 256);
    }
    pcmPosition_ += n;
    return n;
}

// A frame past the end is clamped to the end. For Vorbis, the result is whether ov_pcm_seek
// succeeded.
bool CPcmStream::Seek(uint64_t frame) {
    if (vorbis_) {
        ogg_int64_t total = ov_pcm_total(&vorbis_->file, -1);
        if (total >= 0 && frame > static_cast<uint64_t>(total)) frame = total;
        return ov_pcm_seek(&vorbis_->file, static_cast<ogg_int64_t>(frame)) == 0;
    }
    pcmPosition_ = std::min(frame, pcmFrames_);
    return true;
}

// Rewinds, then decodes in 4096-frame chunks. On a decode error it returns false, with pcm holding
// what was decoded up to then.
bool CPcmStream::DecodeAll(std::vector<int16_t>& pcm) {
    pcm.clear();
    if (channels_ == 0) return false;
    Seek(0);
    std::vector<int16_t> chunk(4096 * channels_);
    for (;;) {
        long n = Read(chunk.data(), 4096);
        if (n < 0) return false;
        if (n == 0) break;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + n * channels_);
    }
    return true;
}

namespace {
// Appends the low `bytes` bytes of v, least significant first.
void PutLe(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

// Writes a 44-byte header then the samples. For example, 1000 stereo sample values at 44100 Hz
// give a data size of 2000, a RIFF size of 2036, 176400 bytes per second and a block alignment of
// 4.
std::string PcmWaveBytes(const std::vector<int16_t>& samples, int channels, int rate) {
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    PutLe(out, 36 + dataSize, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, static_cast<uint32_t>(channels), 2);
    PutLe(out, static_cast<uint32_t>(rate), 4);
    PutLe(out, static_cast<uint32_t>(rate * channels * 2), 4);
    PutLe(out, static_cast<uint32_t>(channels * 2), 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataSize, 4);
    for (int16_t v : samples) PutLe(out, static_cast<uint16_t>(v), 2);
    return out;
}

}  // namespace talex
