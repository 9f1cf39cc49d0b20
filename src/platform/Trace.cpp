#include "platform/Trace.h"

namespace talex {

namespace {
bool g_tracing = false;
std::string g_trace;
}  // namespace

void StartTrace() {
    g_tracing = true;
    g_trace.clear();
}

bool Tracing() { return g_tracing; }

void TraceLine(const std::string& line) {
    if (!g_tracing) return;
    g_trace += line;
    g_trace += '\n';
}

std::string TakeTrace() {
    std::string out;
    out.swap(g_trace);
    return out;
}

}  // namespace talex
