// talex-pack picture: decodes one picture exactly as the engine does and
// writes a frame of it as a 24-bit BMP, so that authors can check what the
// engine will show.
#include "Picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "files/ArcFile.h"
#include "graphics/DIBitmap.h"
#include "platform/Encoding.h"
#include "platform/QuietHost.h"

namespace talex {

namespace {

const char kPictureUsage[] =
    "usage: talex-pack picture [--game DIR] NAME OUT.bmp [--frame N] [--alpha]\n"
    "  NAME is a file, or with --game a picture name such as cg\\bg01.psd looked up\n"
    "  as the engine does (loose file, then arc2.cg, then cg.dat). Writes frame N\n"
    "  (default 0) as a 24-bit BMP; --alpha writes its transparency as grey.\n";

// The engine reports through message boxes; here they become stderr lines.

// Reads a file named by a command-line path, which goes to the file system
// as it is: a folder such as "josé" has no CP932 form for the engine's
// file layer.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "talex-pack picture: %s\n", problem);
    std::fputs(kPictureUsage, stderr);
    return 2;
}

}  // namespace

bool AbsoluteFromHere(std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    path = std::string(cwd) + "/" + path;
    return true;
}

int PictureCommand(int argc, char** argv) {
    std::string game, name, out;
    int frame = 0;
    bool alpha = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game" || a == "--frame") {
            if (i + 1 >= argc) return Usage((a + " needs a value").c_str());
            const std::string v = argv[++i];
            if (a == "--game") {
                game = v;
            } else {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || n < 0 || n >= kMaxFrames) return Usage("bad frame number");
                frame = int(n);
            }
        } else if (a == "--alpha") {
            alpha = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kPictureUsage, stdout);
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
    if (name.empty() || out.empty()) return Usage("NAME and OUT.bmp are required");

    // The output stays where the caller meant it, whatever folder we read from.
    if (!AbsoluteFromHere(out)) return Usage("cannot read the current folder");

    QuietHost toolHost(true);
    toolHost.Install();
    CArcFile archive;
    if (!game.empty()) {
        if (chdir(game.c_str()) != 0) {
            std::fprintf(stderr, "talex-pack picture: cannot enter %s\n", game.c_str());
            return 1;
        }
        // As at start-up: the image archive with its overlay; either may be missing.
        if (archive.Open("cg.dat", true)) archive.AttachOverlay("arc2.cg", true);
        g_cgArc = &archive;
    }

    CDIBitmap bmp;
    bool loaded = false;
    std::vector<uint8_t> bytes;
    if (game.empty() && ReadWholeFile(name, bytes)) {
        // A file of this machine, read as the engine reads a loose file
        // (never unscrambled), then through the reader its ending chooses.
        const bool isBmp =
            name.size() >= 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".bmp");
        loaded = isBmp ? bmp.LoadBmpFromMemory(std::move(bytes), Utf8ToCp932(name))
                       : bmp.LoadPsdFromMemory(std::move(bytes), Utf8ToCp932(name));
    } else {
        // Names are written in UTF-8 here and kept in CP932 inside the
        // engine, which looks them up and reports what it cannot find.
        loaded = bmp.Load(Utf8ToCp932(name));
    }
    g_cgArc = nullptr;
    if (!loaded) {
        std::fprintf(stderr, "talex-pack picture: %s could not be decoded\n", name.c_str());
        return 1;
    }
    if (frame >= bmp.FrameCount()) {
        std::fprintf(stderr, "talex-pack picture: %s has %d frame(s), no frame %d\n", name.c_str(),
                     bmp.FrameCount(), frame);
        return 1;
    }
    // The engine writes under a plain ASCII name inside the output folder;
    // the file then takes the name it was given, whatever characters it
    // holds, and an old file of that name is replaced only by a whole one.
    const size_t slash = out.rfind('/');
    const std::string outDir = slash == 0 ? "/" : out.substr(0, slash);
    const std::string outName = out.substr(slash + 1);
    const std::string temp = ".talex-pack-" + std::to_string(getpid()) + ".bmp";
    if (outName.empty() || chdir(outDir.c_str()) != 0) {
        std::fprintf(stderr, "talex-pack picture: cannot write %s\n", out.c_str());
        return 1;
    }
    ::remove(temp.c_str());
    if (!bmp.SaveBmp(temp, frame, 0, alpha)) {
        std::fprintf(stderr, "talex-pack picture: out of memory writing %s\n", out.c_str());
        return 1;
    }
    struct stat st;
    if (stat(temp.c_str(), &st) != 0 || std::rename(temp.c_str(), outName.c_str()) != 0) {
        ::remove(temp.c_str());
        std::fprintf(stderr, "talex-pack picture: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, %d frame(s), %s; frame %d%s written to %s\n", name.c_str(), bmp.Width(),
                bmp.Height(), bmp.FrameCount(), bmp.UseAlpha() ? "with transparency" : "opaque",
                frame, alpha ? " (alpha)" : "", out.c_str());
    return 0;
}

}  // namespace talex
