/*
 * Holds the installed host and clock; the accessors assert one is set, so SetHost and SetClock
 * must come first.
 */
#include "platform/Host.h"

#include <cassert>

namespace talex {
namespace {
Host* g_host = nullptr;
Clock* g_clock = nullptr;
}  // namespace

Host& host() {
    assert(g_host && "no host installed");
    return *g_host;
}
Clock& clock() {
    assert(g_clock && "no clock installed");
    return *g_clock;
}
void SetHost(Host* h) { g_host = h; }
void SetClock(Clock* c) { g_clock = c; }

}  // namespace talex
