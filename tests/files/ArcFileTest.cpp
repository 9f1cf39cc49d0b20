/*
 * Tests CArcFile and the game-file helpers built on it. Open reads an indexed or a sequential
 * archive, Find or Select makes one entry current, and EntrySize, EntryAvailable and Read then act
 * on that entry. Overlays attached to an archive answer lookups before it, and LoadGameFile puts a
 * loose file on disk ahead of both. Each test builds its archives byte by byte in the scratch
 * folder that GameFolderTest makes current, so plain relative names reach them.
 */
#include <sys/stat.h>

#include "FilesFixture.h"
#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "platform/Encoding.h"

namespace talex::test {
namespace {

class ArcFileTest : public GameFolderTest {};

// Reads the entry the last Find or Select made current, as readers do.
std::string ReadCurrent(CArcFile& arc) {
    // The buffer is sized from the declared entry size, so an entry that runs past the end of the
    // file gives a shorter string, not padding.
    std::string s(size_t(arc.EntrySize()), '\0');
    int got = arc.Read(s.data(), int(s.size()));
    // A negative result from Read is treated as nothing read, so a failed read yields an empty
    // string.
    s.resize(size_t(got > 0 ? got : 0));
    return s;
}

TEST_F(ArcFileTest, FindsByLastComponentIgnoringAsciiCase) {
    // Twenty-three bytes plus the NUL fill the 24-byte name field exactly.
    const std::string name23 = "abcdefghijklmnopqrs.scr";  // 23 bytes, the longest name
    ASSERT_EQ(name23.size(), 23u);
    const std::string sjisName = Sj("表ソ.bmp");  // 0x5C trail bytes inside the name
    for (bool scrambled : {true, false}) {
        SCOPED_TRACE(scrambled);
        // The fourth entry equals the first when ASCII case is ignored, so it can only be reached
        // if lookup stops at the first match.
        WriteFile("a.dat", BuildArchive({{"open.scr", ToBytes("Nopen")},
                                         {name23, ToBytes("N23")},
                                         {sjisName, ToBytes("BMsjis")},
                                         {"OPEN.SCR", ToBytes("shadowed")}},
                                        scrambled));
        CArcFile arc;
        ASSERT_TRUE(arc.Open("a.dat", scrambled));
        // The shadowed duplicate still counts, so Count is 4.
        EXPECT_EQ(arc.Count(), 4);

        const struct {
            std::string path, content;
        } lookups[] = {
            {"scr\\Open.SCR", "Nopen"},  // the first equal entry wins
            {"open.scr", "Nopen"},         {"x/y\\OPEN.scr", "Nopen"},
            {"scr\\" + name23, "N23"},     {"scr\\ABCDEFGHIJKLMNOPQRS.SCR", "N23"},
            {"cg\\" + sjisName, "BMsjis"},
        };
        // Whatever comes before the last backslash is dropped, including any folder name and
        // forward slashes, and only the last component is compared with the stored names.
        for (const auto& l : lookups) {
            SCOPED_TRACE(l.path);
            ASSERT_TRUE(arc.Find(l.path));
            EXPECT_EQ(ReadCurrent(arc), l.content);
        }
        // The cases are a missing extension, a longer extension, a suffix of a stored name, an
        // empty path, and a trailing backslash that leaves an empty last component.
        for (const char* missing : {"scr\\open", "scr\\open.scr2", "pen.scr", "", "open.scr\\"}) {
            EXPECT_FALSE(arc.Find(missing)) << missing;
            // A failed Find leaves no current entry, so the size is 0 and Read gives 0 bytes.
            EXPECT_EQ(arc.EntrySize(), 0);
            char c;
            EXPECT_EQ(arc.Read(&c, 1), 0);
        }
    }
}

TEST_F(ArcFileTest, NamesCompareUpToTheirNul) {
    // The first name field holds "a.scr", a NUL and then junk; the second fills all 24 bytes and
    // has no NUL.
    Bytes image = BuildArchive({{std::string("a.scr\0junk", 10), ToBytes("A")},
                                {"abcdefghijklmnopqrstuvwx", ToBytes("B")}},  // 24 bytes, no NUL
                               true);
    WriteFile("a.dat", image);
    CArcFile arc;
    ASSERT_TRUE(arc.Open("a.dat", true));
    EXPECT_TRUE(arc.Find("a.scr"));
    // The last component here is "junk", which follows the NUL inside the stored field and so is
    // never compared.
    EXPECT_FALSE(arc.Find("a.scr\\junk"));
    // EntryName still returns a terminated 24-character string when the field has no NUL.
    EXPECT_STREQ(arc.EntryName(1), "abcdefghijklmnopqrstuvwx");
    EXPECT_TRUE(arc.Find("abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(ReadCurrent(arc), "B");
}

TEST_F(ArcFileTest, CountSelectAndEntryName) {
    WriteFile("a.dat",
              BuildArchive({{"one.scr", ToBytes("111")}, {"two.scr", ToBytes("22")}}, true));
    CArcFile arc;
    ASSERT_TRUE(arc.Open("a.dat", true));
    EXPECT_STREQ(arc.EntryName(0), "one.scr");
    EXPECT_STREQ(arc.EntryName(1), "two.scr");
    // Valid indexes run from 0 to Count()-1; anything outside gives nullptr from EntryName and
    // false from Select.
    EXPECT_EQ(arc.EntryName(2), nullptr);
    EXPECT_EQ(arc.EntryName(-1), nullptr);
    ASSERT_TRUE(arc.Select(1));
    EXPECT_EQ(ReadCurrent(arc), "22");
    EXPECT_FALSE(arc.Select(2));
    EXPECT_FALSE(arc.Select(-1));

    // Close clears the index and the current entry, so the archive acts as if it held nothing.
    arc.Close();
    EXPECT_EQ(arc.Count(), 0);
    EXPECT_FALSE(arc.Find("one.scr"));
    EXPECT_EQ(arc.EntrySize(), 0);
}

TEST_F(ArcFileTest, CountZeroOpensAndFindsNothing) {
    // An archive with a count of zero is a valid, empty archive and does not make Open fail.
    WriteFile("wav.dat", BuildArchive({}, false));
    CArcFile arc;
    ASSERT_TRUE(arc.Open("wav.dat", false));
    EXPECT_EQ(arc.Count(), 0);
    EXPECT_FALSE(arc.Find("wav\\a.wav"));
}

TEST_F(ArcFileTest, OverlaysWinInTurn) {
    WriteFile("cg.dat", BuildArchive({{"a.bmp", ToBytes("main a")},
                                      {"b.bmp", ToBytes("main b")},
                                      {"c.bmp", ToBytes("main c")}},
                                     true));
    WriteFile(
        "arc2.cg",
        BuildArchive({{"b.bmp", ToBytes("overlay b")}, {"c.bmp", ToBytes("overlay c")}}, true));
    // The innermost overlay is unscrambled while the two outer archives are scrambled, so each
    // level keeps its own scramble flag.
    WriteFile("arc3.cg", BuildArchive({{"c.bmp", ToBytes("overlay of overlay c")}}, false));
    CArcFile arc;
    ASSERT_TRUE(arc.Open("cg.dat", true));
    ASSERT_TRUE(arc.AttachOverlay("arc2.cg", true));
    // Overlay() returns the attached overlay, which can carry an overlay of its own; each level's
    // overlay wins over that level.
    ASSERT_TRUE(arc.Overlay()->AttachOverlay("arc3.cg", false));

    const struct {
        const char* path;
        const char* content;
    } cases[] = {
        {"cg\\a.bmp", "main a"},
        {"cg\\B.bmp", "overlay b"},
        {"cg\\c.bmp", "overlay of overlay c"},
        {"cg\\a.bmp", "main a"},  // a later main entry after an overlay hit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(arc.Find(c.path));
        EXPECT_EQ(arc.EntrySize(), int(std::strlen(c.content)));
        EXPECT_EQ(ReadCurrent(arc), c.content);
    }

    // Attaching again replaces the overlay (as the sound archive's start-up does).
    ASSERT_TRUE(arc.AttachOverlay("arc3.cg", false));
    // The new overlay holds only c.bmp and arc2.cg is no longer attached, so b comes from the main
    // archive again.
    ASSERT_TRUE(arc.Find("cg\\b.bmp"));
    EXPECT_EQ(ReadCurrent(arc), "main b");
}

TEST_F(ArcFileTest, MissingOverlayLeavesTheArchiveWhole) {
    WriteFile("scr.dat", BuildArchive({{"open.scr", ToBytes("Nopen")}}, true));
    CArcFile arc;
    ASSERT_TRUE(arc.Open("scr.dat", true));
    // A missing overlay file makes AttachOverlay return false and leaves the main archive open and
    // usable.
    EXPECT_FALSE(arc.AttachOverlay("arc2.scr", true));
    ASSERT_TRUE(arc.Find("scr\\open.scr"));
    EXPECT_EQ(ReadCurrent(arc), "Nopen");
}

TEST_F(ArcFileTest, OpenFailures) {
    CArcFile arc;
    EXPECT_FALSE(arc.Open("missing.dat", true));
    EXPECT_FALSE(arc.Find("x"));
    ASSERT_EQ(mkdir("folder.dat", 0755), 0);
    EXPECT_FALSE(arc.Open("folder.dat", true));
    // Fifteen bytes is one byte short of the 16-byte header.
    WriteFile("short.dat", Bytes(15, 0));
    EXPECT_FALSE(arc.Open("short.dat", true));
    Bytes negative(16, 0);
    // A count of 0xFFFFFFFF reads as a negative entry count, and Open refuses it.
    PutU32(negative, 0, 0xFFFFFFFFu);
    WriteFile("negative.dat", negative);
    EXPECT_FALSE(arc.Open("negative.dat", false));
    EXPECT_EQ(arc.Count(), 0);
}

// Damaged indexes: nothing is read outside the file, entries beyond it give
// short reads, and the count never exceeds what the file holds.
TEST_F(ArcFileTest, DamagedArchivesReadSafely) {
    // Layout: a 16-byte header, two 32-byte index records, then "alpha" at offset 80 and "bravo!"
    // at 85, giving a 91-byte file. Record 0's offset field is at byte 16 and its size field at
    // byte 20.
    Bytes good = BuildArchive({{"a.scr", ToBytes("alpha")}, {"b.scr", ToBytes("bravo!")}}, false);
    struct Case {
        const char* what;
        Bytes image;
        int count;
        int sizeA, availableA;
    };
    // Returns a copy of the good image with one little-endian 32-bit field overwritten.
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        PutU32(b, at, v);
        return b;
    };
    const int fileSize = int(good.size());
    // The count is limited to the whole records that fit after the header: (91-16)/32 = 2 for the
    // huge count, and (60-16)/32 = 1 for the cut index. For the oversized entry, 91-80 = 11 bytes
    // are available. A size of 0x90000000 reads back as a negative int.
    const Case cases[] = {
        {"count beyond the file", with(0, 0x7FFFFFFF), 2, 5, 5},
        // The data bytes read as a third entry whose name has no NUL.
        {"count beyond the index",
         [&] {
             // The 40 extra bytes give (131-16)/32 = 3 whole records. The third record covers the
             // data bytes at 80..111, so its name field holds no NUL.
             Bytes b = with(0, 3);
             b.insert(b.end(), 40, 'z');
             return b;
         }(),
         3, 5, 5},
        {"offset past the end", with(16, 0xFFFFFF00u), 2, 5, 0},
        {"size past the end", with(20, 1000), 2, 1000, fileSize - 80},
        {"size over 2 GB", with(20, 0x90000000u), 2, int(0x90000000u), fileSize - 80},
        {"index cut short", Bytes(good.begin(), good.begin() + 60), 1, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("bad.dat", c.image);
        CArcFile arc;
        ASSERT_TRUE(arc.Open("bad.dat", false));
        EXPECT_EQ(arc.Count(), c.count);
        for (int i = 0; i < arc.Count(); ++i) {
            ASSERT_NE(arc.EntryName(i), nullptr);
            // Even names taken from data bytes come back terminated and no longer than the 24-byte
            // field.
            EXPECT_LE(std::strlen(arc.EntryName(i)), 24u);
        }
        ASSERT_TRUE(arc.Find("a.scr"));
        EXPECT_EQ(arc.EntrySize(), c.sizeA);
        EXPECT_EQ(arc.EntryAvailable(), c.availableA);

        std::vector<uint8_t> out;
        GameFileStatus st = LoadGameFile("scr\\a.scr", &arc, out);
        // Status rules: a declared size of zero or less is kBadSize, a whole entry is kOk, and a
        // partly present entry is kShortRead.
        if (c.sizeA <= 0)
            EXPECT_EQ(st, GameFileStatus::kBadSize);
        else if (c.availableA == c.sizeA)
            EXPECT_EQ(st, GameFileStatus::kOk);
        else
            EXPECT_EQ(st, GameFileStatus::kShortRead);
        // The output never holds more bytes than the file really has for the entry.
        EXPECT_LE(out.size(), size_t(std::max(c.availableA, 0)));
    }
}

TEST_F(ArcFileTest, SequentialLayout) {
    // 4096 bytes skipped, then records of a 32-byte header and data padded
    // to 16 bytes; headers scrambled each on its own.
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled);
        Bytes image(4096, 0xAA);
        auto record = [&](const std::string& name, const std::string& data) {
            // A 32-byte header holds the 4-byte data size, then the name.
            Bytes h(32, 0);
            PutU32(h, 0, uint32_t(data.size()));
            std::memcpy(&h[4], name.data(), name.size());
            // Each header is scrambled from key offset 0, rather than continuing the key across
            // records.
            if (scrambled) XorScramble(h.data(), h.size(), 0);
            image.insert(image.end(), h.begin(), h.end());
            image.insert(image.end(), data.begin(), data.end());
            // Pads the data up to a multiple of 16: 17 bytes get 15, 3 get 13, 16 get none.
            image.resize(image.size() + (16 - data.size() % 16) % 16, 0xEE);
        };
        record("first.wav", "0123456789abcdefg");  // 17 bytes, padded to 32
        record("second.wav", "xyz");
        record("third.wav", "0123456789abcdef");  // exactly 16
        // Twenty bytes are fewer than a 32-byte header, so the scan stops and Count is 3.
        image.resize(image.size() + 20);          // a header cut short ends the scan
        WriteFile("seq.dat", image);

        CArcFile arc;
        // The third argument selects the sequential layout.
        ASSERT_TRUE(arc.Open("seq.dat", scrambled, true));
        ASSERT_EQ(arc.Count(), 3);
        // 4096 skipped bytes plus the 32-byte header put the first data at 4128. Its 17 bytes
        // padded to 32, plus the next header, put the second data at 4192.
        EXPECT_EQ(arc.EntryAt(0)->offset, 4128u);
        EXPECT_EQ(arc.EntryAt(1)->offset, 4128u + 32 + 32);
        ASSERT_TRUE(arc.Find("wav\\SECOND.wav"));
        EXPECT_EQ(ReadCurrent(arc), "xyz");
        ASSERT_TRUE(arc.Find("third.wav"));
        EXPECT_EQ(ReadCurrent(arc), "0123456789abcdef");

        // The overlay takes the parent's layout.
        ASSERT_TRUE(arc.AttachOverlay("seq.dat", scrambled));
        EXPECT_TRUE(arc.Find("first.wav"));
    }
    // After the 4096 skipped bytes only 10 remain, too few for one header, so no entry is found
    // and Open fails.
    WriteFile("empty.dat", Bytes(4096 + 10, 0));
    CArcFile arc;
    EXPECT_FALSE(arc.Open("empty.dat", false, true));
}

TEST_F(ArcFileTest, LooseFileWinsOverBothArchives) {
    WriteFile(
        "cg.dat",
        BuildArchive({{"pic.bmp", ToBytes("from cg.dat")}, {"only.bmp", ToBytes("main")}}, true));
    WriteFile("arc2.cg", BuildArchive({{"pic.bmp", ToBytes("from arc2.cg")}}, true));
    CArcFile arc;
    ASSERT_TRUE(arc.Open("cg.dat", true));
    ASSERT_TRUE(arc.AttachOverlay("arc2.cg", true));

    std::vector<uint8_t> out;
    bool fromArchive = false;
    // The overlay answers before cg.dat, and fromArchive reports that the bytes came from an
    // archive.
    ASSERT_EQ(LoadGameFile("cg\\pic.bmp", &arc, out, &fromArchive), GameFileStatus::kOk);
    EXPECT_EQ(out, ToBytes("from arc2.cg"));
    EXPECT_TRUE(fromArchive);

    // The upper-case folder and file names on disk are found by the lower-case game path.
    ASSERT_EQ(mkdir("CG", 0755), 0);  // folders match without regard to case
    WriteFile("CG/Pic.BMP", ToBytes("loose"));
    ASSERT_EQ(LoadGameFile("cg\\pic.bmp", &arc, out, &fromArchive), GameFileStatus::kOk);
    EXPECT_EQ(out, ToBytes("loose"));
    EXPECT_FALSE(fromArchive);

    EXPECT_TRUE(ReadGameFile("cg\\only.bmp", &arc, out));
    EXPECT_EQ(out, ToBytes("main"));
    // With no archive, GameFileFound still finds the loose file.
    EXPECT_TRUE(GameFileFound("cg\\pic.bmp", nullptr));
    EXPECT_TRUE(GameFileFound("cg\\only.bmp", &arc));
    EXPECT_FALSE(GameFileFound("cg\\none.bmp", &arc));
    EXPECT_EQ(LoadGameFile("cg\\none.bmp", &arc, out), GameFileStatus::kNotFound);
    // With a null archive only loose files count, and only.bmp exists only inside the archive.
    EXPECT_EQ(LoadGameFile("cg\\only.bmp", nullptr, out), GameFileStatus::kNotFound);

    WriteFile("CG/empty.bmp", {});
    // An empty loose file is reported as kBadSize, not as a successful empty read.
    EXPECT_EQ(LoadGameFile("cg\\empty.bmp", &arc, out), GameFileStatus::kBadSize);
}

// ArchiveForPath picks one of the three global archives by file ending, ignoring case. An ending
// it does not know, or no ending at all, gives nullptr.
TEST(GameFile, ArchiveByEnding) {
    CArcFile scr, cg, wav;
    g_scrArc = &scr;
    g_cgArc = &cg;
    g_wavArc = &wav;
    EXPECT_EQ(ArchiveForPath("scr\\open.SCR"), &scr);
    EXPECT_EQ(ArchiveForPath("cg\\bg01.bmp"), &cg);
    EXPECT_EQ(ArchiveForPath("cg\\bg01.Psd"), &cg);
    EXPECT_EQ(ArchiveForPath("wav\\se.WAV"), &wav);
    EXPECT_EQ(ArchiveForPath("wav\\bgm.ogg"), nullptr);
    EXPECT_EQ(ArchiveForPath("scr"), nullptr);
    // The globals are reset because they point at locals that are destroyed when the test ends.
    g_scrArc = g_cgArc = g_wavArc = nullptr;
}

}  // namespace
}  // namespace talex::test
