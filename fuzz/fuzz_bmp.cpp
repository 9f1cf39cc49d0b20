// Any bytes as a Windows bitmap.
#include <cstdint>
#include <vector>

#include "PictureFuzzHost.h"
#include "graphics/DIBitmap.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    talex::fuzz::AddMemoryCap(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace talex;
    fuzz::InstallSilentHost();
    std::vector<uint8_t> bytes(data, data + size);
    // Inputs of two or more bytes go on only when they start with BM, so empty and one-byte inputs
    // still reach the reader.
    if (size >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) return 0;  // packed: fuzz_lzss_picture
    CDIBitmap bmp;
    // The load result is ignored; only a crash or a sanitizer report ends the run.
    bmp.LoadBmpFromMemory(std::move(bytes), "fuzz.bmp");
    return 0;
}
