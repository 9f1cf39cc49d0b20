/*
 * Keeps a settings file as a list of lines, each with its raw text and, where it is one, whether
 * it is a section header or a key line and which section it falls under. Reads search that list,
 * and writes replace or insert single lines, so comments, blank lines and unknown lines come
 * through a save unchanged. Load comes first. Section and key names are compared through
 * EqualsNoCase.
 */
#include "app/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/Encoding.h"
#include "platform/RegularFile.h"
#include "platform/SafeWrite.h"

namespace talex {
namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace

void IniFile::Load(const std::string& path) {
    lines_.clear();
    // A settings file is a few kilobytes; a huge one is read as far as this.
    constexpr size_t kMaxIniBytes = size_t(16) << 20;
    std::string text;
    // A failed read leaves lines_ empty, so every read afterwards gives its default.
    if (ReadRegularFile(path, text, kMaxIniBytes) != FileRead::kOk) return;
    std::string section;
    // Splitting at '\n' and dropping one trailing '\r' takes both LF and CRLF files. A final line
    // end adds no empty line, because `at` then equals the text size.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(at, end - at);
        at = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line;
        line.text = raw;
        std::string t = Trim(raw);
        // A '[' line without ']' is neither a header nor a key. It stays as text, and the current
        // section carries on past it.
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            if (close != std::string::npos) {
                line.isHeader = true;
                line.section = Trim(t.substr(1, close - 1));
                section = line.section;
            }
        } else if (!t.empty() && t[0] != ';') {
            size_t eq = t.find('=');
            // eq > 0 keeps a line that starts with '=' out of the keys. Key lines before the first
            // header get the section "".
            if (eq != std::string::npos && eq > 0) {
                line.isKey = true;
                line.key = Trim(t.substr(0, eq));
                line.section = section;
            }
        }
        lines_.push_back(std::move(line));
    }
}

bool IniFile::Save(const std::string& path) const {
    std::string text;
    for (const Line& l : lines_) text += l.text + "\r\n";
    return WriteFileAtomic(path, text);
}

int IniFile::FindKey(const std::string& section, const std::string& key) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.isKey && EqualsNoCase(l.section, section) && EqualsNoCase(l.key, key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    int i = FindKey(section, key);
    if (i < 0) return def;
    const std::string& t = lines_[i].text;
    // The value starts after the first '=', so it may itself hold '='. For example, `  Path =
    // "a=b" ` reads as a=b.
    std::string v = Trim(t.substr(t.find('=') + 1));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    return v;
}

bool IniFile::ParseInteger(const std::string& text, int& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        // The check runs at each digit, so the long long never overflows; a magnitude above
        // 0xFFFFFFFF fails.
        if (v > 0xFFFFFFFFLL) return false;
    }
    if (neg) v = -v;
    // Example: "0xFFFFFFFF" gives 4294967295, which is above INT_MAX, so it becomes -1. Decimal
    // "4294967295" is not adjusted and fails at the next check.
    if (base == 16 && v > INT_MAX) v -= 0x100000000LL;  // hex spells the bit pattern
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    int v;
    // The empty default fails parsing, so `def` covers a missing key and a non-number alike.
    return ParseInteger(ReadString(section, key, ""), v) ? v : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // Reading trims blanks and takes off one pair of quotes; a value that
    // either would change is written inside quotes, so it reads back as given.
    bool blankEdge = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                        value.back() == ' ' || value.back() == '\t');
    bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
                  value.back() == value[0];
    Line line;
    // Example: " a" is written as key=" a", and "x" given in quotes is written as key=""x"". Both
    // read back as given.
    line.text = key + "=" + (blankEdge || quoted ? "\"" + value + "\"" : value);
    line.isKey = true;
    line.key = key;
    line.section = section;
    int i = FindKey(section, key);
    if (i >= 0) {
        lines_[i] = line;
        return;
    }
    // Append after the last line of the section, or open a new section.
    int header = -1, last = -1;
    for (size_t j = 0; j < lines_.size(); ++j) {
        const Line& l = lines_[j];
        if (l.isHeader) {
            // Only the first section of that name is searched; the scan stops at the next header.
            if (header >= 0) break;
            if (EqualsNoCase(l.section, section)) header = last = static_cast<int>(j);
        } else if (header >= 0 && !Trim(l.text).empty()) {
            last = static_cast<int>(j);
        }
    }
    // With no section of that name, a header and the key are added at the end of the file.
    if (header < 0) {
        Line h;
        h.text = "[" + section + "]";
        h.isHeader = true;
        h.section = section;
        lines_.push_back(h);
        lines_.push_back(line);
        return;
    }
    lines_.insert(lines_.begin() + last + 1, line);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace talex
