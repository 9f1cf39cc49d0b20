// Any bytes as an LZSS-packed picture: the first byte picks the reader
// (even PSD, odd BMP), the rest is the container (size, then the stream).
#include <cstdint>
#include <vector>

#include "PictureFuzzHost.h"
#include "graphics/DIBitmap.h"
#include "graphics/PictureSource.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    talex::fuzz::AddMemoryCap(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace talex;
    fuzz::InstallSilentHost();
    if (size < 1) return 0;
    const bool psd = (data[0] & 1) == 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (UnpackPicture(bytes, psd) != PictureRead::kOk) return 0;
    // Unpacked bytes go through the reader's own packing test again.
    CDIBitmap bmp;
    if (psd)
        bmp.LoadPsdFromMemory(std::move(bytes), "fuzz.psd");
    else
        bmp.LoadBmpFromMemory(std::move(bytes), "fuzz.bmp");
    return 0;
}
