// Any bytes as a Windows bitmap.
#include <cstdint>
#include <vector>

#include "PictureFuzzHost.h"
#include "graphics/DIBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace talex;
    fuzz::InstallSilentHost();
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) return 0;  // packed: fuzz_lzss_picture
    if (!fuzz::BmpSmallEnough(bytes)) return 0;
    CDIBitmap bmp;
    bmp.LoadBmpFromMemory(std::move(bytes), "fuzz.bmp");
    return 0;
}
