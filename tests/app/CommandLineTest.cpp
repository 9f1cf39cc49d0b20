/*
 * Tests the command-line parser, the parser for headless input scripts and the single-instance
 * lock. Each command-line case builds an argv through Parse and checks the fields of CommandLine
 * or the refusal and its message. The input tests feed whole scripts to ParseInput and check the
 * events it produces, or the line number it reports. The lock tests point XDG_RUNTIME_DIR at
 * temporary folders, then check which folder holds the lock file and that the lock is released
 * when its holder goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/CommandLine.h"
#include "headless/HeadlessHost.h"
#include "platform/Mutex.h"
#include "support/TempDir.h"

using namespace talex;
using talex::test::TempDir;

namespace {
// Builds the argv that ParseCommandLine would get from main, with a fixed program name in slot 0.
// The pointers refer to the strings in args, which outlive the call.
bool Parse(std::vector<std::string> args, CommandLine& cl, std::string& err) {
    std::vector<char*> argv{const_cast<char*>("talex")};
    for (auto& a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), cl, err);
}
}  // namespace

// --game takes "/g" as its value, so the first word left over is "OpenDebugMode"; it and every
// word after it go into words.
TEST(CommandLine, DebugWordIsTheFirstNonOption) {
    CommandLine cl;
    std::string err;
    ASSERT_TRUE(Parse({"--game", "/g", "OpenDebugMode", "x"}, cl, err));
    EXPECT_EQ(cl.gameDir, "/g");
    EXPECT_EQ(cl.words, (std::vector<std::string>{"OpenDebugMode", "x"}));
    EXPECT_FALSE(cl.headless);
}

// Every set in the table must fail and leave a message. The two valid runs afterwards show that
// --steps, --dump-record, --time and --record are accepted on their own, so the refusals come from
// bad values or bad combinations.
TEST(CommandLine, BadArguments) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--game"},
        {"--headless", "--steps", "-1"},
        {"--headless", "--steps", "12x"},
        {"--headless", "--auto", "--input", "f"},
        {"--screenshot", "a.bmp"},  // needs --headless
        {"--record"},
        {"--headless", "--record", "play.txt"},  // the window's, not a headless run's
    };
    // A fresh CommandLine and message for each case, so nothing left over from an earlier case can
    // make a later one pass.
    for (const auto& args : bad) {
        CommandLine cl;
        std::string err;
        EXPECT_FALSE(Parse(args, cl, err)) << args[0];
        EXPECT_FALSE(err.empty());
    }
    CommandLine cl;
    std::string err;
    EXPECT_TRUE(Parse({"--headless", "--steps", "5", "--dump-record", "r", "--time",
                       "2001-02-03T04:05:06"}, cl, err));
    EXPECT_EQ(cl.steps, 5);
    CommandLine window;
    EXPECT_TRUE(Parse({"--record", "play.txt", "--game", "/g"}, window, err)) << err;
    EXPECT_EQ(window.recordFile, "play.txt");
}

// A seconds value of -1 marks a value that must be refused; ok is compared against seconds >= 0.
// "1000000000" is accepted and "2e9" is refused, which puts the upper limit between the two. "1,5"
// is refused, so a comma is never taken as the decimal point.
TEST(CommandLine, MaxTimeIsADecimalNumberOfSecondsInAnyLocale) {
    // Each value and the seconds it gives; a negative one must be refused.
    const struct { const char* value; double seconds; } cases[] = {
        {"2.5", 2.5}, {"0", 0}, {".5", 0.5}, {"1e3", 1000}, {"1000000000", 1e9},
        {"", -1}, {"soon", -1}, {"1.5x", -1}, {" 1", -1}, {"1 ", -1}, {"-1", -1}, {"+1", -1},
        {"1,5", -1}, {"nan", -1}, {"inf", -1}, {"2e9", -1},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string err;
        bool ok = Parse({"--headless", "--max-time", c.value}, cl, err);
        EXPECT_EQ(ok, c.seconds >= 0) << "'" << c.value << "'";
        if (ok && c.seconds >= 0) EXPECT_DOUBLE_EQ(cl.maxTime, c.seconds) << c.value;
    }
}

// Of the eleven lines, the comment line and the blank line give no event, so nine remain. A
// trailing "# ..." on a command line is dropped as well.
TEST(HeadlessInput, ParsesEventsAndRejectsBadLines) {
    std::deque<InputEvent> ev;
    std::string err;
    ASSERT_TRUE(ParseInput("# comment\n\nclick\nclick 10 20 # at a place\nkey F1 shift\n"
                           "wheel up\nanswer yes\ntext 山田 太郎 \nmenu MnQSave\nwait 250\nclose\n",
                           ev, err)) << err;
    ASSERT_EQ(ev.size(), 9u);
    EXPECT_EQ(ev[0].kind, InputEvent::Click);
    // A click without coordinates stores -1 as its x.
    EXPECT_EQ(ev[0].x, -1);
    EXPECT_EQ(ev[1].x, 10);
    EXPECT_EQ(ev[1].y, 20);
    EXPECT_TRUE(ev[2].shift);
    EXPECT_TRUE(ev[3].up);
    // The text is stored converted. The space between the words stays, but the trailing space at
    // the end of the line does not.
    EXPECT_EQ(ev[5].text, "\x8E\x52\x93\x63\x20\x91\xBE\x98\x59");  // CP932 of 山田 太郎
    EXPECT_EQ(ev[7].ms, 250u);
    EXPECT_EQ(ev[8].kind, InputEvent::Close);
    for (const char* line : {"jump", "click 1", "key Tab", "key Enter ctrl", "wheel left",
                             "answer maybe", "wait -3", "move 1", "ctrl maybe", "menu",
                             // numbers beyond int, which would wrap to others
                             "wait 4294967296", "click 10 99999999999", "move -2147483649 0"}) {
        std::deque<InputEvent> e;
        EXPECT_FALSE(ParseInput(std::string("click\n") + line + "\n", e, err)) << line;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    }
}

// The folder is set to 0700 so it counts as private, and the lock file is placed there. Leaving
// the inner scope destroys both holders, and the third CMutex can then take the lock.
TEST(Mutex, SecondHolderIsRefusedInAPrivateFolder) {
    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string name = "talex-test-lock";
    {
        CMutex first, second;
        EXPECT_EQ(first.SingleInstance(name), CMutex::Result::Acquired);
        EXPECT_EQ(second.SingleInstance(name), CMutex::Result::HeldElsewhere);
    }
    CMutex again;
    EXPECT_EQ(again.SingleInstance(name), CMutex::Result::Acquired);  // released with its holder
    unsetenv("XDG_RUNTIME_DIR");
}

// Without a runtime folder of our own the lock goes to a folder made for this
// user alone, never to a name in /tmp that another user could take first.
TEST(Mutex, WithoutAPrivateRuntimeFolderTheLockIsInAFolderOfOurOwn) {
    // Three runtime settings are tried: unset, world-writable (0777) and nonexistent. Each one
    // must fall back to /tmp/talex-<uid>. lstat rather than stat means a symlink at that path
    // would not pass as the folder. The folder must have mode 0700 and belong to this user.
    TempDir shared;
    chmod(shared.path().c_str(), 0777);
    std::string name = "talex-test-lock-" + std::to_string(getpid());
    std::string own = "/tmp/talex-" + std::to_string(getuid());
    for (const char* runtime : {static_cast<const char*>(nullptr), shared.path().c_str(),
                                "/nonexistent/talex-runtime"}) {
        if (runtime)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        {
            CMutex first, second;
            EXPECT_EQ(first.SingleInstance(name), CMutex::Result::Acquired);
            EXPECT_EQ(second.SingleInstance(name), CMutex::Result::HeldElsewhere);
        }
        struct stat st;
        ASSERT_EQ(lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_EQ(access((own + "/" + name).c_str(), F_OK), 0);
        EXPECT_NE(access((shared.path() + "/" + name).c_str(), F_OK), 0);
        // Removes the lock file so the next case starts without one.
        unlink((own + "/" + name).c_str());
    }
    unsetenv("XDG_RUNTIME_DIR");
}
