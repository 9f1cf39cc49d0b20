// Text conversion at the engine's edges. Inside the engine every text is CP932
// bytes; UTF-8 exists only for the window system, stderr and source literals.
#pragma once

#include <string>
#include <string_view>

namespace talex {

// CP932 bytes to UTF-8. Bytes that do not convert become blanks
// (one ASCII blank per undecodable byte), so nothing is ever dropped silently.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 to CP932; characters CP932 lacks become '?'.
std::string Utf8ToCp932(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (ASCII included).
bool IsUtf8(std::string_view bytes);
// UTF-8 to CP932 that refuses rather than replaces: false at the first
// character CP932 cannot hold (or a broken sequence), with `badOffset` set to
// that character's byte offset in the input; `out` then holds the part
// converted before it.
bool Utf8ToCp932Exact(std::string_view utf8, std::string& out, size_t& badOffset);
// The engine's own Shift-JIS constants are written as UTF-8 literals and
// converted once here: Sj("名無") gives the CP932 bytes.
std::string Sj(std::string_view utf8);

// The lead-byte test used throughout the engine: 0x81-0xA0 and 0xC0-0xFC.
inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0xA0) || (c >= 0xC0 && c <= 0xFC);
}

// ASCII-only case-insensitive comparison of byte strings (two-byte
// characters compare exactly, as on the original's file system).
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace talex
