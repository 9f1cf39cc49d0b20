#include <gtest/gtest.h>

#include <random>

#include "FilesFixture.h"
#include "files/Lzss.h"
#include "files/Scramble.h"

namespace talex::test {
namespace {

// The decompressor exactly as the engine's format describes it: a real
// 4096-byte ring. `tail` fills ring positions 4078..4095, which nothing
// clears; a well-made stream never reads them before writing them.
Bytes RingDecompress(const Bytes& in, size_t outSize, uint8_t tail = 0) {
    uint8_t ring[4096];
    std::memset(ring, 0, 4078);
    std::memset(ring + 4078, tail, 4096 - 4078);
    Bytes out;
    size_t r = 4078, ip = 0;
    unsigned flags = 0;
    int bits = 0;
    auto emit = [&](uint8_t c) {
        if (out.size() < outSize) out.push_back(c);
        ring[r] = c;
        r = (r + 1) & 4095;
    };
    while (true) {
        if (bits == 0) {
            if (ip >= in.size()) break;
            flags = in[ip++];
            bits = 8;
        }
        bool literal = flags & 1;
        flags >>= 1;
        --bits;
        if (literal) {
            if (ip >= in.size()) break;
            emit(in[ip++]);
        } else {
            if (ip + 1 >= in.size()) break;
            size_t p = in[ip] | ((in[ip + 1] & 0xF0) << 4);
            size_t len = (in[ip + 1] & 15) + 3;
            ip += 2;
            for (size_t k = 0; k < len; ++k) emit(ring[(p + k) & 4095]);
        }
    }
    return out;
}

Bytes Decompress(const Bytes& in, size_t outSize) {
    Bytes out(outSize + 64, 0xCD);  // the tail catches writes past the bound
    size_t n = LzssDecompress(in.data(), in.size(), out.data(), outSize);
    for (size_t i = outSize; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xCD) << "written past the output bound at " << i;
    out.resize(n);
    return out;
}

// A picture-like 800x600 BGRA image: gradients, flat areas and some noise.
Bytes SamplePicture() {
    std::mt19937 rng(7);
    Bytes px(800 * 600 * 4);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = &px[(y * 800 + x) * 4];
            bool flat = x > 500 && y > 300;
            bool noisy = x < 120;
            p[0] = flat ? 40 : uint8_t(x * 255 / 800);
            p[1] = flat ? 90 : uint8_t(y * 255 / 600);
            p[2] = noisy ? uint8_t(rng()) : uint8_t((x + y) / 6);
            p[3] = 255;
        }
    return px;
}

TEST(Lzss, ItemsDecodeAsTheFormatSays) {
    struct Case {
        const char* what;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"literals", {0xFF, 'a', 'b', 'c'}, ToBytes("abc")},
        // The first reference reads the zero-filled ring below 4078.
        {"zero ring", {0x00, 0x00, 0x0F}, Bytes(18, 0)},
        // Two literals land at 4078 and 4079; a reference from 4070 reads
        // eight zeros, then those two.
        {"ring positions",
         {0x03, 'A', 'B', 0xE6, 0xF7},
         ToBytes(std::string("AB") + std::string(8, '\0') + "AB")},
        // A reference may read what it has just written: a run.
        {"overlapping copy", {0x01, 'x', 0xEE, 0xF2}, ToBytes("xxxxxx")},
        {"period two", {0x03, 'a', 'b', 0xEE, 0xF2}, ToBytes("abababa")},
        // A reference to the slot about to be written (distance 4096).
        {"whole ring back",
         {0x01, 'q', 0xEF, 0xF0},
         ToBytes(std::string("q") + std::string(3, '\0'))},
        {"empty stream", {}, {}},
        {"flags only", {0xFF}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decompress(c.stream, 1000), c.expected);
        EXPECT_EQ(RingDecompress(c.stream, 1000), c.expected);
    }
}

TEST(Lzss, TruncatedStreamGivesAPrefixAndStops) {
    Bytes text = ToBytes("the quick brown fox jumps over the lazy dog; the quick brown fox again");
    Bytes stream = LzssCompress(text.data(), text.size());
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes part(stream.begin(), stream.begin() + cut);
        Bytes out = Decompress(part, text.size());
        ASSERT_LE(out.size(), text.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin()));
        EXPECT_EQ(out, RingDecompress(part, text.size()));
    }
}

TEST(Lzss, NeverWritesPastTheDeclaredSize) {
    Bytes picture = SamplePicture();
    picture.resize(200000);
    Bytes stream = LzssCompress(picture.data(), picture.size());
    for (size_t bound : {size_t(0), size_t(1), size_t(17), size_t(18), size_t(145), size_t(4097),
                         picture.size() - 1}) {
        SCOPED_TRACE(bound);
        Bytes out = Decompress(stream, bound);
        ASSERT_EQ(out.size(), bound);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), picture.begin()));
    }
}

TEST(Lzss, FastDecoderMatchesTheRingOnArbitraryStreams) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes stream(rng() % 3000);
        // Mostly references, so that copies overlap, wrap the ring and reach
        // into its zero-filled part.
        for (auto& b : stream) b = uint8_t(rng() & (round % 2 ? 0xFF : 0x3F));
        size_t outSize = rng() % 20000;
        EXPECT_EQ(Decompress(stream, outSize), RingDecompress(stream, outSize));
    }
}

TEST(Lzss, CompressorRoundTrips) {
    std::mt19937 rng(99);
    Bytes random(70000);
    for (auto& b : random) b = uint8_t(rng());
    Bytes picture = SamplePicture();
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"zeros", Bytes(100000, 0)},
        {"leading zeros then text",
         [] {
             Bytes b(5000, 0);
             Bytes t = ToBytes("abcabcabcabcabd");
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }()},
        {"random", random},
        {"picture", picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = LzssCompress(c.data.data(), c.data.size());
        EXPECT_EQ(Decompress(stream, c.data.size()), c.data);
        // Decoders that leave ring positions 4078..4095 as they were agree.
        EXPECT_EQ(RingDecompress(stream, c.data.size(), 0xEE), c.data);
    }
    // A packer that only wrote literals would pass the above.
    Bytes zeros(65536, 0);
    EXPECT_LT(LzssCompress(zeros.data(), zeros.size()).size(), zeros.size() / 8);
}

TEST(Lzss, Container) {
    Bytes picture = ToBytes("BM this is not really a bitmap, but it repeats: BM BM BM BM BM");
    Bytes packed = LzssPackContainer(picture.data(), picture.size());
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(packed[0], picture.size());
    Bytes out;
    EXPECT_TRUE(LzssUnpackContainer(packed.data(), packed.size(), out));
    EXPECT_EQ(out, picture);

    // Cut short: the declared size stands, zero beyond what the stream gave.
    EXPECT_FALSE(LzssUnpackContainer(packed.data(), packed.size() - 3, out));
    EXPECT_EQ(out.size(), picture.size());
    // Zero beyond the output also when the stream ends on a whole group of
    // short runs, which the decoder copies in wide strides.
    Bytes runs = {200, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00};
    for (size_t op = 8; op < 32; op += 3) {
        size_t p = (4078 + op - 1) & 4095;  // one byte back, three long
        runs.push_back(uint8_t(p));
        runs.push_back(uint8_t((p >> 4) & 0xF0));
    }
    Bytes expected = ToBytes("abcdefgh" + std::string(24, 'h'));
    expected.resize(200, 0);
    EXPECT_FALSE(LzssUnpackContainer(runs.data(), runs.size(), out));
    EXPECT_EQ(out, expected);
    // A size no stream of that length can produce is refused before allocating.
    Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x0F};
    EXPECT_FALSE(LzssUnpackContainer(huge.data(), huge.size(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(LzssUnpackContainer(packed.data(), 3, out));
}

TEST(Scramble, KeyAndOffsets) {
    Bytes zeros(16, 0);
    XorScramble(zeros.data(), zeros.size(), 0);
    const Bytes key = {0x5C, 0x1E, 0x67, 0x2B, 0x09, 0x71, 0x3A};
    for (size_t i = 0; i < zeros.size(); ++i) EXPECT_EQ(zeros[i], key[i % 7]) << i;

    // Long ranges and every key offset agree with the byte-wise definition.
    std::mt19937 rng(3);
    Bytes data(1000);
    for (auto& b : data) b = uint8_t(rng());
    for (size_t offset = 0; offset < 9; ++offset) {
        Bytes s = data;
        XorScramble(s.data(), s.size(), offset);
        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_EQ(s[i], data[i] ^ key[(i + offset) % 7]) << offset << " " << i;
    }
}

TEST(Scramble, ScriptsAndPictureHeads) {
    Bytes script = ToBytes("Ntext\r\n");
    Bytes scrambled = script;
    ScrambleScript(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled[0], 'X');
    EXPECT_EQ(scrambled[1], 't' ^ 0x5C);
    EXPECT_TRUE(DescrambleScript(scrambled));
    EXPECT_EQ(scrambled, script);
    EXPECT_FALSE(DescrambleScript(script));  // a plain script stays as it is
    EXPECT_EQ(script, ToBytes("Ntext\r\n"));

    Bytes head(40, 0);
    XorScrambleHead(head.data(), head.size());
    EXPECT_EQ(head[31], 0x2B);
    EXPECT_EQ(head[32], 0);
    Bytes tiny(5, 0);
    XorScrambleHead(tiny.data(), tiny.size());
    EXPECT_EQ(tiny, Bytes({0x5C, 0x1E, 0x67, 0x2B, 0x09}));
}

}  // namespace
}  // namespace talex::test
