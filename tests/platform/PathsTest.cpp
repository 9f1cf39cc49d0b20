#include <gtest/gtest.h>

#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

using namespace talex;
using talex::test::ScopedChdir;
using talex::test::TempDir;

TEST(Paths, BackslashInsideATwoByteCharacterIsNotASeparator) {
    // "ソ" is 83 5C in CP932: its second byte is a backslash.
    std::string so = Sj("ソ");
    ASSERT_EQ(so, "\x83\x5C");
    auto parts = SplitGamePath("cg\\" + so + "\\a.bmp");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], so);
    // A lead byte before a byte that no character ends with (below 0x40, as
    // '/' and NUL are) stands alone: the separator after it still separates.
    using P = std::vector<std::string>;
    EXPECT_EQ(SplitGamePath("cg\x81/a.bmp"), (P{"cg\x81", "a.bmp"}));
    EXPECT_EQ(SplitGamePath(std::string("cg\xFB\0\\x", 6)), (P{std::string("cg\xFB\0", 4), "x"}));
    EXPECT_EQ(BaseNameNoExt("scr\\Open.SCR"), "Open");
    EXPECT_EQ(BaseNameNoExt("scr/" + so + ".scr"), so);
}

TEST(Paths, ResolvesComponentsWithoutCaseAndInBothEncodings) {
    TempDir dir;
    dir.Write("Scr/open.scr", "x");
    dir.Write(Cp932ToUtf8(Sj("表")) + "/" + Cp932ToUtf8(Sj("能")) + ".bmp", "y");  // UTF-8 on disk
    dir.Write(Sj("ソ") + ".wav", "z");                                           // CP932 on disk
    ScopedChdir cd(dir.path());
    EXPECT_EQ(ResolveGamePath("scr\\OPEN.SCR"), "Scr/open.scr");
    EXPECT_TRUE(GameFileExists("SCR\\open.scr"));
    EXPECT_TRUE(GameFileExists(Sj("表") + "\\" + Sj("能") + ".BMP"));
    EXPECT_TRUE(GameFileExists(Sj("ソ") + ".wav"));
    EXPECT_FALSE(GameFileExists("scr\\missing.scr"));
    EXPECT_FALSE(GameFileExists("scr"));  // a folder is not a file
    // A new file keeps the folder that exists and the name as given.
    EXPECT_EQ(ResolveGamePath("SCR\\New.dat"), "Scr/New.dat");
}

TEST(Paths, CaseIsIgnoredForAsciiLettersOnly) {
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"scr\\Open.SCR", "SCR\\open.scr", true},
        {Sj("ア"), Sj("ア"), true},
        {Sj("ア"), Sj("ヂ"), false},  // 83 41 and 83 61: second bytes are no letters
        {Sj("ア") + "B", Sj("ア") + "b", true},
        {"[", "{", false},
        {"open", "ope", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << Cp932ToUtf8(c.a) << " " << Cp932ToUtf8(c.b);
    ASSERT_EQ(Sj("ア"), "\x83\x41");
    ASSERT_EQ(Sj("ヂ"), "\x83\x61");

    TempDir dir;
    dir.Write(Sj("ア") + ".bmp", "x");  // CP932 on disk
    ScopedChdir cd(dir.path());
    EXPECT_TRUE(GameFileExists(Sj("ア") + ".BMP"));
    EXPECT_FALSE(GameFileExists(Sj("ヂ") + ".bmp"));
}

TEST(Paths, Cp932RoundTripAndLeadBytes) {
    EXPECT_EQ(Cp932ToUtf8(Sj("デスクトップを 800 × 600")), "デスクトップを 800 × 600");
    EXPECT_EQ(Utf8ToCp932("abc"), "abc");
    EXPECT_EQ(Cp932ToUtf8("a\x80z"), "a z");  // an invalid byte becomes a blank
    // A broken UTF-8 sequence becomes one '?'; what follows it is kept.
    EXPECT_EQ(Utf8ToCp932("\xe5\x90q\xe5x\xf0\x9f\x98y\xc3"), "?q?x?y?");
    const struct {
        unsigned char b;
        bool lead;
    } cases[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, true}, {0xA1, false},
                 {0xBF, false}, {0xC0, true}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
    for (const auto& c : cases) EXPECT_EQ(IsLeadByte(c.b), c.lead) << int(c.b);
}

// While the engine runs, a name from a script, an archive or the .ini never
// leaves the game folder; a player's own path (a dropped file) stays as given.
TEST(Paths, ConfinedNamesStayInsideTheGameFolder) {
    TempDir root;
    root.Write("outside.scr", "x");
    root.Write("game/scr/open.scr", "y");
    root.Write("game/cg/a.bmp", "z");
    ScopedChdir cd(root / "game");
    const std::string outside = root / "outside.scr";
    ConfineToGameFolder(true);
    for (const std::string& name :
         {std::string("..\\outside.scr"), std::string("scr\\..\\..\\outside.scr"),
          std::string("../outside.scr"), outside, std::string("\\tmp\\x"), std::string("C:outside.scr"),
          std::string("cg\\..\\scr\\open.scr")}) {
        EXPECT_EQ(ResolveGamePath(name), "") << name;
        EXPECT_FALSE(GameFileExists(name)) << name;
    }
    EXPECT_EQ(ResolveGamePath("scr\\open.scr"), "scr/open.scr");
    EXPECT_EQ(ResolveGamePath("cg\\..x.bmp"), "cg/..x.bmp");  // only ".." itself climbs
    // A name ends at a NUL, as it would on opening: what is checked is what
    // is opened.
    EXPECT_EQ(ResolveGamePath(std::string("..\0x", 4)), "");
    EXPECT_EQ(ResolveGamePath(std::string("scr\\open.scr\0..\\x", 17)), "scr/open.scr");
    // A broken character does not hide a separator, which would have left a
    // ".." in the name.
    EXPECT_EQ(ResolveGamePath("\x81/..\\x"), "");
    {
        PlayerPathScope dropped;
        EXPECT_TRUE(GameFileExists(outside));
    }
    EXPECT_FALSE(GameFileExists(outside));
    ConfineToGameFolder(false);
    EXPECT_TRUE(GameFileExists("..\\outside.scr"));  // the tools' own paths
}
