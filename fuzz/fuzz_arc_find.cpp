// Find and Read through a damaged archive with a damaged overlay, as the
// readers do it: the shared lookup with a name taken from the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/ArcFile.h"
#include "files/GameFile.h"

namespace {

// The reader opens files by name: each input goes through scratch files,
// removed when the run ends.
struct Scratch {
    explicit Scratch(const char* what)
        : path("/tmp/fuzz_arc_find_" + std::to_string(getpid()) + "_" + what) {}
    ~Scratch() { std::remove(path.c_str()); }
    std::string path;
};

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

// Input: one byte of flags, one byte giving the split between the main
// archive and the overlay, then the two files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t flags = data[0];
    size_t rest = size - 2;
    size_t split = rest ? (size_t(data[1]) * rest) / 255 : 0;
    const uint8_t* body = data + 2;
    static const Scratch mainFile("main.dat"), overlayFile("overlay.dat");
    const std::string& mainPath = mainFile.path;
    const std::string& overlayPath = overlayFile.path;
    Write(mainPath, body, split);
    Write(overlayPath, body + split, rest - split);

    talex::CArcFile arc;
    if (!arc.Open(mainPath, flags & 1)) return 0;
    arc.AttachOverlay(overlayPath, flags & 2);
    // Look up every name either archive holds, under a folder, in upper case.
    std::vector<std::string> names;
    for (talex::CArcFile* a = &arc; a; a = a->Overlay())
        for (int i = 0; i < a->Count(); ++i) names.push_back(a->EntryName(i));
    names.push_back("scr\\");
    for (std::string& name : names) {
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        std::vector<uint8_t> out;
        talex::GameFileStatus st = talex::LoadGameFile("cg\\" + name, &arc, out);
        if (st == talex::GameFileStatus::kOk && out.size() != size_t(arc.EntrySize()))
            __builtin_trap();
        if (out.size() > size) __builtin_trap();
    }
    return 0;
}
