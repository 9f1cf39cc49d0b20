#include "platform/Globals.h"

namespace talex {

bool g_debugMode = false;
bool g_openAllExtras = false;
bool g_mmxAvailable = false;
MainState g_main;

namespace {
uint64_t g_randState = 1;
}

void SeedRandom(uint32_t seed) { g_randState = seed; }

int NextRandom() {
    // A 64-bit linear congruential step; the high bits are the good ones.
    g_randState = g_randState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>(g_randState >> 33);
}

}  // namespace talex
