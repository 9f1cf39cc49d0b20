// An initialisation file with the semantics of the Windows profile functions:
// bracketed sections, key=value lines, names compared without regard to ASCII
// case, values trimmed and unquoted, unknown lines kept as they are. Text is
// kept as bytes (CP932).
#pragma once

#include <string>
#include <vector>

namespace talex {

class IniFile {
public:
    // Reads the file; a missing or unreadable file is simply empty.
    void Load(const std::string& path);
    // Writes the file whole through a temporary file renamed over the old one.
    bool Save(const std::string& path) const;

    // The value, or `def` when the section or key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // A decimal (or $hex / 0x hex) integer; anything else gives `def`.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // True for any non-zero integer.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Replaces the key in place, or appends it to its section (or a new section).
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    static bool ParseInteger(const std::string& text, int& out);

private:
    struct Line {
        std::string text;     // the line as stored (without its line end)
        std::string section;  // for a header line: the section name
        std::string key;      // for a key line: the key, trimmed
        bool isHeader = false;
        bool isKey = false;
    };
    int FindKey(const std::string& section, const std::string& key) const;
    std::vector<Line> lines_;
};

}  // namespace talex
