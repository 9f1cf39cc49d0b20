// Any bytes as a movie file: FFmpeg's demuxers and decoders behind the
// player, the scaler into the screen and the sound into the mixer.
#include <cstdio>
#include <cstdlib>

#include "MovieChecks.h"
#include "PictureFuzzHost.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    talex::fuzz::AddMemoryCap(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = talex::fuzz::CheckMovie(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_movie: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
