// MIDI in the mixer: the notes at their pitch and at the music volume, the
// end of a file, the stop at the title, and where the SoundFont is found.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Config.h"
#include "sound/Midi.h"
#include "sound/SoundFixture.h"
#include "support/MidiWriter.h"

namespace talex::test {
namespace {

// Copies each char of the string into a byte, so the MIDI data built as a std::string reaches
// StartMidi with all its bytes.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Root mean square over every sample, left and right interleaved. The sum is kept in double
// because squares of 16-bit samples overflow an int quickly; a run of ±32767 gives 32767. An empty
// vector gives 0 instead of a division by zero.
double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / s.size());
}

// Each test may change g_config freely: SetUp copies it and TearDown stops MIDI, then puts the
// copy back before the base fixture tears the sound down.
class MidiTest : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        saved_ = g_config;
        // The config is saved before the skip, so TearDown, which still runs after a skip in
        // SetUp, restores a real copy. An empty setting asks for the search list.
        if (FindSoundFont("").empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
    void TearDown() override {
        StopMidi();
        g_config = saved_;
        MixerTest::TearDown();
    }
    Config saved_;
};

// One note per key, each started anew. The allowed error grows with the key at 1% of its own
// frequency, so high keys get a wider margin in Hz than low ones.
TEST_F(MidiTest, NotesSoundAtTheirPitch) {
    for (int key : {64, 69, 74, 81}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(StartMidi(Bytes(MidiBytes({{key, 480}})), nullptr), MidiStatus::kOk);
        std::vector<int16_t> s = Render(22050);
        double f = StrongestFrequency(s, 4410, 22050, 100, 1500);
        EXPECT_NEAR(f, KeyFrequency(key), KeyFrequency(key) * 0.01);
    }
}

// Every call sets the level and the switch before StartMidi and services the player once, so each
// measurement starts the file with that setting.
TEST_F(MidiTest, FollowsTheMusicVolumeAndItsSwitch) {
    const std::vector<uint8_t> midi = Bytes(MidiBytes({{69, 960}}));
    auto level = [&](int volume, bool on) {
        g_config.volBgm = volume;
        g_config.bgmOn = on;
        EXPECT_EQ(StartMidi(midi, nullptr), MidiStatus::kOk);
        ServiceMidi();
        return Rms(Render(22050));
    };
    const double full = level(255, true);
    // Guards the ratio below: the reduced level is divided by this one, which must be clearly
    // above silence.
    ASSERT_GT(full, 100.0);
    // Level 128 is 19.05 dB below full, as for every other sound.
    EXPECT_NEAR(20 * std::log10(level(128, true) / full), -19.05, 0.5);
    // Off means exact silence, not only a quieter output.
    EXPECT_EQ(level(255, false), 0.0);
}

// A 240-tick note is long over within four seconds of output, after which the player reports that
// it has stopped and renders nothing.
TEST_F(MidiTest, EndsAfterItsLastNoteAndStopsWithAllSound) {
    ASSERT_EQ(StartMidi(Bytes(MidiBytes({{69, 240}})), nullptr), MidiStatus::kOk);
    EXPECT_TRUE(MidiPlaying());
    Render(44100 * 4);
    EXPECT_FALSE(MidiPlaying());
    EXPECT_EQ(Rms(Render(4410)), 0.0);

    // The second note is long enough to still sound when both kinds of stop are tried.
    g_config.volBgm = 255;
    ASSERT_EQ(StartMidi(Bytes(MidiBytes({{69, 4800}})), nullptr), MidiStatus::kOk);
    EXPECT_GT(Rms(Render(11025)), 0.0);
    ReleaseSoundBuffers();  // a load releases the buffers only
    EXPECT_TRUE(MidiPlaying());
    StopAllSound();  // the return to the title
    EXPECT_FALSE(MidiPlaying());
    EXPECT_EQ(Rms(Render(4410)), 0.0);
}

// The second file must replace the first rather than mix with it. Otherwise the strongest
// frequency could be key 57's, far outside the 7 Hz allowed around key 76.
TEST_F(MidiTest, ANewFileReplacesThePlayingOne) {
    g_config.volBgm = 255;
    ASSERT_EQ(StartMidi(Bytes(MidiBytes({{57, 4800}})), nullptr), MidiStatus::kOk);
    Render(11025);
    ASSERT_EQ(StartMidi(Bytes(MidiBytes({{76, 4800}})), nullptr), MidiStatus::kOk);
    std::vector<int16_t> s = Render(22050);
    EXPECT_NEAR(StrongestFrequency(s, 4410, 22050, 100, 1500), KeyFrequency(76), 7);
}

TEST(MidiFiles, OnlyStandardMidiFilesAreTaken) {
    struct Case {
        std::string bytes;
        bool midi;
    } cases[] = {
        {MidiBytes({{69, 480}}), true},
        {"", false},
        {"MThd", false},
        {std::string("MThd\0\0\0\x06\0\0\0\x01\x01", 13), false},  // a byte short
        {std::string("RIFF\0\0\0\x06\0\0\0\x01\x01\xE0", 14), false},
        {std::string("MThd\0\0\0\x02\0\0\0\x01\x01\xE0", 14), false},  // header too short
        {std::string("MThd\x7F\0\0\x06\0\0\0\x01\x01\xE0", 14), false},  // header 2 GB long
    };
    // The size goes into the failure message because several cases hold zero bytes and would print
    // alike.
    for (const Case& c : cases) EXPECT_EQ(LooksLikeMidi(Bytes(c.bytes)), c.midi) << c.bytes.size();
    // StartMidi reports a refused file with its own status and does not play it.
    EXPECT_EQ(StartMidi(Bytes("not midi at all"), nullptr), MidiStatus::kNotMidi);
}

// Entries that do not exist or are directories are passed over, so a.sf2, the first regular file,
// is chosen before b.sf2. An explicit setting that exists is returned as given.
TEST(SoundFonts, TheSettingWinsElseTheFirstRegularFileOfTheList) {
    TempDir dir;
    dir.Write("a.sf2", "x");
    dir.Write("b.sf2", "x");
    dir.Write("folder.sf2/x", "x");
    SetSoundFontSearchList({dir / "missing.sf2", dir / "folder.sf2", dir / "a.sf2", dir / "b.sf2"});
    EXPECT_EQ(FindSoundFont(""), dir / "a.sf2");
    EXPECT_EQ(FindSoundFont(dir / "b.sf2"), dir / "b.sf2");
    // The player's choice is not replaced by another sound when it is gone.
    std::string tried;
    // A setting that names a missing file gives "" instead of falling back to the list. The path
    // it tried is handed back through the second argument.
    EXPECT_EQ(FindSoundFont(dir / "gone.sf2", &tried), "");
    EXPECT_EQ(tried, dir / "gone.sf2");
    // When no entry of the list is usable, the result is "" and the tried text names the entries
    // looked at.
    SetSoundFontSearchList({dir / "missing.sf2", dir / "folder.sf2"});
    EXPECT_EQ(FindSoundFont("", &tried), "");
    EXPECT_NE(tried.find("missing.sf2"), std::string::npos);
    // Even with the list emptied, the built-in default list still has entries.
    SetSoundFontSearchList({});
    EXPECT_FALSE(DefaultSoundFonts().empty());
}

}  // namespace
}  // namespace talex::test
