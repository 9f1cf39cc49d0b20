// Speech through speech-dispatcher, the desktop's speech service: opened at
// the first text to say; without the service the game stays silent.
#pragma once

#include <string>

#include "platform/Speech.h"

namespace talex {

class SpeechDispatcherOutput : public SpeechOutput {
public:
    SpeechDispatcherOutput() = default;
    ~SpeechDispatcherOutput() override;
    SpeechDispatcherOutput(const SpeechDispatcherOutput&) = delete;
    SpeechDispatcherOutput& operator=(const SpeechDispatcherOutput&) = delete;

    void Say(const std::string& utf8) override;
    void Stop() override;

private:
    bool Connect();
    void* connection_ = nullptr;  // the library's SPDConnection
    bool failed_ = false;  // tried once and found no service: stay silent
};

}  // namespace talex
