// Only one window runs at a time for a user; headless runs take no lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/RunTalex.h"
#include "support/TempDir.h"

extern char** environ;

using namespace talex::test;

namespace {

// Runs talex in a window (offscreen) and answers its exit code, or -1 when it
// is still running after `seconds`; a still-running process is left running
// and its pid stored in `pid`.
int Launch(const std::vector<std::string>& args, const std::string& runtimeDir, double seconds,
           pid_t& pid, const std::string& stderrFile = "/dev/null") {
    std::string bin = std::string(TALEX_BINARY_DIR) + "/talex";
    std::vector<char*> argv{bin.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtimeDir,
                                    "HOME=" + runtimeDir, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    int spawned = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -2;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

}  // namespace

TEST(SingleInstance, SecondWindowSaysAnotherIsRunning) {
    TempDir game, runtime;
    game.Write("scr.dat", std::string(16, '\0'));
    game.Write("cg.dat", std::string(16, '\0'));
    game.Write("wav.dat", std::string(16, '\0'));
    game.Write("scr/open.scr", "N wait 60\r\n");
    pid_t first = 0, second = 0;
    ASSERT_EQ(Launch({"--game", game.path()}, runtime.path(), 2.0, first), -1)
        << "the first window should keep running";
    // The second copy tells the player in a box (which waits for OK) and on
    // stderr, and never opens a game window of its own.
    Launch({"--game", game.path()}, runtime.path(), 3.0, second, game / "second.err");
    EXPECT_NE(game.Read("second.err").find("既に起動しています"), std::string::npos)
        << game.Read("second.err");
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    // A headless run beside it is not refused.
    RunResult r = RunTalex({"--game", game.path(), "--steps", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
}
