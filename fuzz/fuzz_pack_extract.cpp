// Any bytes as an archive given to talex-pack extract.
// The checks live in PackChecks.h, shared with the tests of the inputs found.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "PackChecks.h"
#include "PictureFuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talex::fuzz::InstallSilentHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = talex::fuzz::CheckPackExtract(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_pack_extract: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
