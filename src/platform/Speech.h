// Speaking the story aloud, for players who cannot read the screen well:
// with [Speech] Enable=1 (this port's key, off by default) the message
// window says each message as it is shown, the speaker first, and a choice
// list when it appears; a new page stops what is still being said. Where it
// goes is the host's choice: the desktop's speech service in the window,
// "[speak] TEXT" lines on stderr in a headless run.
#pragma once

#include <string>

namespace talex {

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // Says a UTF-8 text after what is being said.
    virtual void Say(const std::string& utf8) = 0;
    // Stops what is being said and drops what waits.
    virtual void Stop() = 0;
};

// Installs the output (null: none, nothing is said).
void SetSpeechOutput(SpeechOutput* output);

// Says a CP932 text when speech is on and an output is installed: line
// breaks become blanks, ruby readings ("$rREADING$") are dropped.
void Speak(const std::string& cp932);
// Stops speaking (a new page, speech switched off).
void StopSpeaking();

}  // namespace talex
