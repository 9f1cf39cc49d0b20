#include "platform/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace talex {
namespace {

// Converts with iconv; on an invalid or incomplete sequence, replaces one
// input byte with `replacement` and goes on.
std::string Convert(const char* to, const char* from, std::string_view in,
                    const char* replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte, or a whole UTF-8 sequence:
            // its lead byte and the continuation bytes that follow it (a
            // broken sequence ends at the first byte that is none, and that
            // byte is a character of its own).
            size_t skip = 1;
            if (std::string_view(from) == "UTF-8") {
                unsigned char c = static_cast<unsigned char>(*src);
                size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                while (skip < length && skip < srcLeft &&
                       (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
                    ++skip;
            }
            src += skip;
            srcLeft -= skip;
            out += replacement;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    // Plain ASCII needs no conversion; most texts crossing the edge are short.
    bool ascii = true;
    for (unsigned char c : cp932) ascii &= c < 0x80;
    if (ascii) return std::string(cp932);
    return Convert("UTF-8", "CP932", cp932, " ");
}

std::string Utf8ToCp932(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii &= c < 0x80;
    if (ascii) return std::string(utf8);
    return Convert("CP932", "UTF-8", utf8, "?");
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
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        badOffset = 0;
        return false;
    }
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    char buf[1024];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            badOffset = static_cast<size_t>(src - utf8.data());
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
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
