// talex-pack check run as authors and CI run it: a game with one planted
// fault of each kind, each to be reported once at its line, and clean
// scripts that must give nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

namespace talex::test {
namespace {

// Runs the talex-pack check command on a throwaway game folder and compares its report with what
// each script line is expected to produce. RunPack runs the binary, captures stdout through a
// temporary file and splits it into lines. WriteScript writes a script and, for each flagged row,
// records the script name, the 1-based line, the severity and a message piece. Split parses each
// reported line back into those four parts. The first test requires exactly one finding per
// flagged row and no other findings, in both text and JSON form; the other tests require empty
// output and exit code 0.
struct ToolRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string out;
};

ToolRun RunPack(const std::string& args) {
    // The output file is named by process id so that parallel test processes do not overwrite each
    // other's output; stderr goes to /dev/null so that only stdout findings reach the parser.
    const std::string outFile = "/tmp/talex-check-" + std::to_string(getpid()) + ".out";
    const std::string cmd = ShellQuote(std::string(TALEX_BINARY_DIR) + "/talex-pack") + " " +
                            args + " >" + outFile + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ToolRun r;
    // A run killed by a signal, or a failed std::system call, shows as exit code -1 rather than as
    // a status value.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outFile);
    // Reads the whole file; if the file was never created the stream fails and out stays empty.
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) r.lines.push_back(l);
    std::remove(outFile.c_str());
    return r;
}

// One line of a script and what the checker must say about it: nothing, or
// the severity and a piece of the message.
struct Row {
    // One line of script text, without its newline; WriteScript adds the newline.
    const char* text;
    const char* severity;  // "error", "warning", "note" or null
    // A substring the message must contain, not the whole message; it is not used when severity is
    // null.
    const char* says;
};

// One finding the checker must report: the script as the checker names it, the 1-based line, the
// exact severity and a message substring.
struct Expected {
    std::string script;
    int line;
    std::string severity;
    std::string says;
};

// Writes the rows as a script and collects what they expect, by line.
void WriteScript(const TempDir& game, const std::string& name, const std::vector<Row>& rows,
                 std::vector<Expected>& expected) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        text += rows[i].text;
        text += "\n";
        // Rows are numbered from 1, so row i is line i+1; the expected name uses a backslash, as
        // in the report, although the file is written under scr/ with a slash.
        if (rows[i].severity)
            expected.push_back({"scr\\" + name, int(i) + 1, rows[i].severity, rows[i].says});
    }
    game.Write("scr/" + name, ScriptFileText(text));
}

// A finding line split into its script, line, severity and message.
bool Split(const std::string& l, std::string& script, int& line, std::string& severity,
           std::string& message) {
    size_t a = l.find(':');
    if (a == std::string::npos) return false;
    size_t b = l.find(": ", a + 1);
    if (b == std::string::npos) return false;
    // Only the first ": " after the severity ends it, so a message with its own ": ", such as
    // moji: argument 1 ..., stays whole.
    size_t c = l.find(": ", b + 2);
    if (c == std::string::npos) return false;
    script = l.substr(0, a);
    // atoi gives 0 for a non-numeric field, and 0 matches no expected line because rows start at
    // 1.
    line = std::atoi(l.substr(a + 1, b - a - 1).c_str());
    severity = l.substr(b + 2, c - b - 2);
    message = l.substr(c + 2);
    return true;
}

// Each planted row must give exactly one finding at its line, with the listed severity, and
// nothing else may be reported; the JSON form must carry the same number of findings.
TEST(CheckToolTest, EachPlantedFaultIsReportedOnceAtItsLine) {
    TempDir game;
    // What the names that must be found are found as.
    game.Write("cg/bg01.bmp", "BM");
    // Only bg01 and v001 exist, so those names resolve while nopic, nosound, v404 and the other
    // missing names do not.
    game.Write("wav/v001.wav", "RIFF");
    std::vector<Expected> expected;
    // In open.scr the first @here is row 21 and bgx is row 9; the duplicate-label message and the
    // JSON check below depend on these numbers.
    WriteScript(game, "open.scr",
                {
                    {"; the top script", nullptr, nullptr},
                    {"window 0 20 400 0 0 16 20 26 3 NULL 0 0", nullptr, nullptr},
                    {"vo v001", nullptr, nullptr},
                    {"msg2 ユキ", nullptr, nullptr},
                    {"「はじめ」", nullptr, nullptr},
                    {"ret", "warning", "before any auto_ret_off"},
                    {"auto_ret_off", nullptr, nullptr},
                    {"bg1 bg01", nullptr, nullptr},
                    {"bgx bg01", "error", "unknown command 'bgx'"},
                    {"bg1", "error", "bg1 takes 1 argument, 0 given"},
                    {"sp_loop 1 LOOPY", "error", "'LOOPY' is not one of its words"},
                    {"wait 5 extra", "error", "'extra' after them is no command"},
                    {"moji abc", "error", "moji: argument 1 'abc' is not a value"},
                    {"wait 1.5s", "error", "wait: argument 1 '1.5s' is not a duration"},
                    {"A=1", nullptr, nullptr},
                    {"[A=1]", "error", "a condition without a block"},
                    {"A=2", nullptr, nullptr},
                    {"[A=1 ]", "error", "a blank inside the condition"},
                    {"{", nullptr, nullptr},
                    {"}", nullptr, nullptr},
                    {"@here", nullptr, nullptr},
                    {"@here", "error", "label '@here' is defined twice (first at line 21)"},
                    {"goto nowhere", "error", "no label '@nowhere'"},
                    {"goto here", nullptr, nullptr},
                    {"change missing", "error", "no script 'scr\\missing.scr'"},
                    {"bg1 nopic", "error", "no picture 'nopic'"},
                    {"se1 nosound", "error", "no sound 'wav\\nosound.wav'"},
                    {"movie nomovie", "error", "no movie 'nomovie.mpg'"},
                    {"midi nomidi", "error", "no MIDI file 'nomidi.mid'"},
                    {"bg1 &F10", "note", "made at run time"},
                    {"bg1 ../bg01", "error", "leaves the game folder"},
                    {"movie /tmp/op", "error", "leaves the game folder"},
                    {"vo v404", "warning", "no voice 'wav\\v404.wav'"},
                    {"こんにちは", nullptr, nullptr},
                    {"ret", nullptr, nullptr},
                    {"「ボイスなし」", "warning", "message text without a vo"},
                    {"ret", nullptr, nullptr},
                    {"vo v001", nullptr, nullptr},
                    {"「選んで」", nullptr, nullptr},
                    {"def_sel はい", nullptr, nullptr},
                    {"def_sel いいえ", nullptr, nullptr},
                    {"select 1", "warning", "select after a vo"},
                    {"vo_sel 1", nullptr, nullptr},
                    {"def_sel はい", nullptr, nullptr},
                    {"def_sel いいえ", nullptr, nullptr},
                    {"select2 1", "warning", "vo_sel reserves 1 choice but select2 shows 2"},
                    {"[S=1]", nullptr, nullptr},
                    {"{", nullptr, nullptr},
                    {"  A=3", nullptr, nullptr},
                    {"}", nullptr, nullptr},
                    {"}", "error", "'}' closes no block"},
                    {"[A=1]", nullptr, nullptr},
                    {"{", "error", "'{' is never closed"},
                    {"change second", nullptr, nullptr},
                },
                expected);
    // 4096 identifiers by one vo_sel, the 4097th by the vo after it.
    WriteScript(game, "second.scr",
                {
                    {"; many voices", nullptr, nullptr},
                    {"vo_sel 4095", nullptr, nullptr},
                    {"vo v001", "error", "4097 voice identifiers"},
                },
                expected);
    // A vo right behind the marker byte is not seen by the read tracking.
    WriteScript(game, "third.scr",
                {
                    {"vo v001", "warning", "vo gets no read mark of its own"},
                    {"「三」", nullptr, nullptr},
                    {"ret", nullptr, nullptr},
                },
                expected);

    const ToolRun run = RunPack("check --game " + ShellQuote(game.path()));
    // Exit code 1 is required for this faulty game, against 0 for the clean games in the other
    // tests.
    EXPECT_EQ(run.exitCode, 1) << run.out;

    std::vector<std::tuple<std::string, int, std::string, std::string>> found;
    for (const std::string& l : run.lines) {
        std::string script, severity, message;
        int line = 0;
        // ASSERT stops the test at the first stdout line that is not a finding, so any stray
        // output fails the test.
        ASSERT_TRUE(Split(l, script, line, severity, message)) << l;
        found.emplace_back(script, line, severity, message);
    }
    // Matching uses script and line only; severity and message are then checked on every finding
    // at that place.
    for (const Expected& e : expected) {
        int matches = 0;
        for (const auto& [script, line, severity, message] : found)
            if (script == e.script && line == e.line) {
                ++matches;
                EXPECT_EQ(severity, e.severity) << e.script << ":" << e.line;
                EXPECT_NE(message.find(e.says), std::string::npos)
                    << e.script << ":" << e.line << " says: " << message;
            }
        // Exactly one match is required: zero means the fault was missed, two means it was
        // reported twice.
        EXPECT_EQ(matches, 1) << e.script << ":" << e.line << " (" << e.says << ")\n" << run.out;
    }
    // Each expectation has its own script and line and is matched once, so equal totals mean no
    // finding landed on a line that expected nothing.
    EXPECT_EQ(found.size(), expected.size()) << run.out;

    // The same findings for tools.
    const ToolRun json = RunPack("check --json --game " + ShellQuote(game.path()));
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.out.find("{\"file\": \"scr\\\\open.scr\", \"line\": 9, \"severity\": \"error\", "
                            "\"message\": \"unknown command 'bgx'\"}"),
              std::string::npos)
        << json.out;
    size_t objects = 0;
    // Counts occurrences of the "file" key as one per finding object; ++at moves past each hit so
    // the search goes on.
    for (size_t at = 0; (at = json.out.find("\"file\"", at)) != std::string::npos; ++at) ++objects;
    EXPECT_EQ(objects, expected.size());
}

// Scripts that use what the engine offers correctly give no finding, also
// where a careless check would see one: text after `key` in a voiced page,
// statements sharing a line, a label only in a comment, a quoted argument
// with blanks, a choice list with its vo_sel, folders and archives as found.
TEST(CheckToolTest, CorrectScriptsGiveNothing) {
    TempDir game;
    game.Write("cg/bg01.psd", "8BPS");
    game.Write("wav/v001.wav", "RIFF");
    game.Write("wav/bgm01.wav", "RIFF");
    game.Write("op.mpg", "");
    game.Write("bgm02.mid", "MThd");
    // Stays empty because every row has a null severity; WriteScript still needs a place to
    // collect expectations.
    std::vector<Expected> expected;
    // The test expects names to resolve across case and extension: BG01 against cg/bg01.psd, bgm01
    // against wav/bgm01.wav, and Next against next.scr.
    WriteScript(game, "open.scr",
                {
                    {"auto_ret_off", nullptr, nullptr},
                    {"window 0 20 400 0 0 16 20 26 3 NULL 0 0", nullptr, nullptr},
                    {"bg BG01 FADE_IN ; a comment after the arguments", nullptr, nullptr},
                    {"bgm bgm01 LOOP 0", nullptr, nullptr},
                    {"movie op", nullptr, nullptr},
                    {"midi bgm02", nullptr, nullptr},
                    {"vo v001 msg2 ユキ", nullptr, nullptr},
                    {"「一行目」", nullptr, nullptr},
                    {"key", nullptr, nullptr},
                    {"続き", nullptr, nullptr},
                    {"ret", nullptr, nullptr},
                    {"vo_sel 2", nullptr, nullptr},
                    {"def_sel \"a b\"", nullptr, nullptr},
                    {"def_sel NULL", nullptr, nullptr},
                    {"select 1", nullptr, nullptr},
                    {"[S=1&F1024!0]", nullptr, nullptr},
                    {"; the block may follow after a comment", nullptr, nullptr},
                    {"{", nullptr, nullptr},
                    {"  F1024=F1024+1", nullptr, nullptr},
                    {"  goto only_in_comment", nullptr, nullptr},
                    {"}", nullptr, nullptr},
                    {"; @only_in_comment is a label for goto", nullptr, nullptr},
                    {"moji 28 wait 1", nullptr, nullptr},
                    {"wait 0.5 flash1 0.25 sleep A+1", nullptr, nullptr},
                    {"change Next", nullptr, nullptr},
                },
                expected);
    // Written so that change Next in open.scr resolves; without this file that row would be a
    // missing-script finding, like change missing in the first test.
    WriteScript(game, "next.scr", {{"; the last script", nullptr, nullptr},
                                   {"vo v001", nullptr, nullptr}, {"「終わり」", nullptr, nullptr},
                                   {"ret", nullptr, nullptr}, {"title", nullptr, nullptr}},
                expected);
    const ToolRun run = RunPack("check --game " + ShellQuote(game.path()));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Clean means not a single byte on stdout, not merely no errors.
    EXPECT_EQ(run.out, "");
    const ToolRun json = RunPack("check --json --game " + ShellQuote(game.path()));
    EXPECT_EQ(json.exitCode, 0);
    // The JSON form of no findings is an empty array followed by a newline.
    EXPECT_EQ(json.out, "[]\n");
}

// The bundled demo is the example authors start from: it comes out clean,
// without an error, a warning or a note.
TEST(CheckToolTest, DemoGameIsClean) {
    // Checks the demo-game folder in the build's binary directory.
    const ToolRun run = RunPack("check --game " + ShellQuote(std::string(TALEX_BINARY_DIR) + "/demo-game"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace talex::test
