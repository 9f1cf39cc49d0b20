// The engine's side of the popup menu, the display, font, editor and help
// commands, and the gamepad (EngineInput.cpp).
#pragma once

namespace talex {

class Engine;

// Opens the game-controller subsystem and has the pump deliver pad buttons
// to the engine; nothing happens without a pad.
void StartPadInput(Engine* engine);
void StopPadInput();

}  // namespace talex
