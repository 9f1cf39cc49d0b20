// LZSS decompression of arbitrary streams into buffers of arbitrary size,
// and the picture container.
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/Lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the output size (up to 64 KiB).
    size_t outSize = size_t(data[0]) | size_t(data[1]) << 8;
    std::vector<uint8_t> out(outSize);
    size_t n = talex::LzssDecompress(data + 2, size - 2, out.data(), out.size());
    if (n > outSize || n > talex::LzssMaxOutput(size - 2)) __builtin_trap();

    std::vector<uint8_t> unpacked;
    talex::LzssUnpackContainer(data, size, unpacked);

    // What the packer makes of the input decodes back to it.
    std::vector<uint8_t> packed = talex::LzssCompress(data, size);
    std::vector<uint8_t> back(size);
    if (talex::LzssDecompress(packed.data(), packed.size(), back.data(), size) != size ||
        std::memcmp(back.data(), data, size) != 0)
        __builtin_trap();
    return 0;
}
