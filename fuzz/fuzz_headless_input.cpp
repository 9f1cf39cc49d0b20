// Any bytes as the input file of a headless run.
// The checks live in FuzzChecks.h, shared with the tests of the inputs found.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "FuzzChecks.h"
#include "PictureFuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talex::fuzz::InstallSilentHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = talex::fuzz::CheckHeadlessInput(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_headless_input: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
