// What the browser build leaves out: the desktop's sound device (the page
// plays the mixer through Web Audio instead), gamepads, the movie decoders
// and the MIDI synthesizer. Each answers as the desktop build does when its
// library finds nothing: a movie cannot be opened, MIDI music stays silent.
#include <memory>

#include "sound/Midi.h"
#include "sound/Movie.h"
#include "sound/SdlGamepad.h"
#include "sound/SdlOutput.h"

namespace talex {

bool SdlOutput::Start(AudioSource*) { return false; }
void SdlOutput::Stop() {}

bool StartGamepads() { return false; }
void StopGamepads() {}
void PollGamepads(void (*)(PadButton, bool)) {}
bool PadButtonFromName(const char*, PadButton&) { return false; }

struct CDSMovie::Impl {};
CDSMovie::CDSMovie() = default;
CDSMovie::~CDSMovie() = default;
bool CDSMovie::Open(const std::string&) {
    error_ = "movies are not played in the browser";
    return false;
}
bool CDSMovie::OpenBytes(std::vector<uint8_t>) { return Open(std::string()); }
void CDSMovie::Start() {}
CDSMovie::State CDSMovie::Advance(uint64_t) { return State::kEnded; }
bool CDSMovie::Draw(uint32_t*) { return false; }
void CDSMovie::Close() {}

std::vector<std::string> DefaultSoundFonts() { return {}; }
void SetSoundFontSearchList(const std::vector<std::string>&) {}
std::string FindSoundFont(const std::string&, std::string* tried) {
    if (tried) tried->clear();
    return {};
}
// The music is left out without a report: the story goes on as it would
// with the music playing.
MidiStatus StartMidi(const std::vector<uint8_t>& bytes, std::string* error) {
    return LooksLikeMidi(bytes) ? MidiStatus::kOk : MidiStatus::kNotMidi;
}
void StopMidi() {}
void ServiceMidi() {}
bool MidiPlaying() { return false; }
bool LooksLikeMidi(const std::vector<uint8_t>& b) {
    return b.size() >= 14 && b.size() <= (size_t(16) << 20) && b[0] == 'M' && b[1] == 'T' &&
           b[2] == 'h' && b[3] == 'd' && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] >= 6;
}
bool RenderMidiFile(const std::vector<uint8_t>&, const std::string&, double, std::vector<int16_t>& out,
                    std::string* error) {
    out.clear();
    if (error) *error = "MIDI is not played in the browser";
    return false;
}

}  // namespace talex
