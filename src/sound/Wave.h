// Sound files: the RIFF/WAVE reader (`CWave`) and the decoder to 16-bit PCM
// (`CPcmStream`). A sound is a WAVE file holding PCM, or Ogg Vorbis data
// inside a WAVE under a Vorbis format tag, or a plain Ogg Vorbis file; it is
// a loose file or an entry of the sound archive, read whole into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talex {

// The "fmt " chunk (18 bytes) without its extra bytes.
struct WaveFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint16_t extraSize = 0;
};

constexpr uint16_t kWaveFormatPcm = 1;

class CWave {
public:
    // Opens a sound by its game path ("wav\se01.wav"): the loose file, else
    // the sound archive's entry. False without a report when neither exists;
    // a file that is not a sound is reported ("MMSystem Error").
    bool Open(const std::string& path);
    // The same over bytes already in memory.
    bool OpenBytes(std::vector<uint8_t> bytes);
    void Close();

    const WaveFormat& Format() const { return format_; }
    // The sample count of the "fact" chunk (0 without one).
    uint32_t SampleCount() const { return sampleCount_; }
    // True for a plain Ogg file (no WAVE container around it).
    bool PlainOgg() const { return plainOgg_; }
    const uint8_t* Data() const { return bytes_.data() + dataOffset_; }
    uint32_t DataSize() const { return dataSize_; }
    uint32_t FileSize() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    bool Parse();

    std::vector<uint8_t> bytes_;
    WaveFormat format_;
    uint32_t sampleCount_ = 0;
    size_t dataOffset_ = 0;
    uint32_t dataSize_ = 0;
    bool plainOgg_ = false;
};

// The voice rate modes: 0 normal, 1 double speed (every second sample
// dropped), 2 and 3 time shortening (blocks of 1500 or 3000 bytes copied,
// as many skipped). `count` bytes are written; modes 1-3 read twice as many.
void CopyOutRate(const uint8_t* source, size_t sourceSize, uint8_t* dest, size_t count,
                 int rateMode);

class CPcmStream {
public:
    CPcmStream();
    ~CPcmStream();
    CPcmStream(const CPcmStream&) = delete;
    CPcmStream& operator=(const CPcmStream&) = delete;

    // Opens a sound for decoding; false after a report, or without one when
    // the sound does not exist.
    bool Open(const std::string& path);
    bool OpenBytes(std::vector<uint8_t> bytes);
    void Close();

    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    // Bytes of 16-bit PCM the whole sound decodes to, as the music stream
    // takes it: channels x the "fact" sample count x 2 for a WAVE file, the
    // stream's own length for a plain Ogg file.
    uint64_t FullLength() const { return fullLength_; }
    // Decodes the whole sound; false after a report.
    bool DecodeAll(std::vector<int16_t>& pcm);
    // Progressive decoding: up to `frames` frames from the current position;
    // answers the frames produced (0 at the end, -1 after a reported error).
    long Read(int16_t* out, long frames);
    // Moves the decoding position to a frame (clamped to the end).
    bool Seek(uint64_t frame);

private:
    struct Vorbis;
    bool Setup();

    CWave wave_;
    std::unique_ptr<Vorbis> vorbis_;
    int channels_ = 0;
    int rate_ = 0;
    int bits_ = 16;
    uint64_t fullLength_ = 0;
    uint64_t pcmFrames_ = 0;    // PCM WAVE: frames in the data chunk
    uint64_t pcmPosition_ = 0;  // PCM WAVE: the next frame to read
};

// A 16-bit PCM WAVE file (44-byte header) of interleaved samples, as the
// headless run's audio dump and the archive tool write them.
std::string PcmWaveBytes(const std::vector<int16_t>& samples, int channels, int rate);

}  // namespace talex
