// Runs the talex program headless and collects its exit code and stderr lines.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace talex::test {

// exitCode stays -1 when the shell did not exit normally, for example when it was killed by a
// signal.
struct RunResult {
    int exitCode = -1;
    std::vector<std::string> lines;  // stderr, one entry a line
    bool Has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    bool HasPrefix(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string All() const {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A run that outlives `timeoutSeconds` is ended (exit code 124 from timeout).
inline RunResult RunTalex(const std::vector<std::string>& args, const std::string& env = "",
                          int timeoutSeconds = 120) {
    // The name depends only on the process id, so every run in one test process shares this file.
    // It is removed after each read.
    std::string errFile = "/tmp/talex-run-" + std::to_string(getpid()) + ".err";
    // env goes in unquoted, so it can hold several VAR=value words that the shell sets for timeout
    // and the program.
    std::string cmd = env + " timeout " + std::to_string(timeoutSeconds) + " " + ShellQuote(std::string(TALEX_BINARY_DIR) + "/talex") + " --headless";
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    cmd += " </dev/null >/dev/null 2>" + ShellQuote(errFile);
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    // Removing the file keeps the next run from reading these lines again.
    std::remove(errFile.c_str());
    return r;
}

}  // namespace talex::test
