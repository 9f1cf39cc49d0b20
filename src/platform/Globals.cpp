#include "platform/Globals.h"

namespace talex {

bool g_debugMode = false;
bool g_mmxAvailable = false;
MainState g_main;

namespace {
uint32_t g_randState = 1;
}

void SeedRandom(uint32_t seed) { g_randState = seed; }

int NextRandom() {
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7fff);
}

}  // namespace talex
