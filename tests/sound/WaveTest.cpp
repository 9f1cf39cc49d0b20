// The sound readers against files that other programs wrote, and the WAVE
// checks with their reports.
#include <gtest/gtest.h>

#include "platform/Encoding.h"
#include "sound/SoundError.h"
#include "sound/Wave.h"
#include "sound/SoundFixture.h"

namespace talex::test {
namespace {

// Copies each char into a byte, embedded zeros included, for the readers that take byte vectors.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes v little-endian in four bytes, lowest first: 1000 gives E8 03 00 00.
std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// A RIFF chunk: the four-character id, the body's length as a 32-bit little-endian value, then the
// body.
std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le32(static_cast<uint32_t>(body.size())) + body;
}
// The RIFF size counts the four-byte form type as well as the chunks. The form parameter lets a
// case write a type other than WAVE.
std::string Riff(const std::string& chunks, const char* form = "WAVE") {
    return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + form + chunks;
}
// The 16-byte fmt body: tag, channels, rate, byte rate, block align and bits. Channels, block
// align and bits are each written as one low byte with a zero high byte, so they must stay below
// 256. Stereo 16-bit at 44100 Hz gives a byte rate of 176400 and a block align of 4.
std::string Fmt16(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits) {
    std::string f;
    f += static_cast<char>(tag & 0xFF);
    f += static_cast<char>(tag >> 8);
    f += static_cast<char>(ch);
    f += '\0';
    f += Le32(rate) + Le32(rate * ch * bits / 8);
    f += static_cast<char>(ch * bits / 8);
    f += '\0';
    f += static_cast<char>(bits);
    f += '\0';
    return f;
}

struct Made {
    const char* what;
    const char* makeArgs;    // ffmpeg arguments before the output file
    const char* decodeArgs;  // how ffmpeg decodes it to raw samples
    int channels, rate;
    // The largest sample difference allowed, and for a nonzero value also the cue to search for
    // the best alignment.
    int tolerance;  // Vorbis decoders may round a sample differently
};

TEST(WaveFiles, DecodeToTheSamplesFfmpegDecodes) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    const Made cases[] = {
        {"pcm16 stereo 44100", "-ac 2 -ar 44100 -c:a pcm_s16le", "-ac 2", 2, 44100, 0},
        {"pcm16 mono 22050", "-ac 1 -ar 22050 -c:a pcm_s16le", "-ac 1", 1, 22050, 0},
        {"pcm8 mono 22050", "-ac 1 -ar 22050 -c:a pcm_u8", "-ac 1", 1, 22050, 0},
        {"pcm8 stereo 44100", "-ac 2 -ar 44100 -c:a pcm_u8", "-ac 2", 2, 44100, 0},
        {"ogg vorbis stereo 44100", "-ac 2 -ar 44100 -c:a libvorbis -f ogg", "-ac 2", 2, 44100, 2},
        {"ogg vorbis mono 22050", "-ac 1 -ar 22050 -c:a libvorbis -f ogg", "-ac 1", 1, 22050, 2},
    };
    TempDir dir;
    for (const Made& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir / "in.wav";
        std::string raw = dir / "ref.raw";
        // A 0.7 s tone at 523 Hz, raised by volume=3, encoded as the case says.
        ASSERT_TRUE(Ffmpeg(std::string("-f lavfi -i sine=frequency=523:duration=0.7 -af volume=3 ") +
                           c.makeArgs + " " + file));
        // ffmpeg's own decode to interleaved 16-bit samples is the reference.
        ASSERT_TRUE(Ffmpeg("-i " + file + " " + c.decodeArgs + " -f s16le -c:a pcm_s16le " + raw));
        std::vector<int16_t> expected = ReadS16(raw);
        CPcmStream s;
        ASSERT_TRUE(s.OpenBytes(Bytes(dir.Read("in.wav"))));
        EXPECT_EQ(s.Channels(), c.channels);
        EXPECT_EQ(s.Rate(), c.rate);
        std::vector<int16_t> got;
        ASSERT_TRUE(s.DecodeAll(got));
        // Our Vorbis path gives the stream's exact length; decoders differ in
        // how many priming frames they drop, so Vorbis compares at the best
        // alignment, PCM exactly.
        int maxShift = c.tolerance ? 1024 : 0;
        // PCM must decode to exactly ffmpeg's number of samples; Vorbis is only held to the
        // expected length just below.
        if (!c.tolerance) ASSERT_EQ(got.size(), expected.size());
        // For stereo at 44100 Hz this expects 0.7 × 44100 × 2 = 61740 samples, give or take two
        // frames.
        EXPECT_NEAR(static_cast<double>(got.size()), 0.7 * c.rate * c.channels, c.channels * 2.0);
        int worst = 1 << 30;
        // Shifts move in steps of the channel count so left stays against left. For PCM only shift
        // 0 is tried.
        for (int shift = -maxShift; shift <= maxShift; shift += c.channels) {
            int w = 0;
            size_t n = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                long j = static_cast<long>(i) + shift;
                if (j < 0 || j >= static_cast<long>(expected.size())) continue;
                w = std::max(w, std::abs(got[i] - expected[j]));
                ++n;
            }
            // A shift counts only if more than nine tenths of the samples overlap, so a large
            // shift cannot win by comparing just a few samples. If no shift counts, worst stays
            // huge and the check fails.
            if (n > got.size() * 9 / 10) worst = std::min(worst, w);
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(WaveFiles, VorbisInsideWaveUnderEachTagAndPlainOggLengths) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    TempDir dir;
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=1 -ac 2 -ar 44100 -c:a libvorbis " +
                       (dir / "a.ogg")));
    std::string ogg = dir.Read("a.ogg");
    CPcmStream plain;
    ASSERT_TRUE(plain.OpenBytes(Bytes(ogg)));
    // Lengths are in bytes: one second of stereo 16-bit is 44100 × 2 × 2 = 176400.
    EXPECT_EQ(plain.FullLength(), 44100u * 2 * 2);  // the stream's own length
    std::vector<int16_t> ref;
    ASSERT_TRUE(plain.DecodeAll(ref));

    // The same Ogg stream is wrapped in a WAVE data chunk under each Vorbis tag.
    for (uint16_t tag : {0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771}) {
        SCOPED_TRACE(tag);
        std::string wave = Riff(Chunk("fmt ", Fmt16(tag, 2, 44100, 16)) + Chunk("fact", Le32(1000)) +
                                Chunk("data", ogg));
        CPcmStream s;
        ASSERT_TRUE(s.OpenBytes(Bytes(wave)));
        // The "fact" count sets the length music streams take.
        EXPECT_EQ(s.FullLength(), 1000u * 2 * 2);
        std::vector<int16_t> got;
        ASSERT_TRUE(s.DecodeAll(got));
        EXPECT_EQ(got, ref);
    }
}

TEST(WaveFiles, BadFilesAreRefusedWithTheirReport) {
    std::string pcm(400, '\x10');
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;  // the report, UTF-8 of its CP932 text
    } cases[] = {
        {"form type not WAVE", Riff(Chunk("fmt ", Fmt16(1, 1, 22050, 16)), "AVI "),
         MmErrorText(101, 1)},
        {"no fmt chunk", Riff(Chunk("data", pcm)), MmErrorText(102, 265)},
        {"fmt shorter than 16", Riff(Chunk("fmt ", std::string(14, '\0')) + Chunk("data", pcm)),
         MmErrorText(103, 1)},
        {"fact not 4 bytes", Riff(Chunk("fmt ", Fmt16(1, 1, 22050, 16)) + Chunk("fact", "12345678") +
                                  Chunk("data", pcm)),
         MmErrorText(105, 1)},
        {"no data chunk", Riff(Chunk("fmt ", Fmt16(1, 1, 22050, 16))), MmErrorText(106, 265)},
        {"data ends early",
         Riff(Chunk("fmt ", Fmt16(1, 1, 22050, 16)) + "data" + Le32(1000) + "abcd"),
         MmErrorText(107, 1)},
        {"Vorbis tag without an Ogg stream",
         Riff(Chunk("fmt ", Fmt16(0x674F, 1, 22050, 16)) + Chunk("data", pcm)),
         MmErrorText(109, 512)},
        {"ADPCM", Riff(Chunk("fmt ", Fmt16(2, 1, 22050, 4)) + Chunk("data", pcm)),
         MmErrorText(108, 512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the boxes of the case before, so exactly one box must come from this file.
        testHost().Reset();
        CPcmStream s;
        EXPECT_FALSE(s.OpenBytes(Bytes(c.bytes)));
        ASSERT_EQ(testHost().boxes.size(), 1u);
        EXPECT_EQ(testHost().boxes[0].caption, "MMSystem Error");
        // The expected report is built as CP932 text and is compared after conversion to UTF-8, as
        // the box holds it.
        EXPECT_EQ(testHost().boxes[0].text, talex::Cp932ToUtf8(c.text));
    }
}

// Without a fact chunk the sample count and the stream length are 0, even though the data chunk
// holds 40 bytes.
TEST(WaveFiles, A16ByteFmtHasNoExtraAndNoFactMeansNoLength) {
    std::string wave = Riff(Chunk("fmt ", Fmt16(1, 2, 44100, 16)) + Chunk("data", std::string(40, '\1')));
    CWave w;
    ASSERT_TRUE(w.OpenBytes(Bytes(wave)));
    EXPECT_EQ(w.Format().extraSize, 0);
    EXPECT_EQ(w.SampleCount(), 0u);
    EXPECT_EQ(w.DataSize(), 40u);
    CPcmStream s;
    ASSERT_TRUE(s.OpenBytes(Bytes(wave)));
    EXPECT_EQ(s.FullLength(), 0u);
}

TEST(WaveFiles, RateModesCopyAsTheVoiceSettingsSay) {
    std::vector<uint8_t> src(12000);
    // A pattern whose bytes differ from block to block, so a copy from the wrong offset shows up.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // Mode 2: blocks of 1500 bytes, every second one skipped.
    std::vector<uint8_t> out(6000);
    // In mode 2 output block b comes from source offset 3000·b: four blocks of 1500 fill the 6000
    // bytes.
    CopyOutRate(src.data(), src.size(), out.data(), out.size(), 2);
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(out[block * 1500 + i], src[block * 3000 + i]) << block << " " << i;
    // Mode 3: blocks of 3000.
    CopyOutRate(src.data(), src.size(), out.data(), out.size(), 3);
    // The second output block comes from source offset 6000, so one source block of 3000 is passed
    // over between the blocks.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(out[3000 + i], src[6000 + i]);
    // Mode 1: 16-bit sample k is source sample 2k.
    CopyOutRate(src.data(), src.size(), out.data(), out.size(), 1);
    // Every second 16-bit sample is kept: k = 1 takes source bytes 4 and 5 into output bytes 2 and
    // 3.
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(out[2 * k], src[4 * k]);
        ASSERT_EQ(out[2 * k + 1], src[4 * k + 1]);
    }
}

}  // namespace
}  // namespace talex::test
