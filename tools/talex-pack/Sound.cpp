// talex-pack sound: decodes one sound exactly as the engine does (PCM WAVE,
// Ogg Vorbis in a WAVE, plain Ogg Vorbis; a MIDI file through the engine's
// synthesizer and SoundFont) and writes it as a 16-bit PCM WAVE file, so
// that authors can hear what the engine will play.
#include "Sound.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Picture.h"
#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "platform/Encoding.h"
#include "platform/QuietHost.h"
#include "platform/SafeWrite.h"
#include "sound/Midi.h"
#include "sound/Wave.h"

namespace talex {

namespace {

const char kSoundUsage[] =
    "usage: talex-pack sound [--game DIR] [--soundfont FILE.sf2] NAME OUT.wav\n"
    "  NAME is a file, or with --game a sound name such as wav\\bgm01.wav looked up\n"
    "  as the engine does (loose file, then wav.dat with its overlays). Writes the\n"
    "  decoded sound as a 16-bit PCM WAVE file at the sound's own rate and channels.\n"
    "  A MIDI file (bgm01.mid, a loose file) is played through the engine's\n"
    "  synthesizer into 44100 Hz stereo at full level, with the SoundFont given or\n"
    "  else the one the engine finds by itself.\n";

// A MIDI file longer than this is cut (the engine plays it whole).
constexpr double kMaxMidiSeconds = 30 * 60;

int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "talex-pack sound: %s\n", problem);
    std::fputs(kSoundUsage, stderr);
    return 2;
}

int RenderMidi(const std::string& name, const std::vector<uint8_t>& bytes, std::string soundFont,
               const std::string& out) {
    if (soundFont.empty()) {
        std::string tried;
        soundFont = FindSoundFont("", &tried);
        if (soundFont.empty()) {
            std::fprintf(stderr, "talex-pack sound: no SoundFont found (looked for %s); name one with --soundfont\n",
                         tried.c_str());
            return 1;
        }
    }
    std::vector<int16_t> pcm;
    std::string error;
    if (!RenderMidiFile(bytes, soundFont, kMaxMidiSeconds, pcm, &error)) {
        std::fprintf(stderr, "talex-pack sound: %s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    if (!WriteFileAtomic(out, PcmWaveBytes(pcm, 2, 44100))) {
        std::fprintf(stderr, "talex-pack sound: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: MIDI through %s, 44100 Hz, 2 channel(s), %.3f s written to %s\n", name.c_str(),
                soundFont.c_str(), double(pcm.size()) / 2 / 44100, out.c_str());
    return 0;
}

}  // namespace


int SoundCommand(int argc, char** argv) {
    std::string game, name, out, soundFont;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game") {
            if (i + 1 >= argc) return Usage("--game needs a value");
            game = argv[++i];
        } else if (a == "--soundfont") {
            if (i + 1 >= argc) return Usage("--soundfont needs a value");
            soundFont = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::fputs(kSoundUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage(("unknown option " + a).c_str());
        } else if (name.empty()) {
            name = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return Usage("too many arguments");
        }
    }
    if (name.empty() || out.empty()) return Usage("NAME and OUT.wav are required");

    // The output stays where the caller meant it, whatever folder we read from.
    if (!AbsoluteFromHere(out)) return Usage("cannot read the current folder");
    if (!soundFont.empty() && !AbsoluteFromHere(soundFont)) return Usage("cannot read the current folder");

    // The engine's reports (MMSystem Error and the like) become stderr lines.
    QuietHost toolHost(true);
    toolHost.Install();
    CArcFile archive;
    CPcmStream stream;
    bool opened = false;
    if (!game.empty()) {
        if (chdir(game.c_str()) != 0) {
            std::fprintf(stderr, "talex-pack sound: cannot enter %s\n", game.c_str());
            return 1;
        }
        // As at start-up: the sound archive with its overlays; any may be missing.
        if (archive.Open("wav.dat", false)) {
            archive.AttachOverlay("arc2.wav", false);
            archive.AttachOverlay("arc3.wav", false);
        }
        g_wavArc = &archive;
        // Names are written in UTF-8 here and kept in CP932 inside the engine.
        std::vector<uint8_t> loose;
        if (ReadGameFile(Utf8ToCp932(name), nullptr, loose) && LooksLikeMidi(loose))
            return RenderMidi(name, loose, soundFont, out);
        opened = stream.Open(Utf8ToCp932(name));
        g_wavArc = nullptr;
        if (!opened) {
            std::fprintf(stderr, "talex-pack sound: %s could not be opened\n", name.c_str());
            return 1;
        }
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "talex-pack sound: cannot read %s\n", name.c_str());
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (LooksLikeMidi(bytes)) return RenderMidi(name, bytes, soundFont, out);
        if (!stream.OpenBytes(std::move(bytes))) {
            std::fprintf(stderr, "talex-pack sound: %s is not a sound the engine plays\n", name.c_str());
            return 1;
        }
    }
    std::vector<int16_t> pcm;
    if (!stream.DecodeAll(pcm) || stream.Channels() <= 0 || stream.Rate() <= 0) {
        std::fprintf(stderr, "talex-pack sound: %s could not be decoded\n", name.c_str());
        return 1;
    }
    if (!WriteFileAtomic(out, PcmWaveBytes(pcm, stream.Channels(), stream.Rate()))) {
        std::fprintf(stderr, "talex-pack sound: cannot write %s\n", out.c_str());
        return 1;
    }
    const double seconds = double(pcm.size()) / stream.Channels() / stream.Rate();
    std::printf("%s: %d Hz, %d channel(s), %.3f s written to %s\n", name.c_str(), stream.Rate(),
                stream.Channels(), seconds, out.c_str());
    return 0;
}

}  // namespace talex
