// The engine's repeating-key XOR scrambling, used by the archive index and
// by the script and picture readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talex {

constexpr size_t kScrambleKeyLength = 7;
extern const uint8_t kScrambleKey[kScrambleKeyLength];

// XORs data[i] with key byte (i + keyOffset) mod 7. Scrambling and
// unscrambling are the same operation.
void XorScramble(uint8_t* data, size_t n, size_t keyOffset = 0);

// Archived pictures carry their first 32 bytes scrambled (fewer when the
// entry is shorter).
constexpr size_t kPictureHeadLength = 32;
void XorScrambleHead(uint8_t* data, size_t n);

// A script whose marker byte is "X" has bytes 1..end scrambled. Undoes that
// and sets the marker to "N"; answers whether the script was scrambled.
bool DescrambleScript(uint8_t* data, size_t n);
inline bool DescrambleScript(std::vector<uint8_t>& data) {
    return DescrambleScript(data.data(), data.size());
}
// The reverse, for the archive tool: marks the script "X" and scrambles
// bytes 1..end. A script that is already marked "X" is left alone.
void ScrambleScript(uint8_t* data, size_t n);

}  // namespace talex
