// The game folder's content.ini: the game's own tables (the picture tint
// table, and more as they arrive) in one forgiving UTF-8 file. A section
// "[name]" starts a table; each following line is one row of fields.
//
//   [PictureTint]
//   ; a comment
//   bg01a = 0
//   "name, with comma", 2
//
// Fields are separated by commas; the first "=" of a row also separates
// (so "key = value" rows read as two fields). Fields are trimmed; a field
// in double quotes may hold commas, "=" and blanks ("" stands for a quote).
// Section names compare without regard to ASCII case. The reader never
// fails on content: lines it cannot use are counted as problems and left
// out, and the rest is kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talex {

class ContentFile {
public:
    // Bounds that keep a damaged or hostile file from taking the program's
    // memory: the file, a line, the rows of one section, the fields of a row.
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;
    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxRows = 4096;
    static constexpr size_t kMaxFields = 64;

    using Row = std::vector<std::string>;  // UTF-8 fields

    // Reads a file. A missing file is not a problem (the tables keep their
    // defaults); an unreadable or oversized one is. Answers whether the file
    // was read.
    bool Load(const std::string& path);
    // Reads the text of a file already in memory.
    void Parse(std::string_view text);
    void Clear();

    // The rows of a section, or null when the file has no such section (a
    // section that is present but empty answers an empty table: it replaces
    // the default with nothing).
    const std::vector<Row>* Section(std::string_view name) const;
    // The names of the sections read, in the order they first appear (the
    // first spelling of names that differ only in case).
    std::vector<std::string> SectionNames() const;
    // What could not be read, one line per problem ("line 7: ..."); empty
    // when everything was read.
    const std::vector<std::string>& Problems() const { return problems_; }

    // Splits one row into fields (exposed for tests).
    static Row SplitRow(std::string_view line, bool* unterminatedQuote = nullptr);

private:
    struct Table {
        std::string name;
        std::vector<Row> rows;
    };
    std::vector<Table> tables_;
    std::vector<std::string> problems_;
};

// The game's content file, read from "content.ini" in the game folder the
// first time a table asks for it; problems are reported once, then.
const ContentFile& GameContent();
// Forgets the file, so the next request reads it again (a new game folder,
// or a test).
void ReloadGameContent();

}  // namespace talex
