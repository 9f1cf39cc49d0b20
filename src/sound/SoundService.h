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
// Fades the voice out (20 levels a frame, released at 0): when the player
// moves on from a message unless [Voice] Next keeps it, and when the save or
// load screen opens. A voice that has ended or already fades is left alone.
void FadeOutVoice();
// A sound file dropped on the window in debug mode: channel 4, once, at
// the voice volume. The path is the file's own (any folder).
void PlayDroppedSound(const std::string& path);

}  // namespace talex
