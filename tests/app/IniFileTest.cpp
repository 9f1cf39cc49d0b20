/*
 * Tests of IniFile, which loads a text file into sections of keys, answers ReadInteger, ReadBool
 * and ReadString with the caller's default when a section or key is missing or its value cannot be
 * used, and edits lines in place before Save. Reads are checked on a file that mixes stray lines,
 * repeated sections, hex, quotes and both line endings. Writes are checked for keeping comments
 * and blank lines, and for giving back the same string from WriteString after Save and Load.
 */
#include <gtest/gtest.h>

#include "app/IniFile.h"
#include "support/TempDir.h"

using talex::IniFile;
using talex::test::TempDir;

TEST(IniFile, ReadsLikeTheProfileFunctions) {
    TempDir dir;
    // The first two lines give no usable key, and the endings change from CRLF to LF at [Font], so
    // the reads below also show that both endings are taken.
    dir.Write("a.ini",
              "garbage line without equals\r\n"
              "=value without key\r\n"
              "[Display]\r\n"
              "  Window = 0  \r\n"
              "Refresh=abc\r\n"
              "Time=$10\r\n"
              "Date=0x2\r\n"
              "; a comment=5\r\n"
              "[ display ]\r\n"
              "TimeTop=7\r\n"
              "[Font]\n"
              "Name=\"quoted name\"\n"
              "Style=-3\n"
              "Big=99999999999\n"
              "[broken\n"
              "Half=1\n");
    IniFile ini;
    ini.Load(dir / "a.ini");
    EXPECT_EQ(ini.ReadInteger("DISPLAY", "window", 1), 0);       // names ignore case
    EXPECT_FALSE(ini.ReadBool("Display", "Window", true));
    EXPECT_EQ(ini.ReadInteger("Display", "Refresh", 60), 60);    // unparsable: default
    EXPECT_EQ(ini.ReadInteger("Display", "Time", 0), 16);        // $ hex
    EXPECT_TRUE(ini.ReadBool("Display", "Date", false));         // any non-zero is true
    EXPECT_EQ(ini.ReadInteger("Display", "; a comment", 1), 1);  // comments are not keys
    // TimeTop stands under the second header, "[ display ]", yet is found under Display, so a
    // repeated section name that differs only in blanks and case joins the earlier section.
    EXPECT_EQ(ini.ReadInteger("Display", "TimeTop", 0), 7);      // section names trimmed
    EXPECT_EQ(ini.ReadString("Font", "Name", ""), "quoted name");
    EXPECT_EQ(ini.ReadInteger("Font", "Style", 0), -3);
    EXPECT_EQ(ini.ReadInteger("Font", "Big", 4), 4);             // out of range: default
    EXPECT_EQ(ini.ReadString("Missing", "Key", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Font", "Missing", "dflt"), "dflt");
}

TEST(IniFile, MissingFileGivesDefaults) {
    IniFile ini;
    // Load is given a path under a directory that does not exist; it reports nothing here, and the
    // reads must still fall back to their defaults.
    ini.Load("/nonexistent/dir/x.ini");
    EXPECT_EQ(ini.ReadInteger("A", "B", 42), 42);
    EXPECT_TRUE(ini.ReadBool("A", "B", true));
}

TEST(IniFile, WritesInPlaceAndKeepsOtherLines) {
    TempDir dir;
    dir.Write("a.ini", "; kept comment\r\n[One]\r\nA=1\r\nB=2\r\n\r\n[Two]\r\nC=3\r\n");
    IniFile ini;
    ini.Load(dir / "a.ini");
    ini.WriteInteger("one", "b", 20);          // replaced where it stands
    ini.WriteString("One", "New Key", "x y");  // appended to its section
    ini.WriteBool("Three", "D", true);         // a new section at the end
    ASSERT_TRUE(ini.Save(dir / "a.ini"));
    // The replaced key takes the case it was written with ("b", not "B"), the new key goes after A
    // and b but before the blank line, and [Three] comes after the last line of the file.
    EXPECT_EQ(dir.Read("a.ini"),
              "; kept comment\r\n[One]\r\nA=1\r\nb=20\r\nNew Key=x y\r\n\r\n[Two]\r\nC=3\r\n"
              "[Three]\r\nD=1\r\n");
    IniFile again;
    again.Load(dir / "a.ini");
    EXPECT_EQ(again.ReadString("One", "New Key", ""), "x y");
}

TEST(IniFile, ValuesReadBackAsWritten) {
    // Reading trims blanks and takes off one pair of quotes; writing must
    // keep values that either would change.
    const char* values[] = {"plain", "\tbc", "x ", " ", "\"quoted\"", "'single'", "\"\"",
                            "\"", "a \"b\" c", "\"half", ""};
    TempDir dir;
    IniFile ini;
    // The number of entries in values, so adding a value needs no other change.
    const size_t n = sizeof values / sizeof values[0];
    for (size_t i = 0; i < n; ++i) ini.WriteString("User", "K" + std::to_string(i), values[i]);
    ASSERT_TRUE(ini.Save(dir / "a.ini"));
    IniFile back;
    back.Load(dir / "a.ini");
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(back.ReadString("User", "K" + std::to_string(i), "missing"), values[i])
            << values[i];
    // A value that reading would leave as it is is written bare.
    EXPECT_NE(dir.Read("a.ini").find("K0=plain\r\n"), std::string::npos);  // no quotes needed
}
