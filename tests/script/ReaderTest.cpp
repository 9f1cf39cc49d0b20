// Loading scripts and the token and line readers.
#include <cstring>

#include "ScriptFixture.h"

namespace talex::test {
namespace {

class ReaderTest : public ScriptTest {
protected:
    std::string Token(int capacity = CScript::kLineSize) {
        return script_->TakeToken(capacity);
    }
};

TEST_F(ReaderTest, PlainAndScrambledScriptsReadAlike) {
    const std::string text = "msg \"a b\"\r\nbg1 room\r\n";
    std::string scrambled = "X" + text;
    const unsigned char key[7] = {0x5C, 0x1E, 0x67, 0x2B, 0x09, 0x71, 0x3A};
    for (size_t i = 1; i < scrambled.size(); ++i) scrambled[i] ^= key[(i - 1) % 7];
    WriteRaw("scr/x.scr", scrambled);
    ASSERT_TRUE(Load("x"));
    EXPECT_EQ(script_->Data()[0], 'N');
    EXPECT_EQ(std::string(script_->Data() + 1, script_->Size() - 1), text);
    EXPECT_EQ(Token(), "msg");
    EXPECT_EQ(Token(), "a b");
    EXPECT_EQ(Token(), "bg1");
    EXPECT_EQ(Token(), "room");
    EXPECT_EQ(script_->LineNumber(), 2);
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(script_->LineNumber(), 3);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReaderTest, OneByteAndEmptyScripts) {
    WriteRaw("scr/one.scr", "N");
    ASSERT_TRUE(Load("one"));
    EXPECT_EQ(Token(), "");
    EXPECT_TRUE(Errors().empty());

    WriteRaw("scr/empty.scr", "");
    EXPECT_FALSE(Load("empty"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], (std::vector<std::string>{
                               "SCRIPT (485)", "スクリプトエラー", "サイズがおかしい ",
                               "scr\\empty.scr"}));
    EXPECT_EQ(script_->Size(), 0);
}

TEST_F(ReaderTest, MissingScriptIsReportedWithItsPath) {
    EXPECT_FALSE(Load("nothere"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], (std::vector<std::string>{
                               "SCRIPT (478)", "スクリプトエラー", "オープンできません ",
                               "scr\\nothere.scr"}));
}

TEST_F(ReaderTest, PathsMatchWithoutRegardToCase) {
    WriteRaw("scr/Open.SCR", "Nabc");
    ASSERT_TRUE(Load("open"));
    EXPECT_EQ(Token(), "abc");
    EXPECT_STREQ(script_->ScriptPath(), "scr\\open.scr");
}

TEST_F(ReaderTest, TokenEnds) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        // A line feed alone does not end an unquoted token; CR LF does.
        {"ab\ncd ef", {"ab\ncd", "ef"}},
        {"ab\r\ncd", {"ab", "cd"}},
        {"\t  ab\t\r\n  \r\n\tcd", {"ab", "cd"}},
        {"\"a b\"c d", {"a b", "c", "d"}},
        {"\"x\r\ny\" z", {"x\r\ny", "z"}},
        // A zero byte ends an unquoted token and, met first, the script.
        {std::string("ab\0cd", 5), {"ab"}},
        {"\"open", {"open"}},
        {"ab \"", {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteRaw("scr/t.scr", "N" + c.text);
        ASSERT_TRUE(Load("t"));
        for (const std::string& t : c.tokens) EXPECT_EQ(Token(), t);
        EXPECT_EQ(Token(), "");
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReaderTest, QuotedTokenEndsJustPastItsClosingQuote) {
    WriteRaw("scr/q.scr", "N\"a b\"X");
    ASSERT_TRUE(Load("q"));
    char buf[64];
    script_->ReadToken(buf, sizeof buf);
    EXPECT_STREQ(buf, "a b");
    script_->Advance(static_cast<int>(std::strlen(buf)));
    EXPECT_EQ(script_->Position(), 6);
    EXPECT_EQ(script_->ByteAt(script_->Position()), 'X');
}

TEST_F(ReaderTest, ArgumentLengthLimit) {
    std::string t63(63, 'a'), t64(64, 'b');
    WriteScript("len", t63 + " " + t64 + " next");
    ASSERT_TRUE(Load("len"));
    EXPECT_EQ(Token(64), t63);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Token(64), std::string(63, 'b'));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(ErrorText(0), "トークンが長すぎる ");
    EXPECT_EQ(Errors()[0][0], "len (1)");
    // The rest of an over-long token is read as the next token.
    EXPECT_EQ(Token(64), "b");
    EXPECT_EQ(Token(64), "next");
}

TEST_F(ReaderTest, LongLinesAreReportedWhenCopied) {
    struct Case {
        size_t length;
        bool reported;
    } cases[] = {{1023, false}, {1024, true}, {3000, true}};
    for (const Case& c : cases) {
        testHost().Reset();
        WriteScript("long", std::string(c.length, 'x') + "\r\nnext");
        ASSERT_TRUE(Load("long"));
        script_->CopyCurrentLine();
        EXPECT_EQ(std::strlen(script_->LineText()), std::min<size_t>(c.length, 1023));
        EXPECT_EQ(Errors().size(), c.reported ? 1u : 0u) << c.length;
        if (c.reported) {
            EXPECT_EQ(ErrorText(0), "１行が１０２４文字を超えている ");
        }
    }
}

TEST_F(ReaderTest, ErrorReportNamesScriptAndLine) {
    WriteScript("open", std::string(11, '\n') + std::string(70, 'z'));
    ASSERT_TRUE(Load("open"));
    Token(64);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0][0], "open (12)");
    EXPECT_EQ(Errors()[0][1], "スクリプトエラー");
}

TEST_F(ReaderTest, AssignmentDetection) {
    EXPECT_TRUE(CScript::ContainsAssignment("A=1"));
    EXPECT_TRUE(CScript::ContainsAssignment("@x=1"));
    EXPECT_FALSE(CScript::ContainsAssignment("bg1"));
    // "＝" is 0x81 0x81; "ｰ"... a trail byte 0x3D must not count as "=".
    EXPECT_FALSE(CScript::ContainsAssignment("\x83\x3D"));
    EXPECT_TRUE(CScript::ContainsAssignment("\x83\x3D="));
}

// Voice ordinals of a script: the positions at which each registered voice
// command stands, in script order.
std::vector<int32_t> Voices() { return g_readList.Positions("scr\\v.scr"); }

TEST_F(ReaderTest, VoicePrescan) {
    struct Case {
        std::string text;
        std::vector<int32_t> positions;  // offsets in the file (marker = 0)
    } cases[] = {
        {"\r\nvo a\r\nvo\tb", {3, 9}},
        // "vo" must follow a blank, tab or line end; "avo" and "vol" do not count.
        {" avo a\r\n vol b\r\n vor c", {}},
        // Nothing after ";" on its line is scanned.
        {"; vo a\r\n vo b", {10}},
        // vo_sel 3 reserves four ordinals before the next vo.
        {" vo_sel 3\r\n vo x", {2, 9, 9, 9, 13}},
        {" vo_sel   2", {2, 9, 9}},
        // A two-byte character hides its trail byte from the scan.
        {"\x83vo a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteRaw("scr/v.scr", "N" + c.text);
        ASSERT_TRUE(Load("v"));
        EXPECT_EQ(Voices(), c.positions);
    }
}

TEST_F(ReaderTest, VoiceOrdinalLookup) {
    WriteRaw("scr/v.scr", "N vo_sel 3\r\n vo x");
    ASSERT_TRUE(Load("v"));
    EXPECT_EQ(g_readList.FindId("SCR\\V.SCR", 13), 4);
    EXPECT_EQ(g_readList.FindId("scr\\v.scr", 99), 0);
}

TEST_F(ReaderTest, ReadModeRegistersNoVoices) {
    WriteRaw("scr/v.scr", "N\r\nvo a");
    g_saveData.flags[2023] = 1;
    ASSERT_TRUE(Load("v"));
    EXPECT_TRUE(Voices().empty());
}

TEST_F(ReaderTest, VoiceTableStopsAtItsLimit) {
    std::string text;
    for (int i = 0; i < 4100; ++i) text += " vo a";
    WriteRaw("scr/v.scr", "N" + text);
    ASSERT_TRUE(Load("v"));
    EXPECT_EQ(Voices().size(), 4096u);
    EXPECT_EQ(g_readList.FindId("scr\\v.scr", 7), 1);
    // A full table without the offset answers -1: the voice command reports it.
    EXPECT_EQ(g_readList.FindId("scr\\v.scr", 2 + 5 * 4099), -1);
}

TEST_F(ReaderTest, ResourceCheck) {
    WriteRaw("scr/here.scr", "N");
    EXPECT_TRUE(script_->ResourceExists("scr\\HERE.scr", false));
    EXPECT_FALSE(script_->ResourceExists("cg\\none.bmp", true));
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(script_->ResourceExists("cg\\none.bmp", false));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(ErrorText(0), "ファイルが存在しない cg\\none.bmp");
}

}  // namespace
}  // namespace talex::test
