// MIDI music: Standard MIDI Files played by FluidSynth with a General MIDI
// SoundFont, as one more source of the mixer beside the seven buffers, at
// the music volume. A file plays to its end; only a new `midi`, the return
// to the title and the close stop it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

// The SoundFonts tried, in order, when [Midi] SoundFont names none: the
// system's General MIDI choice, then the TimGM6mb file our install brings.
std::vector<std::string> DefaultSoundFonts();
// Replaces that list (tests); an empty list brings the default back.
void SetSoundFontSearchList(const std::vector<std::string>& paths);
// The SoundFont to load: the one the setting names (CP932; relative to the
// game folder unless absolute) or the first default that is a regular file.
// Empty when there is none; `tried` then says what was looked for.
std::string FindSoundFont(const std::string& setting, std::string* tried = nullptr);

// Why a MIDI file did not start.
enum class MidiStatus { kOk, kNoSoundFont, kNotMidi, kSynthFailed };

// Starts a Standard MIDI File in the mixer, replacing the one that plays.
// Without a SoundFont nothing plays (the caller reports that once).
MidiStatus StartMidi(const std::vector<uint8_t>& bytes, std::string* error);
// Stops and releases the MIDI (title, close); the SoundFont is loaded again
// by the next file.
void StopMidi();
// The pump's share: follows the music volume and releases a finished file.
void ServiceMidi();
// True while a file plays (its notes may still be dying away).
bool MidiPlaying();

// True when the bytes begin as a Standard MIDI File ("MThd" with its
// six-byte header) and are small enough to be one.
bool LooksLikeMidi(const std::vector<uint8_t>& bytes);

// Renders a whole file through the same synthesizer into 44100 Hz stereo
// 16-bit PCM at full level (the authors' tool), at most `maxSeconds` long.
bool RenderMidiFile(const std::vector<uint8_t>& bytes, const std::string& soundFont,
                    double maxSeconds, std::vector<int16_t>& out, std::string* error);

}  // namespace talex
