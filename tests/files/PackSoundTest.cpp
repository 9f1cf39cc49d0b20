// talex-pack with sounds: Ogg files packed for wav.dat as they are, and the
// sound subcommand decoding through the engine's readers.
#include <sys/stat.h>

#include "FilesFixture.h"
#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "sound/Midi.h"
#include "sound/Wave.h"
#include "support/MidiWriter.h"

namespace talex::test {
namespace {

class PackSoundTest : public GameFolderTest {
   protected:
    int Pack(const std::string& args) {
        // Runs the built tool through the shell, sending stdout to out.txt and stderr to err.txt;
        // the stderr text is kept in err for failure messages.
        std::string cmd =
            std::string(TALEX_BINARY_DIR) + "/talex-pack " + args + " >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        std::ifstream f("err.txt");
        err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // Gives the exit code, or -1 when the tool did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool Ffmpeg(const std::string& args) {
        // Runs ffmpeg quietly, with no input from the terminal and overwriting its output; false
        // lets a test skip when ffmpeg is not available.
        return std::system(("ffmpeg -nostdin -loglevel error -y " + args).c_str()) == 0;
    }
    std::string err;
};

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// An 8-bit mono PCM WAVE at 22050 Hz with the given sample bytes.
Bytes Pcm8Mono(const Bytes& samples) {
    // The dotted length fields are placeholders, filled below once the sizes are known.
    Bytes b = ToBytes("RIFF....WAVEfmt ");
    Bytes fmt = {16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0};
    b.insert(b.end(), fmt.begin(), fmt.end());
    Bytes data = ToBytes("data....");
    PutU32(data, 4, uint32_t(samples.size()));
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), samples.begin(), samples.end());
    // The RIFF size counts everything after the 8-byte "RIFF" and size field.
    PutU32(b, 4, uint32_t(b.size() - 8));
    return b;
}

// The header fields and samples of a 16-bit PCM WAVE written by the tool.
struct PcmFile {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

PcmFile ReadPcm(const Bytes& b) {
    PcmFile f;
    // Only a canonical 44-byte header is accepted: PCM format 1, with the RIFF and data sizes
    // matching the file length. Anything else returns zero fields and no samples, so the checks
    // that follow fail.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0 ||
        U16(b, 20) != 1 || U32(b, 4) != b.size() - 8 || U32(b, 40) != b.size() - 44)
        return f;
    f.channels = U16(b, 22);
    f.rate = int(U32(b, 24));
    f.bits = U16(b, 34);
    f.samples.resize((b.size() - 44) / 2);
    std::memcpy(f.samples.data(), b.data() + 44, f.samples.size() * 2);
    return f;
}

TEST_F(PackSoundTest, PcmSoundDecodesToSixteenBitWave) {
    const Bytes samples = {0, 64, 128, 192, 255, 128};
    WriteFile("eight.wav", Pcm8Mono(samples));
    ASSERT_EQ(Pack("sound eight.wav decoded.wav"), 0) << err;
    const PcmFile f = ReadPcm(ReadFile("decoded.wav"));
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.rate, 22050);
    EXPECT_EQ(f.bits, 16);
    ASSERT_EQ(f.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(f.samples[i], int16_t((samples[i] - 128) * 256)) << i;
}

TEST_F(PackSoundTest, OggPackedAsItIsAndDecodedFromTheArchive) {
    if (!Ffmpeg("-f lavfi -i sine=frequency=440:duration=0.5 -ar 44100 -ac 2 -c:a libvorbis "
                "-f ogg song.ogg"))
        GTEST_SKIP() << "ffmpeg with libvorbis is needed";
    ASSERT_EQ(mkdir("in", 0755), 0);
    const Bytes ogg = ReadFile("song.ogg");
    WriteFile("in/song.ogg", ogg);
    WriteFile("in/blip.wav", Pcm8Mono({128, 200, 56}));
    // Packs the whole folder, holding one Ogg file and one 8-bit WAVE.
    ASSERT_EQ(Pack("create wav.dat in"), 0) << err;

    // The engine finds the Ogg stream under the name it looks sounds up by.
    CArcFile arc;
    ASSERT_TRUE(arc.Open("wav.dat", false));
    EXPECT_EQ(arc.Count(), 2);
    Bytes data;
    // The Ogg file is stored under a .wav name and its bytes are unchanged.
    ASSERT_TRUE(ReadGameFile("wav\\song.wav", &arc, data));
    EXPECT_EQ(data, ogg);
    EXPECT_FALSE(ReadGameFile("wav\\song.ogg", &arc, data));

    // Decoded through the archive: the samples the engine's own decoder
    // gives for the stored bytes (which WaveTest holds to ffmpeg's), the
    // stream's whole length.
    ASSERT_EQ(Pack("sound --game . 'wav\\song.wav' song-out.wav"), 0) << err;
    const PcmFile f = ReadPcm(ReadFile("song-out.wav"));
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.rate, 44100);
    CPcmStream engine;
    ASSERT_TRUE(engine.OpenBytes(ogg));
    std::vector<int16_t> expected;
    ASSERT_TRUE(engine.DecodeAll(expected));
    // Half a second at 44100 Hz is 22050 stereo frames, which is 44100 interleaved samples.
    EXPECT_EQ(expected.size(), 22050u * 2);
    // The tool's output matches the engine's decoder sample for sample.
    EXPECT_EQ(f.samples, expected);

    // A scripts archive keeps .ogg names: only sound archives are looked up as .wav.
    ASSERT_EQ(Pack("create other.dat in/song.ogg"), 0) << err;
    CArcFile other;
    ASSERT_TRUE(other.Open("other.dat", true));
    // This archive is opened scrambled and still finds the file under its .ogg name.
    EXPECT_TRUE(ReadGameFile("wav\\song.ogg", &other, data));
}

TEST_F(PackSoundTest, MidiIsPlayedThroughTheEnginesSynthesizer) {
    const std::string soundFont = FindSoundFont("");
    if (soundFont.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    // MIDI note 69 is the A at 440 Hz that the frequency check below expects.
    const std::string midi = MidiBytes({{69, 960}});
    WriteFile("tone.mid", ToBytes(midi));
    std::vector<int16_t> engine;
    ASSERT_TRUE(RenderMidiFile(Bytes(midi.begin(), midi.end()), soundFont, 60, engine, nullptr));
    for (const char* args : {"sound tone.mid out.wav", "sound --game . tone.mid out.wav",
                             "sound --soundfont /usr/share/sounds/sf2/TimGM6mb.sf2 tone.mid out.wav"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(Pack(args), 0) << err;
        const PcmFile f = ReadPcm(ReadFile("out.wav"));
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.rate, 44100);
        // One second of the note and its release, then the file ends.
        EXPECT_GT(f.samples.size(), 44100u * 2);
        EXPECT_LT(f.samples.size(), 44100u * 2 * 4);
        // The strongest frequency must lie within 4 Hz of 440, whichever SoundFont renders the
        // note.
        EXPECT_NEAR(StrongestFrequency(f.samples, 4410, 30000, 100, 2000), 440.0, 4.0);
        // An explicitly named SoundFont may differ from the one FindSoundFont picks, so only the
        // engine's own choice is compared sample for sample.
        if (std::string(args).find("--soundfont") == std::string::npos)
            EXPECT_EQ(f.samples, engine);
    }
    // A SoundFont that cannot be read gives exit code 1, and the error names its path.
    EXPECT_EQ(Pack("sound --soundfont /nonexistent.sf2 tone.mid out.wav"), 1);
    EXPECT_NE(err.find("/nonexistent.sf2"), std::string::npos) << err;
}

TEST_F(PackSoundTest, RefusesWhatIsNotASound) {
    ASSERT_EQ(mkdir("in", 0755), 0);
    WriteFile("in/fake.ogg", ToBytes("not an ogg stream at all"));
    // One bad input stops the whole create, and no archive file is left behind.
    EXPECT_EQ(Pack("create wav.dat in"), 1);
    EXPECT_NE(err.find("fake.ogg is not an Ogg stream"), std::string::npos) << err;
    struct stat st;
    EXPECT_NE(stat("wav.dat", &st), 0);

    WriteFile("text.wav", ToBytes("just some words, no RIFF"));
    EXPECT_EQ(Pack("sound text.wav out.wav"), 1);
    EXPECT_NE(stat("out.wav", &st), 0);
    EXPECT_EQ(Pack("sound missing.wav out.wav"), 1);
    EXPECT_NE(err.find("cannot read missing.wav"), std::string::npos) << err;
    EXPECT_EQ(Pack("sound --game . 'wav\\missing.wav' out.wav"), 1);
    // A wrong argument count gives exit code 2, apart from the 1 used for bad input.
    EXPECT_EQ(Pack("sound only-one-name"), 2);
}

}  // namespace
}  // namespace talex::test
