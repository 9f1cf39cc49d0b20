// Any bytes as a script, run with a player who clicks on (see ScriptChecks.h,
// shared with the tests of the inputs found). The demo's scripts, converted
// as the build converts them, are the starting inputs:
//   build-fuzz/fuzz/fuzz_script fuzz/corpus-script build-fuzz/demo-src/scr -dict=fuzz/fuzz_script.dict
// With TALEX_FUZZ_SCRIPT_REPORT set, each run says how far it got.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ScriptChecks.h"

// Fontconfig keeps its configuration for the life of the process (a script
// may change the font).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The host of everything outside a run (the run installs its player).
    static talex::QuietHost quiet;
    quiet.Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool report = std::getenv("TALEX_FUZZ_SCRIPT_REPORT") != nullptr;
    talex::fuzz::ScriptRun run = talex::fuzz::RunFuzzScript(data, size);
    if (report)
        std::fprintf(stderr, "fuzz_script: %d statements, %d waits for the player, %s\n",
                     run.statements, run.waits, run.ended ? "ended" : "cut at a bound");
    return 0;
}
