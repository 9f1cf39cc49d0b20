// talex-pack: the authors' tool for the game's data archives.
#include <cstdio>
#include <cstring>

#include "Archive.h"
#include "Check.h"
#include "Picture.h"
#include "Sound.h"
#include "app/CommandLine.h"

namespace {

// One usage text serves every path: main prints it to stdout when help is asked for and to stderr
// beside a usage error.
const char kUsage[] =
    "usage: talex-pack COMMAND ...   (talex-pack --version)\n"
    "  list ARCHIVE [--plain-index|--scrambled-index]\n"
    "      entries with their offsets and sizes (the archive alone, no overlay)\n"
    "  extract ARCHIVE DIR [--decode] [--plain-index|--scrambled-index]\n"
    "      every entry's bytes as stored; --decode also undoes script scrambling,\n"
    "      the scrambled head and LZSS packing of pictures\n"
    "  create ARCHIVE [FILE|FOLDER]... [--plain-index|--scrambled-index]\n"
    "                 [--no-script-scramble] [--no-pack] [--no-head-scramble] [--raw]\n"
    "      builds an indexed archive; scripts (.scr) are scrambled, pictures (.bmp,\n"
    "      .psd) packed and head-scrambled, other files stored as they are; scripts\n"
    "      and pictures that extract wrote without --decode are kept as they are;\n"
    "      the engine always unscrambles the head of an archived picture, so\n"
    "      --no-head-scramble and --raw make pictures it cannot read; a script written\n"
    "      in UTF-8 is converted to CP932 (not with --raw), and one with a character\n"
    "      CP932 cannot hold is refused with its file, line and character\n"
    "  picture ...\n"
    "      decodes a picture through the engine's readers\n"
    "  sound [--game DIR] NAME OUT.wav\n"
    "      decodes a sound through the engine's readers to a 16-bit PCM WAVE file\n"
    "  check [--game DIR] [--json] [NAME...]\n"
    "      checks the game's scripts without running them (talex-pack check --help)\n"
    "The index is scrambled by default, plain for wav.dat and *.wav archives.\n"
    "In a sound archive (wav.dat, *.wav) an Ogg Vorbis file NAME.ogg is stored as it\n"
    "is under the entry NAME.wav, the name the engine looks sounds up by.\n";

}  // namespace

// Dispatches on the first argument alone; each subcommand parses the rest and answers the process
// exit status itself.
int main(int argc, char** argv) {
    using namespace talex::pack;
    // With no command at all, the usage goes to stderr and the run fails with the usage status.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const char* command = argv[1];
    // Help that was asked for is not an error, so it goes to stdout with the success status.
    if (!std::strcmp(command, "help") || !std::strcmp(command, "--help") ||
        !std::strcmp(command, "-h")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (!std::strcmp(command, "--version")) {
        std::fputs(talex::VersionText("talex-pack").c_str(), stdout);
        return kExitOk;
    }
    // list, extract, create and check receive only the arguments after the command name.
    if (!std::strcmp(command, "list")) return ListCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "extract")) return ExtractCommand(argc - 2, argv + 2);
    if (!std::strcmp(command, "create")) return CreateCommand(argc - 2, argv + 2);
    // picture and sound receive argv from the command name on, since their parsers skip argv[0]
    // and start at index 1; passing argv + 2 here would silently drop their first real argument.
    if (!std::strcmp(command, "picture")) return talex::PictureCommand(argc - 1, argv + 1);
    if (!std::strcmp(command, "sound")) return talex::SoundCommand(argc - 1, argv + 1);
    if (!std::strcmp(command, "check")) return talex::CheckCommand(argc - 2, argv + 2);
    // An unrecognised command names itself, then shows the usage, so a mistyped command fails like
    // any other bad command line.
    std::fprintf(stderr, "talex-pack: unknown command %s\n\n", command);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
