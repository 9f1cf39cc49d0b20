#include "files/Scramble.h"

#include <cstring>

namespace talex {

const uint8_t kScrambleKey[kScrambleKeyLength] = {0x5C, 0x1E, 0x67, 0x2B, 0x09, 0x71, 0x3A};

void XorScramble(uint8_t* data, size_t n, size_t keyOffset) {
    // Seven copies of the key side by side let the bulk of the range go
    // through in 7-byte steps without a modulo per byte; scripts run to a few
    // hundred kilobytes and are descrambled on every script change.
    uint8_t key[kScrambleKeyLength * 8];
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = kScrambleKey[(i + keyOffset) % kScrambleKeyLength];
    size_t i = 0;
    constexpr size_t kBlock = sizeof key;  // 56 bytes, a multiple of the key length
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = 0; k < kBlock; ++k) data[i + k] ^= key[k];
    for (size_t k = 0; i < n; ++i, ++k) data[i] ^= key[k];
}

void XorScrambleHead(uint8_t* data, size_t n) {
    XorScramble(data, n < kPictureHeadLength ? n : kPictureHeadLength, 0);
}

bool DescrambleScript(uint8_t* data, size_t n) {
    if (n == 0 || data[0] != 'X') return false;
    XorScramble(data + 1, n - 1, 0);
    data[0] = 'N';
    return true;
}

void ScrambleScript(uint8_t* data, size_t n) {
    if (n == 0 || data[0] == 'X') return;
    XorScramble(data + 1, n - 1, 0);
    data[0] = 'X';
}

}  // namespace talex
