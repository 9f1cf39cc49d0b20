#include "platform/Encoding.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace talex {
namespace {

// The engine's own CP932 table, generated from the platform's codec: every
// build converts alike, also one whose C library has no CP932 (the browser's).
#include "platform/Cp932Table.inc"

constexpr uint16_t kNone = 0xFFFF;

void AppendUtf8(std::string& out, uint32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The code point of the two bytes at `p` (kNone where CP932 has none).
uint16_t DecodePair(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead > 0xFC || trail < 0x40 || trail > 0xFC) return kNone;
    return kCp932Double[lead - 0x81][trail - 0x40];
}

// The CP932 code of one code point: its first code in the table unless the
// codec chose another one; 0 when it has none.
struct EncodeTable {
    std::unordered_map<uint32_t, uint16_t> code;
    EncodeTable() {
        for (int b = 0; b < 256; ++b)
            if (kCp932Single[b] != kNone) code.emplace(kCp932Single[b], static_cast<uint16_t>(b));
        for (int lead = 0x81; lead <= 0xFC; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                uint16_t u = kCp932Double[lead - 0x81][trail - 0x40];
                if (u != kNone) code.emplace(u, static_cast<uint16_t>(lead << 8 | trail));
            }
        for (const auto& e : kCp932EncodeExceptions) {
            if (e[1] == 0)
                code.erase(e[0]);
            else
                code[e[0]] = e[1];
        }
    }
};

const EncodeTable& Encoder() {
    static const EncodeTable table;
    return table;
}

// Decodes one well-formed UTF-8 character at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF); answers its length, 0 when malformed.
size_t DecodeUtf8(const unsigned char* p, size_t left, uint32_t& u) {
    unsigned char c = p[0];
    size_t n;
    uint32_t min;
    if (c < 0x80) {
        u = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2, u = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, u = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, u = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        u = u << 6 | (p[i] & 0x3F);
    }
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    // Plain ASCII needs no conversion; most texts crossing the edge are short.
    bool ascii = true;
    for (unsigned char c : cp932) ascii &= c < 0x80;
    if (ascii) return std::string(cp932);
    std::string out;
    out.reserve(cp932.size() * 2);
    const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
    size_t n = cp932.size();
    for (size_t i = 0; i < n;) {
        uint16_t u = kCp932Single[p[i]];
        if (u != kNone) {
            AppendUtf8(out, u);
            ++i;
            continue;
        }
        u = i + 1 < n ? DecodePair(p[i], p[i + 1]) : kNone;
        if (u != kNone) {
            AppendUtf8(out, u);
            i += 2;
        } else {
            // A byte that starts no character (or a pair CP932 lacks): one
            // blank for it, and the next byte is read as a character of its own.
            out += ' ';
            ++i;
        }
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii &= c < 0x80;
    if (ascii) return std::string(utf8);
    const EncodeTable& table = Encoder();
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t u = 0;
        size_t length = DecodeUtf8(p + i, n - i, u);
        if (length > 0) {
            auto it = table.code.find(u);
            if (it != table.code.end()) {
                uint16_t code = it->second;
                if (code > 0xFF) out += static_cast<char>(code >> 8);
                out += static_cast<char>(code & 0xFF);
                i += length;
                continue;
            }
        }
        // A character CP932 lacks or a broken sequence: one '?' for its lead
        // byte and the continuation bytes that follow it (a broken sequence
        // ends at the first byte that is none, and that byte is a character
        // of its own).
        unsigned char c = p[i];
        size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t skip = 1;
        while (skip < want && i + skip < n && (p[i + skip] & 0xC0) == 0x80) ++skip;
        out += '?';
        i += skip;
    }
    return out;
}

bool IsUtf8(std::string_view b) {
    size_t i = 0;
    while (i < b.size()) {
        const unsigned char c = b[i];
        size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (n == 9 || (n == 1 && c < 0xC2) || (n > 0 && i + n >= b.size())) return false;
        uint32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = b[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

bool Utf8ToCp932Exact(std::string_view utf8, std::string& out, size_t& badOffset) {
    out.clear();
    out.reserve(utf8.size());
    const EncodeTable& table = Encoder();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t u = 0;
        const size_t length = DecodeUtf8(p + i, n - i, u);
        auto it = length > 0 ? table.code.find(u) : table.code.end();
        if (it == table.code.end()) {
            // A broken sequence or a character CP932 cannot hold.
            badOffset = i;
            return false;
        }
        const uint16_t code = it->second;
        if (code > 0xFF) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
        i += length;
    }
    return true;
}

std::string Sj(std::string_view utf8) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> cache;
    std::lock_guard<std::mutex> lock(mutex);
    std::string key(utf8);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::string converted = Utf8ToCp932(utf8);
    cache.emplace(std::move(key), converted);
    return converted;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (IsLeadByte(x) && i + 1 < a.size()) {
            // A two-byte character: its second byte may look like an ASCII
            // letter ("ア" is 83 41, "ヂ" 83 61) but is no letter.
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

}  // namespace talex
