// Gamepads through SDL2's game-controller API, opened beside the sound
// device's SDL. Pads may come and go while the program runs; with no pad
// nothing happens at all.
#pragma once

namespace talex {

enum class PadButton { Up, Down, Left, Right, A, B, X, Y, LeftShoulder, RightShoulder, Start, Back };

// Opens the game-controller subsystem and the pads already connected; false
// when SDL offers none (the program runs on without pads).
bool StartGamepads();
void StopGamepads();
// Delivers the buttons pressed and released since the last call (the D-pad
// and the left stick as directions) and opens or closes pads plugged in or out.
void PollGamepads(void (*handler)(PadButton button, bool down));
// Names as the headless input writes them ("A", "Start", "Up", ...).
bool PadButtonFromName(const char* name, PadButton& out);

}  // namespace talex
