// The engine's own CP932 table converts exactly as the C library's codec it
// was generated from: every byte pair, the characters where CP932 and
// Shift-JIS part ways, and broken input in both directions.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/Encoding.h"

using namespace talex;

namespace {

// The reference: the C library's CP932 codec, replacing one byte (or one
// broken UTF-8 sequence) per failure, as the engine's edges promise.
std::string ByCodec(const char* to, const char* from, const std::string& in, const char* replacement) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, dst - buf);
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        size_t skip = 1;
        if (std::string(from) == "UTF-8") {
            unsigned char c = static_cast<unsigned char>(*src);
            size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            while (skip < length && skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
                ++skip;
        }
        src += skip;
        left -= skip;
        out += replacement;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

std::string Hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

}  // namespace

TEST(Encoding, EveryBytePairDecodesAsTheCodecDoes) {
    int differences = 0;
    for (int lead = 0; lead < 256 && differences < 5; ++lead)
        for (int trail = 0; trail < 256 && differences < 5; ++trail) {
            // "a" after the pair: a lead byte whose pair fails must not swallow it.
            std::string in{static_cast<char>(lead), static_cast<char>(trail), 'a'};
            std::string want = ByCodec("UTF-8", "CP932", in, " ");
            std::string got = Cp932ToUtf8(in);
            if (got != want) {
                ++differences;
                ADD_FAILURE() << Hex(in) << "gives " << Hex(got) << "; the codec " << Hex(want);
            }
            // And back: what decodes encodes as the codec encodes it.
            if (want.find(' ') == std::string::npos && Utf8ToCp932(want) != ByCodec("CP932", "UTF-8", want, "?")) {
                ++differences;
                ADD_FAILURE() << "encoding " << Hex(want);
            }
        }
}

TEST(Encoding, CharactersWhereCp932IsNotShiftJis) {
    // Each: the UTF-8 text and its CP932 bytes, both ways (the first code of
    // the NEC and IBM duplicates is the one written).
    const struct { const char* utf8; const char* cp932; } cases[] = {
        {"①", "\x87\x40"},      // NEC special character
        {"～", "\x81\x60"},      // FULLWIDTH TILDE, not WAVE DASH
        {"－", "\x81\x7C"},      // FULLWIDTH HYPHEN-MINUS, not MINUS SIGN
        {"＼", "\x81\x5F"},      // FULLWIDTH REVERSE SOLIDUS
        {"\\", "\\"},            // 0x5C stays the backslash, not the yen sign
        {"纊", "\xFA\x5C"},      // IBM extension kanji (0x5C as its trail byte)
        {"ⅰ", "\xFA\x40"},       // small roman numeral: the IBM code, not NEC's 0xEEEF
        {"￢", "\x81\xCA"},      // NOT SIGN: the JIS code, not NEC's or IBM's
        {"ｱ", "\xB1"},           // half-width katakana
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
    // Codes of the duplicates decode to the same character as the first.
    EXPECT_EQ(Cp932ToUtf8("\xEE\xEF"), "ⅰ");
    EXPECT_EQ(Cp932ToUtf8("\xEE\xF9\xFA\x54"), "￢￢");
}

TEST(Encoding, BrokenInputConvertsAsTheCodecWould) {
    std::mt19937 rng(932);
    // Random bytes drawn mostly from the ranges that make characters, so that
    // valid, broken and cut-off sequences all occur.
    const unsigned char pool[] = {0x20, 0x41, 0x5C, 0x7F, 0x80, 0x81, 0x87, 0x9F, 0xA0, 0xA1, 0xC2,
                                  0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFA, 0xFC, 0xFF,
                                  0x40, 0x60, 0x82, 0xA0, 0xBF};
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 5; ++round) {
        std::string in;
        int n = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) in += static_cast<char>(pool[rng() % sizeof pool]);
        if (Cp932ToUtf8(in) != ByCodec("UTF-8", "CP932", in, " ")) {
            ++failures;
            ADD_FAILURE() << "decoding " << Hex(in);
        }
        if (Utf8ToCp932(in) != ByCodec("CP932", "UTF-8", in, "?")) {
            ++failures;
            ADD_FAILURE() << "encoding " << Hex(in);
        }
    }
}
