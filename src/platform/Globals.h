// Process-wide switches and the main window's state that the engine reads.
// The objects themselves (screen, sprites, archives, script engine, record)
// are declared beside their classes.
#pragma once

#include <cstdint>
#include <string>

namespace talex {

// True when the first argument that is not an option is "OpenDebugMode".
extern bool g_debugMode;
// Set once at start-up by the processor check; selects the fast pixel kernels.
extern bool g_mmxAvailable;
// Debug switch "おまけＡＬＬオン": the extras menus open as if everything
// had been unlocked.
extern bool g_openAllExtras;

// The main window's state that the engine consumes (requests set by menus,
// keys and the close query; flags read by every wait).
struct MainState {
    bool quit = false;           // the program must end without asking
    bool titleReturn = false;    // return-to-title request
    bool kaisouExit = false;     // recollection-exit request
    bool mediaFinished = false;  // movie or MIDI finished
    bool paintSuppressed = false;
    std::string fontName;        // CP932
    int fontStyle = 0;           // 0 normal, 1 bold, 2 italic, 3 bold italic
    bool fontChanged = false;    // font-change request: the face or style was changed
    int mouseX = 0, mouseY = 0;  // last mouse position, client coordinates
};
extern MainState g_main;

// The random generator behind the scripts' `random` (seeded at start-up from
// the clock, so headless runs repeat exactly): 31-bit values, 0..2147483647.
void SeedRandom(uint32_t seed);
int NextRandom();

}  // namespace talex
