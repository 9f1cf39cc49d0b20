#include "files/Lzss.h"

#include <algorithm>
#include <cstring>

namespace talex {
namespace {

constexpr size_t kRingSize = 4096;
constexpr size_t kRingMask = kRingSize - 1;
constexpr size_t kRingStart = 4078;  // the first write position
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
// The largest group: a flag byte and eight references.
constexpr size_t kMaxGroupIn = 1 + 8 * 2;
constexpr size_t kMaxGroupOut = 8 * kMaxMatch;

// Output byte o lands in ring slot (4078 + o) mod 4096, so the slot a
// reference names holds output byte o - d, d being the distance back from the
// write position (4096 when the reference names the slot about to be
// written). The output buffer therefore serves as the ring; a byte before the
// start of the output is the ring's initial zero.
inline size_t Distance(size_t op, size_t p) {
    size_t d = (kRingStart + op - p) & kRingMask;
    return d == 0 ? kRingSize : d;
}

}  // namespace

size_t LzssDecompress(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
    size_t ip = 0, op = 0;
    while (ip < inSize && op < outSize) {
        if (inSize - ip >= kMaxGroupIn && outSize - op >= kMaxGroupOut) {
            // A whole group fits in what remains of both buffers: no checks
            // inside it. A reference may write up to 18 bytes past its own
            // length; the following items overwrite them.
            unsigned flags = in[ip++];
            for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
                if (flags & 1) {
                    out[op++] = in[ip++];
                    continue;
                }
                unsigned b0 = in[ip], b1 = in[ip + 1];
                ip += 2;
                size_t len = (b1 & 15) + kMinMatch;
                size_t d = Distance(op, b0 | ((b1 & 0xF0) << 4));
                uint8_t* dst = out + op;
                if (d <= op) {
                    const uint8_t* src = dst - d;
                    if (d >= kMaxMatch) {
                        std::memcpy(dst, src, kMaxMatch);
                    } else if (d == 1) {
                        std::memset(dst, src[0], kMaxMatch);
                    } else {
                        for (size_t k = 0; k < len; ++k) dst[k] = src[k];
                    }
                } else {
                    for (size_t k = 0; k < len; ++k) dst[k] = op + k >= d ? out[op + k - d] : 0;
                }
                op += len;
            }
            continue;
        }
        // Near either end: item by item, stopping where the input runs out
        // or the output is full.
        unsigned flags = in[ip++];
        for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
            if (op >= outSize) return op;
            if (flags & 1) {
                if (ip >= inSize) return op;
                out[op++] = in[ip++];
                continue;
            }
            if (inSize - ip < 2) return op;
            unsigned b0 = in[ip], b1 = in[ip + 1];
            ip += 2;
            size_t len = std::min<size_t>((b1 & 15) + kMinMatch, outSize - op);
            size_t d = Distance(op, b0 | ((b1 & 0xF0) << 4));
            for (size_t k = 0; k < len; ++k, ++op) out[op] = op >= d ? out[op - d] : 0;
        }
    }
    return op;
}

size_t LzssMaxOutput(size_t inSize) { return (inSize / kMaxGroupIn + 1) * kMaxGroupOut; }

std::vector<uint8_t> LzssCompress(const uint8_t* in, size_t inSize) {
    // The window is searched in a copy of the input preceded by the ring's
    // 4078 initial zeros, so runs of zeros at the start compress too.
    constexpr size_t kPrefix = kRingStart;
    constexpr size_t kWindow = kRingSize - 1;
    constexpr int kHashBits = 15;
    constexpr size_t kHashSize = size_t(1) << kHashBits;
    constexpr int kMaxChain = 256;
    constexpr uint32_t kNone = 0xFFFFFFFFu;

    std::vector<uint8_t> buf(kPrefix + inSize);
    if (inSize) std::memcpy(buf.data() + kPrefix, in, inSize);
    const size_t total = buf.size();
    std::vector<uint32_t> head(kHashSize, kNone), prev(total, kNone);
    auto hash = [&](size_t i) {
        uint32_t v = buf[i] | (buf[i + 1] << 8) | (buf[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        if (i + kMinMatch > total) return;
        uint32_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<uint32_t>(i);
    };
    // Longest match for position i: distance and length (length 0 if none).
    auto longest = [&](size_t i, size_t& bestDist) {
        size_t limit = std::min(kMaxMatch, total - i);
        if (limit < kMinMatch) return size_t(0);
        size_t best = 0;
        int chain = kMaxChain;
        for (uint32_t j = head[hash(i)]; j != kNone && chain-- > 0; j = prev[j]) {
            if (i - j > kWindow) break;
            if (buf[j + best] != buf[i + best] && best > 0) continue;
            size_t n = 0;
            while (n < limit && buf[j + n] == buf[i + n]) ++n;
            if (n > best) {
                best = n;
                bestDist = i - j;
                if (n == limit) break;
            }
        }
        return best >= kMinMatch ? best : 0;
    };

    for (size_t i = 0; i < kPrefix; ++i) insert(i);

    std::vector<uint8_t> out;
    out.reserve(inSize + inSize / 8 + 16);
    size_t flagPos = 0;
    int bit = 8;
    auto item = [&](bool literal) {
        if (bit == 8) {
            flagPos = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (literal) out[flagPos] |= uint8_t(1u << bit);
        ++bit;
    };

    auto literal = [&](size_t i) {
        item(true);
        out.push_back(buf[i]);
    };
    auto reference = [&](size_t i, size_t dist, size_t len) {
        size_t p = (kRingStart + (i - kPrefix) - dist) & kRingMask;
        item(false);
        out.push_back(uint8_t(p & 0xFF));
        out.push_back(uint8_t(((p >> 4) & 0xF0) | (len - kMinMatch)));
    };

    // `len` and `dist` always describe the match at i, looked up before i
    // itself goes into the chains (else it would match itself).
    size_t i = kPrefix;
    size_t dist = 0;
    size_t len = i < total ? longest(i, dist) : 0;
    while (i < total) {
        if (len < kMinMatch) {
            literal(i);
            insert(i);
            ++i;
            len = i < total ? longest(i, dist) : 0;
            continue;
        }
        insert(i);
        size_t nextDist = 0;
        size_t next = len < kMaxMatch && i + 1 < total ? longest(i + 1, nextDist) : 0;
        if (next > len) {
            // A longer match one byte on is worth a literal first.
            literal(i);
            ++i;
            len = next;
            dist = nextDist;
            continue;
        }
        reference(i, dist, len);
        for (size_t k = i + 1; k < i + len; ++k) insert(k);
        i += len;
        len = i < total ? longest(i, dist) : 0;
    }
    return out;
}

std::vector<uint8_t> LzssPackContainer(const uint8_t* in, size_t inSize) {
    std::vector<uint8_t> stream = LzssCompress(in, inSize);
    std::vector<uint8_t> out(4 + stream.size());
    uint32_t n = static_cast<uint32_t>(inSize);
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(n >> (8 * k));
    if (!stream.empty()) std::memcpy(out.data() + 4, stream.data(), stream.size());
    return out;
}

bool LzssUnpackContainer(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out) {
    out.clear();
    if (inSize < 4) return false;
    size_t declared =
        size_t(in[0]) | size_t(in[1]) << 8 | size_t(in[2]) << 16 | size_t(in[3]) << 24;
    if (declared > LzssMaxOutput(inSize - 4)) return false;
    out.assign(declared, 0);
    size_t n = LzssDecompress(in + 4, inSize - 4, out.data(), declared);
    // The decoder's whole-group copies may have run past the last item.
    std::fill(out.begin() + n, out.end(), 0);
    return n == declared;
}

}  // namespace talex
