// Any bytes as a PSD document, decoded into a bitmap whose frame bounds
// must stay inside the frames (sprites draw only those rectangles).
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
    if (size >= 4 && (bytes[0] != '8' || bytes[1] != 'B')) return 0;  // packed: fuzz_lzss_picture
    CDIBitmap bmp;
    if (!bmp.LoadPsdFromMemory(std::move(bytes), "fuzz.psd")) return 0;
    for (int i = 0; i < bmp.FrameCount(); ++i) {
        const FrameBounds b = bmp.Bounds(i);
        if (!bmp.Pixels(i) || b.left < 0 || b.top < 0 || b.width < 1 || b.height < 1 ||
            b.left + b.width > bmp.Width() || b.top + b.height > bmp.Height())
            __builtin_trap();
    }
    return 0;
}
