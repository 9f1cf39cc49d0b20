// talex-pack sound: decodes one sound exactly as the engine does (PCM WAVE,
// Ogg Vorbis in a WAVE, plain Ogg Vorbis) and writes it as a 16-bit PCM WAVE
// file, so that authors can hear what the engine will play.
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
#include "sound/Wave.h"

namespace talex {

namespace {

const char kSoundUsage[] =
    "usage: talex-pack sound [--game DIR] NAME OUT.wav\n"
    "  NAME is a file, or with --game a sound name such as wav\\bgm01.wav looked up\n"
    "  as the engine does (loose file, then wav.dat with its overlays). Writes the\n"
    "  decoded sound as a 16-bit PCM WAVE file at the sound's own rate and channels.\n";

int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "talex-pack sound: %s\n", problem);
    std::fputs(kSoundUsage, stderr);
    return 2;
}

}  // namespace


int SoundCommand(int argc, char** argv) {
    std::string game, name, out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game") {
            if (i + 1 >= argc) return Usage("--game needs a value");
            game = argv[++i];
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
