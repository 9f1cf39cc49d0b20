// Any bytes as the files given to talex-pack create; the archive extracted
// and created again.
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
    std::string fault = talex::fuzz::CheckPackCreate(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_pack_create: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
