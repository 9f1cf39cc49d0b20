// The archive reader on arbitrary files: both layouts, both index
// scramblings, every entry selected and read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/ArcFile.h"

namespace {

// The reader opens files by name: each input goes through a scratch file,
// removed when the run ends.
struct Scratch {
    std::string path = "/tmp/fuzz_arc_index_" + std::to_string(getpid()) + ".dat";
    ~Scratch() { std::remove(path.c_str()); }
};

const std::string& ScratchPath() {
    static Scratch scratch;
    return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (int mode = 0; mode < 4; ++mode) {
        talex::CArcFile arc;
        if (!arc.Open(path, mode & 1, mode & 2)) continue;
        std::vector<uint8_t> buf;
        for (int i = 0; i < arc.Count(); ++i) {
            const char* name = arc.EntryName(i);
            if (!name || !arc.Select(i)) __builtin_trap();
            // Readers allocate what the file holds of the entry, never the
            // declared size.
            int64_t available = arc.EntryAvailable();
            if (available < 0 || available > arc.FileSize()) __builtin_trap();
            buf.resize(size_t(available));
            int got = arc.Read(buf.data(), int(buf.size()));
            if (got != available) __builtin_trap();
        }
    }
    return 0;
}
