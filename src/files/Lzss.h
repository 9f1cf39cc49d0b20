// LZSS compression of archived pictures: a 4096-byte ring, 3..18-byte
// references, eight items per flag byte (least significant bit first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talex {

// Decompresses `in` into `out`, writing at most `outSize` bytes; answers the
// number of bytes produced. The ring starts zero-filled with the write
// position at 4078. A truncated stream, even in the middle of an item, simply
// ends the output; bytes beyond `outSize` are never written, but those between
// the answer and `outSize` may have been used as scratch.
size_t LzssDecompress(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The most output `inSize` bytes of stream can produce (every item a full
// 18-byte reference); a declared size above it cannot be filled.
size_t LzssMaxOutput(size_t inSize);

// Compresses with a sliding window over the whole ring and the longest match
// found (lazy by one byte). References never reach ring positions from 4078
// up before they were written, so the stream decodes the same whether or not
// a decoder clears that part of the ring.
std::vector<uint8_t> LzssCompress(const uint8_t* in, size_t inSize);

// The picture container: the unpacked size as 32-bit little-endian, then the
// LZSS stream.
std::vector<uint8_t> LzssPackContainer(const uint8_t* in, size_t inSize);
// Unpacks a container into `out` (sized to the declared size, zero beyond
// what the stream gives). Fails, leaving `out` empty, when the container has
// no size field or declares more than its stream can produce; otherwise
// answers whether the stream filled the declared size.
bool LzssUnpackContainer(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out);

}  // namespace talex
