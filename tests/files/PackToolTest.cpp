// talex-pack run as authors run it, and its archives read back through the
// engine's own readers.
#include <sys/stat.h>

#include <random>

#include "FilesFixture.h"
#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "files/Lzss.h"
#include "files/Scramble.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace talex::test {
namespace {

// The fixture for running the tool. Each test writes its inputs into the current folder, runs
// talex-pack on them with Pack, and then reads the archives it made through CArcFile and the
// game-file readers.
class PackToolTest : public GameFolderTest {
   protected:
    // Runs the tool; answers its exit code and keeps what it wrote to stderr.
    int Pack(const std::string& args) {
        // The arguments go to the shell unquoted, so any case whose name holds a backslash or
        // CP932 bytes quotes that name itself. Each call overwrites out.txt and err.txt.
        std::string cmd =
            std::string(TALEX_BINARY_DIR) + "/talex-pack " + args + " >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        std::ifstream f("err.txt");
        err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // A tool killed by a signal gives -1, so a crash can never match an expected exit code of
        // 0, 1 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds the stderr of the latest Pack call only, because each call replaces it.
    std::string err;
};

Bytes SampleBmp() {
    // A 24-bit 40x30 bitmap with a gradient and a flat band.
    const int w = 40, h = 30, row = (w * 3 + 3) & ~3;
    Bytes b(54 + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    // These are the standard BMP fields: the file size at 2, the pixel offset at 10, the info
    // header size at 14, the width and height at 18 and 22, the planes at 26 and the bits per
    // pixel at 28.
    PutU32(b, 2, uint32_t(b.size()));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, w);
    PutU32(b, 22, h);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + y * row + x * 3];
            p[0] = uint8_t(x * 6);
            // Rows 21 to 29 keep green at 128, which makes the flat band. Below that, y*8 reaches
            // at most 160 and x*6 at most 234, so every value fits in a byte.
            p[1] = y > 20 ? 128 : uint8_t(y * 8);
            p[2] = 77;
        }
    return b;
}

Bytes SamplePsd() {
    Bytes b = ToBytes("8BPS");
    b.resize(3000, 0);
    // Offsets 4 to 25 stay zero. After that the bytes change only every 100 positions, so the data
    // is long runs of equal values.
    for (size_t i = 26; i < b.size(); ++i) b[i] = uint8_t(i / 100);
    return b;
}

Bytes SampleWav() {
    // The fixed seed gives the same noise on every run, so the expected bytes are stable.
    std::mt19937 rng(1);
    Bytes b = ToBytes("RIFF....WAVEfmt ");
    for (int i = 0; i < 2000; ++i) b.push_back(uint8_t(rng()));
    return b;
}

TEST_F(PackToolTest, RoundTripThroughTheToolAndTheEngine) {
    const Bytes script = ToBytes(Sj("N; 始まり\r\n表示\r\nmes \"ソ\"\r\n"));
    const Bytes bmp = SampleBmp(), psd = SamplePsd(), wav = SampleWav();
    ASSERT_EQ(mkdir("in", 0755), 0);
    WriteFile("in/open.scr", script);
    WriteFile("in/bg01.bmp", bmp);
    WriteFile("in/ev01.psd", psd);
    WriteFile("in/voice.wav", wav);
    WriteFile("in/表ソ.scr", script);  // a UTF-8 name on disk becomes a CP932 entry name

    // Create and then extract with --decode must give back every file byte for byte. This includes
    // the CP932 entry, which comes back under its UTF-8 name.
    ASSERT_EQ(Pack("create scr.dat in"), 0) << err;
    ASSERT_EQ(Pack("extract scr.dat out --decode"), 0) << err;
    for (const char* name : {"open.scr", "bg01.bmp", "ev01.psd", "voice.wav", "表ソ.scr"})
        EXPECT_EQ(ReadFile(std::string("out/") + name), ReadFile(std::string("in/") + name))
            << name;

    // The engine's side: the shared lookup gives the stored bytes, and the
    // readers' own decoding gives the originals back.
    CArcFile arc;
    // The true argument reads the index as scrambled, which is the default the tool picks for an
    // archive named scr.dat.
    ASSERT_TRUE(arc.Open("scr.dat", true));
    EXPECT_EQ(arc.Count(), 5);
    Bytes data;
    bool fromArchive = false;

    // The lookup takes a backslash path with a folder prefix and a name in another case, and still
    // finds the entry stored as open.scr.
    ASSERT_EQ(LoadGameFile("scr\\Open.SCR", &arc, data, &fromArchive), GameFileStatus::kOk);
    EXPECT_TRUE(fromArchive);
    // The source script begins with 'N', but the stored one begins with 'X'. DescrambleScript
    // turns it back into the exact source bytes.
    EXPECT_EQ(data[0], 'X');
    EXPECT_TRUE(DescrambleScript(data));
    EXPECT_EQ(data, script);
    ASSERT_TRUE(ReadGameFile("scr\\" + Sj("表ソ.scr"), &arc, data));

    // Pictures are stored packed first and head-scrambled second. They are read back in the
    // reverse order, where XorScrambleHead undoes itself.
    for (const auto& [path, original] :
         {std::pair{"cg\\bg01.bmp", &bmp}, std::pair{"cg\\ev01.psd", &psd}}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(ReadGameFile(path, &arc, data));
        XorScrambleHead(data.data(), data.size());
        Bytes unpacked;
        ASSERT_TRUE(LzssUnpackContainer(data.data(), data.size(), unpacked));
        EXPECT_EQ(unpacked, *original);
    }
    // Sound entries are stored untouched.
    ASSERT_TRUE(ReadGameFile("wav\\voice.wav", &arc, data));
    EXPECT_EQ(data, wav);

    // Without --decode every entry comes out exactly as stored.
    ASSERT_EQ(Pack("extract scr.dat raw"), 0) << err;
    ASSERT_TRUE(ReadGameFile("cg\\bg01.bmp", &arc, data));
    EXPECT_EQ(ReadFile("raw/bg01.bmp"), data);
}

TEST_F(PackToolTest, SwitchesTurnEncodingsOff) {
    const Bytes script = ToBytes("Nplain\r\n"), bmp = SampleBmp();
    // Inputs in a folder of their own: loose files of the game folder
    // would win over the archive.
    ASSERT_EQ(mkdir("in", 0755), 0);
    WriteFile("in/open.scr", script);
    WriteFile("in/bg.bmp", bmp);
    CArcFile arc;
    Bytes data;

    // --raw switches off every encoding, so each entry reads back equal to its input. Here the
    // inputs are named one by one instead of as a folder.
    ASSERT_EQ(Pack("create raw.dat in/open.scr in/bg.bmp --raw"), 0) << err;
    ASSERT_TRUE(arc.Open("raw.dat", true));
    ASSERT_TRUE(ReadGameFile("scr\\open.scr", &arc, data));
    EXPECT_EQ(data, script);
    ASSERT_TRUE(ReadGameFile("cg\\bg.bmp", &arc, data));
    EXPECT_EQ(data, bmp);

    // Packed but with a plain head: the data starts with the size field.
    ASSERT_EQ(Pack("create nohead.dat in/bg.bmp --no-head-scramble"), 0) << err;
    ASSERT_TRUE(arc.Open("nohead.dat", true));
    ASSERT_TRUE(ReadGameFile("cg\\bg.bmp", &arc, data));
    Bytes unpacked;
    ASSERT_TRUE(LzssUnpackContainer(data.data(), data.size(), unpacked));
    EXPECT_EQ(unpacked, bmp);

    // Scrambled head over the unpacked bitmap: the reader sees "BM" again.
    ASSERT_EQ(Pack("create nopack.dat in/bg.bmp --no-pack --no-script-scramble"), 0) << err;
    ASSERT_TRUE(arc.Open("nopack.dat", true));
    ASSERT_TRUE(ReadGameFile("cg\\bg.bmp", &arc, data));
    XorScrambleHead(data.data(), data.size());
    EXPECT_EQ(data, bmp);
}

// Pictures given in an archive's own encodings are not encoded twice.
TEST_F(PackToolTest, PicturesAlreadyEncodedAreKept) {
    const Bytes bmp = SampleBmp(), psd = SamplePsd();
    auto packed = [](const Bytes& b) { return LzssPackContainer(b.data(), b.size()); };
    auto headScrambled = [](Bytes b) {
        XorScrambleHead(b.data(), b.size());
        return b;
    };
    // This is the form a plain bitmap takes in the archive: packed, then head-scrambled.
    const Bytes stored = headScrambled(packed(bmp));
    const Bytes junk = ToBytes("not a picture, not packed either");
    // Each case gives the bytes written as input and the bytes expected in the archive. The
    // warning is a piece of text that stderr must contain; nullptr means stderr must be empty.
    const struct {
        const char* what;
        const char* name;
        Bytes input, archived;
        const char* warning;
    } cases[] = {
        {"plain bitmap", "a.bmp", bmp, stored, nullptr},
        {"as extracted without --decode", "b.bmp", stored, stored, nullptr},
        {"unpacked, head scrambled", "c.psd", headScrambled(psd), headScrambled(psd), nullptr},
        {"packed, plain head", "d.psd", packed(psd), headScrambled(packed(psd)), nullptr},
        {"neither", "e.bmp", junk, junk, "is no picture"},
    };
    // Every case packs a single file into cg.dat, and each round overwrites the archive from the
    // round before.
    ASSERT_EQ(mkdir("in", 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(std::string("in/") + c.name, c.input);
        ASSERT_EQ(Pack(std::string("create cg.dat in/") + c.name), 0) << err;
        if (c.warning)
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        CArcFile arc;
        ASSERT_TRUE(arc.Open("cg.dat", true));
        Bytes data;
        ASSERT_TRUE(ReadGameFile(std::string("cg\\") + c.name, &arc, data));
        EXPECT_EQ(data, c.archived);
    }
}

// The archive name alone decides the index form, without regard to case: names built on scr or cg
// get a scrambled index, and names built on wav get a plain one. Open must be told the same form.
TEST_F(PackToolTest, IndexScramblingFollowsTheArchiveName) {
    WriteFile("a.wav", SampleWav());
    const struct {
        const char* archive;
        bool scrambled;
    } cases[] = {
        {"scr.dat", true},  {"cg.dat", true},   {"arc2.scr", true},  {"arc2.cg", true},
        {"wav.dat", false}, {"WAV.DAT", false}, {"arc2.wav", false}, {"arc3.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        ASSERT_EQ(Pack(std::string("create ") + c.archive + " a.wav"), 0) << err;
        CArcFile arc;
        ASSERT_TRUE(arc.Open(c.archive, c.scrambled));
        EXPECT_TRUE(arc.Find("wav\\a.wav"));
        // list must be able to read the archive back using only the default that follows from its
        // name.
        EXPECT_EQ(Pack(std::string("list ") + c.archive), 0) << err;
    }
    // Overriding the default.
    ASSERT_EQ(Pack("create x.dat a.wav --plain-index"), 0) << err;
    CArcFile arc;
    ASSERT_TRUE(arc.Open("x.dat", false));
    // In x.dat the entry is found under its bare name, with no folder prefix.
    EXPECT_TRUE(arc.Find("a.wav"));
    EXPECT_EQ(Pack("list x.dat --plain-index"), 0) << err;
    EXPECT_EQ(Pack("list x.dat"), 1);  // read scrambled, the index is nonsense
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
}

TEST_F(PackToolTest, EmptyArchiveIsValid) {
    // With no inputs the tool still succeeds. It writes 16 zero bytes, which open as an archive of
    // zero entries.
    ASSERT_EQ(Pack("create wav.dat"), 0) << err;
    EXPECT_EQ(ReadFile("wav.dat"), Bytes(16, 0));
    CArcFile arc;
    ASSERT_TRUE(arc.Open("wav.dat", false));
    EXPECT_EQ(arc.Count(), 0);
}

TEST_F(PackToolTest, RefusesBadInput) {
    // The name is 19 letters plus ".scr", which is 23 bytes.
    WriteFile("abcdefghijklmnopqrs.scr", ToBytes("N"));   // 23 bytes: fits
    WriteFile("abcdefghijklmnopqrst.scr", ToBytes("N"));  // 24 bytes: too long
    // A backslash inside a name is refused with exit code 2.
    WriteFile("a\\b.scr", ToBytes("N"));
    WriteFile(Sj("表.scr"), ToBytes("N"));  // CP932 bytes on disk: 0x5C ends the character
    // This file is shorter than the 16 bytes of an empty archive.
    WriteFile("short.dat", Bytes(10, 0));
    Bytes damaged = BuildArchive({{"a.wav", ToBytes("data")}}, false);
    // This overwrites the first 32-bit field with 1000, so the archive claims far more entries
    // than it holds.
    PutU32(damaged, 0, 1000);
    WriteFile("damaged.wav", damaged);
    // Exit code 2 marks bad usage: names that are too long or repeated, unknown switches, and
    // missing arguments. Exit code 1 marks files that are missing, cannot be opened or are
    // damaged.
    const struct {
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {"create ok.dat abcdefghijklmnopqrs.scr", 0, ""},
        {"create long.dat abcdefghijklmnopqrst.scr", 2, "at most 23"},
        {"create dup.dat abcdefghijklmnopqrs.scr abcdefghijklmnopqrs.scr", 2, "same entry name"},
        {"create x.dat missing.scr", 1, "missing.scr"},
        {"create x.dat 'a\\b.scr'", 2, "backslash"},
        {"create x.dat '" + Sj("表.scr") + "'", 0, ""},
        {"create x.dat a.scr --frobnicate", 2, "unknown switch"},
        {"list", 2, "usage"},
        {"list missing.dat", 1, "cannot open"},
        {"list short.dat", 1, "not an archive"},
        {"list damaged.wav", 1, "counts 1000 entries"},
        {"list ok.dat --plain-index --scrambled-index", 2, "exclude"},
        {"extract ok.dat", 2, "usage"},
        {"extract damaged.wav out", 1, "damaged"},
        {"frobnicate", 2, "unknown command"},
        {"", 2, "usage"},
        {"picture", 2, "picture"},  // handed to the picture subcommand
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Pack(c.args), c.code) << err;
        // find("") always returns 0, so a case with an empty message checks only its exit code.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // A refused create leaves no archive behind.
    EXPECT_FALSE(GameFileExists("long.dat"));
    EXPECT_EQ(ReadFile("out/a.wav"), ToBytes("data"));  // what could be read was extracted
}

// The demo game folder holds the packed archives and no loose scripts.
TEST(DemoGame, PackedIntoArchives) {
    const std::string game = std::string(TALEX_BINARY_DIR) + "/demo-game/";
    struct stat st;
    // stat must fail here: the game folder must have no scr directory.
    EXPECT_NE(stat((game + "scr").c_str(), &st), 0) << "loose scripts in the game folder";
    CArcFile scr, cg, wav;
    // Following the naming rule, scr and cg are opened with scrambled indexes and wav with a plain
    // one.
    ASSERT_TRUE(scr.Open(game + "scr.dat", true));
    EXPECT_TRUE(cg.Open(game + "cg.dat", true));
    EXPECT_TRUE(wav.Open(game + "wav.dat", false));
    Bytes data;
    ASSERT_EQ(LoadGameFile("scr\\open.scr", &scr, data), GameFileStatus::kOk);
    EXPECT_EQ(data[0], 'X');
    DescrambleScript(data);
    Bytes source = ReadFile(std::string(TALEX_BINARY_DIR) + "/demo-src/scr/open.scr");
    ASSERT_FALSE(source.empty());
    // The first byte is left out of the comparison. The four-iterator form of std::equal also
    // requires both sides to have the same length.
    EXPECT_TRUE(std::equal(data.begin() + 1, data.end(), source.begin() + 1, source.end()));
}

}  // namespace
}  // namespace talex::test
