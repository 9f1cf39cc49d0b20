// Any bytes as the game's content.ini: the tables read, written back and
// read again, and the engine's tables built from them.
// The checks live in ContentChecks.h, shared with the tests of the inputs found.
#include <cstdint>
#include <cstdio>

#include "ContentChecks.h"
#include "PictureFuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    talex::fuzz::InstallSilentHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = talex::fuzz::CheckContent(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_content: %s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
