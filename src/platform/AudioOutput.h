// The audio side of the seam: the mixer is an AudioSource, and an output
// pulls finished samples from it (44100 Hz, stereo, signed 16-bit,
// interleaved). The window's output is the sound device; the headless host
// pulls on its virtual clock and may keep what it pulled.
#pragma once

#include <cstdint>

namespace talex {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills `frames` stereo frames. May be called from the device's thread:
    // implementations hold their own lock only for the time of the call.
    virtual void Render(int16_t* out, int frames) = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling from `source`; false when no device could be opened
    // (the engine then keeps the sounds' time itself, silently).
    virtual bool Start(AudioSource* source) = 0;
    // Stops pulling; after it returns `source` is never called again.
    virtual void Stop() = 0;
};

// The output the host provides, or null: the engine then opens the desktop's
// sound device itself.
AudioOutput* audioOutput();
void SetAudioOutput(AudioOutput* output);

}  // namespace talex
