#include "platform/Trace.h"

#include <unistd.h>

#include <cstdio>

#include "platform/SafeWrite.h"

namespace talex {

namespace {
std::FILE* g_trace = nullptr;
}  // namespace

bool StartTrace(const std::string& path) {
    EndTrace();
    int fd = CreateFreshFile(path);
    if (fd < 0) return false;
    g_trace = fdopen(fd, "w");
    if (!g_trace) {
        ::close(fd);
        return false;
    }
    // A statement line is a few dozen bytes; a large buffer keeps a tight
    // loop from making a system call every few lines.
    std::setvbuf(g_trace, nullptr, _IOFBF, size_t(1) << 20);
    return true;
}

bool Tracing() { return g_trace != nullptr; }

void TraceLine(const std::string& line) {
    if (!g_trace) return;
    std::fwrite(line.data(), 1, line.size(), g_trace);
    std::fputc('\n', g_trace);
}

bool EndTrace() {
    if (!g_trace) return true;
    bool ok = std::ferror(g_trace) == 0;
    ok = std::fclose(g_trace) == 0 && ok;
    g_trace = nullptr;
    return ok;
}

}  // namespace talex
