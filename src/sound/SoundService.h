// The sound subsystem's duties in the engine's pump, and its entry points
// for the main window.
#pragma once

#include <string>

namespace talex {

// Services the buffers (music with decoding, effects and voice for fades)
// and lowers music and effect loops while a voice plays. Installed as the
// pump's sound service at start-up.
void ServiceSound();
// The lowering alone (music, effect loops and extra effects against the voice).
void LowerWhileVoicePlays();
// A sound file dropped on the window in debug mode: channel 4, once, at
// the voice volume. The path is the file's own (any folder).
void PlayDroppedSound(const std::string& path);

}  // namespace talex
