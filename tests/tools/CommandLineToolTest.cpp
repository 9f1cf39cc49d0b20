// What every command-line user tries first (--help, --version), and the
// archive tool taking scripts written in UTF-8.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "files/Scramble.h"
#include "platform/Encoding.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

namespace talex::test {
namespace {

// The exit code and both output streams of one program run; the exit code is -1 when the program
// did not exit normally.
struct Output {
    int exitCode = -1;
    std::string out, err;
};

// stdin comes from /dev/null, so a program that waits for input gets end of file instead of
// hanging; stdout and stderr go to separate per-process files that are read and then deleted.
Output RunProgram(const std::string& program, const std::string& args) {
    const std::string base = "/tmp/talex-cl-" + std::to_string(getpid());
    const std::string cmd = ShellQuote(std::string(TALEX_BINARY_DIR) + "/" + program) + " " + args +
                            " </dev/null >" + base + ".out 2>" + base + ".err";
    const int status = std::system(cmd.c_str());
    Output o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(base + ".out"), err(base + ".err");
    o.out.assign(std::istreambuf_iterator<char>(out), {});
    o.err.assign(std::istreambuf_iterator<char>(err), {});
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return o;
}

TEST(CommandLineToolTest, HelpAndVersionAnswerOnStdoutAndSucceed) {
    struct Case {
        const char* program;
        const char* args;
        const char* starts;
    } cases[] = {
        {"talex", "--help", "usage: talex [--game DIR]"},
        {"talex", "-h", "usage: talex [--game DIR]"},
        {"talex", "--version", "talex 2.70\n"},
        {"talex-pack", "--version", "talex-pack 2.70\n"},
        {"talex-pack", "--help", "usage: talex-pack COMMAND"},
        {"talex-pack", "check --help", "usage: talex-pack check"},
    };
    // Each case must succeed, print output that starts with the expected text, and write nothing
    // to stderr.
    for (const Case& c : cases) {
        const Output o = RunProgram(c.program, c.args);
        EXPECT_EQ(o.exitCode, 0) << c.program << " " << c.args << "\n" << o.err;
        // rfind at position 0 returns 0 only when out begins with starts, which makes this a
        // prefix test.
        EXPECT_EQ(o.out.rfind(c.starts, 0), 0u) << c.program << " " << c.args << "\n" << o.out;
        EXPECT_EQ(o.err, "") << c.program << " " << c.args;
    }
    // An unknown option still fails, with the usage on stderr.
    const Output bad = RunProgram("talex", "--no-such-option");
    // Exit code 2 marks a usage error, distinct from the 1 that create returns below when it
    // refuses a script.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown option --no-such-option"), std::string::npos);
    EXPECT_NE(bad.err.find("usage: talex"), std::string::npos);
}

// The bytes of one archived script, unscrambled, read through the tool's
// own extract (the engine's reader of archives).
std::string ArchivedScript(const TempDir& dir, const std::string& archive) {
    // Extracts into dir/out, where the script appears as out/open.scr; a failed extract is
    // reported, but the read still runs and returns what is there.
    const Output o = RunProgram("talex-pack", "extract " + ShellQuote(dir / archive) + " " +
                                           ShellQuote(dir / "out") + " --decode");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return dir.Read("out/open.scr");
}

TEST(CommandLineToolTest, CreateConvertsUtf8ScriptsToCp932) {
    TempDir dir;
    // The line endings are CRLF, so the comparison also checks that conversion leaves them
    // unchanged.
    const std::string utf8 = "N; 最初のスクリプト\r\nmsg2 ユキ\r\n「おはよう」\r\nret\r\n";
    dir.Write("src/open.scr", utf8);
    const Output o = RunProgram("talex-pack", "create " + ShellQuote(dir / "scr.dat") + " " +
                                           ShellQuote(dir / "src/open.scr"));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ArchivedScript(dir, "scr.dat"), Utf8ToCp932(utf8));

    // With a byte-order mark in front it is the same script.
    dir.Write("bom/open.scr", "\xEF\xBB\xBF" + utf8);
    ASSERT_EQ(RunProgram("talex-pack", "create " + ShellQuote(dir / "bom.dat") + " " +
                                    ShellQuote(dir / "bom/open.scr"))
                  .exitCode,
              0);
    EXPECT_EQ(ArchivedScript(dir, "bom.dat"), Utf8ToCp932(utf8));

    // A script in CP932 already is stored as it is.
    dir.Write("sj/open.scr", Utf8ToCp932(utf8));
    ASSERT_EQ(RunProgram("talex-pack", "create " + ShellQuote(dir / "sj.dat") + " " +
                                    ShellQuote(dir / "sj/open.scr"))
                  .exitCode,
              0);
    EXPECT_EQ(ArchivedScript(dir, "sj.dat"), Utf8ToCp932(utf8));
}

TEST(CommandLineToolTest, CreateRefusesWhatCp932CannotHold) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"N; fine\r\nmsg2 ユキ\r\n「笑顔 😀」\r\n", ":3: the character '😀' (U+1F600) has no CP932 form"},
        {"N「안녕」\r\n", ":1: the character '안' (U+C548) has no CP932 form"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("src/open.scr", c.text);
        const Output o = RunProgram("talex-pack", "create " + ShellQuote(dir / "scr.dat") + " " +
                                               ShellQuote(dir / "src/open.scr"));
        EXPECT_EQ(o.exitCode, 1) << c.text;
        // The path, exactly as passed on the command line, is followed directly by the line and
        // the message.
        EXPECT_NE(o.err.find(dir / "src/open.scr" + c.says), std::string::npos) << o.err;
        // A refused script must leave no archive file behind.
        EXPECT_FALSE(dir.Exists("scr.dat")) << "nothing is written";
    }
}

}  // namespace
}  // namespace talex::test
