// A save, the system data or the read marks, loaded as the engine loads
// them and played on (see SaveChecks.h, shared with the tests of the inputs
// found). The starting inputs in fuzz/seeds/fuzz_save/ are written by
//   TALEX_FUZZ_WRITE_SEEDS=fuzz/seeds/fuzz_save build-fuzz/fuzz/fuzz_save -runs=0
// (the target's own story played and saved), so they follow the story.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "SaveChecks.h"

// Fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The host of everything outside a check (the check installs its player).
    static talex::QuietHost quiet;
    quiet.Install();
    if (const char* dir = std::getenv("TALEX_FUZZ_WRITE_SEEDS")) {
        for (const auto& [name, bytes] : talex::fuzz::SaveSeeds())
            if (!talex::fuzz::WriteBytes(std::string(dir) + "/" + name, bytes.data(), bytes.size()))
                std::fprintf(stderr, "fuzz_save: cannot write %s/%s\n", dir, name.c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = talex::fuzz::CheckSave(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_save: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
