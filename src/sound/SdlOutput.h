// The desktop's sound device through SDL2's audio subsystem (PulseAudio,
// PipeWire or ALSA, as SDL finds them).
#pragma once

#include <cstdint>

#include "platform/AudioOutput.h"

namespace talex {

class SdlOutput : public AudioOutput {
public:
    ~SdlOutput() override { Stop(); }
    bool Start(AudioSource* source) override;
    void Stop() override;

private:
    uint32_t device_ = 0;
    bool subsystem_ = false;
    AudioSource* source_ = nullptr;
};

}  // namespace talex
