/*
 * Reads content.ini into named tables of rows, collecting problems instead of failing. Load reads
 * the file with a 1 MiB cap and passes the text to Parse, which walks it line by line, opens or
 * reopens a table at each section header and splits every other line into fields with SplitRow.
 * Section and SectionNames answer from those tables afterwards. GameContent loads one shared
 * instance on its first call and shows its problems then; ReloadGameContent drops it so the next
 * call reads again.
 */
#include "files/ContentFile.h"

#include <cstdio>
#include <memory>

#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SystemError.h"

namespace talex {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::unique_ptr<ContentFile> g_content;

}  // namespace

void ContentFile::Clear() {
    tables_.clear();
    problems_.clear();
}

// Clearing first means a failed read leaves no tables from an earlier load; a missing file answers
// false without recording a problem.
bool ContentFile::Load(const std::string& path) {
    Clear();
    std::string text;
    bool tooLarge = false;
    switch (ReadRegularFile(path, text, kMaxFileBytes, &tooLarge)) {
        case FileRead::kOk: break;
        case FileRead::kMissing: return false;
        case FileRead::kNotRegular:
        case FileRead::kError:
            problems_.push_back("the file cannot be read");
            return false;
    }
    // The size cap comes back through the flag, not the result, so it is checked after the switch,
    // and nothing of an oversized file is parsed.
    if (tooLarge) {
        problems_.push_back("the file is larger than 1 MiB");
        return false;
    }
    Parse(text);
    return true;
}

// Only the first "=" of a row separates: "a = b = c" gives ["a", "b = c"]. A trailing comma gives
// an empty last field: "a," gives ["a", ""].
ContentFile::Row ContentFile::SplitRow(std::string_view line, bool* unterminatedQuote) {
    Row fields;
    bool sawEquals = false;
    size_t i = 0;
    if (unterminatedQuote) *unterminatedQuote = false;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string field;
        // For "\"x\"\"y\" z, 1" the field is x"y and " z" is skipped up to the comma. An unclosed
        // quote keeps everything to the line's end.
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += line[i++];
            }
            if (!closed && unterminatedQuote) *unterminatedQuote = true;
            // Anything between the closing quote and the separator is dropped.
            while (i < line.size() && line[i] != ',' && !(line[i] == '=' && !sawEquals)) ++i;
        } else {
            size_t start = i;
            while (i < line.size() && line[i] != ',' && !(line[i] == '=' && !sawEquals)) ++i;
            field = std::string(Trim(line.substr(start, i - start)));
        }
        // Fields past the 64th are still scanned but thrown away, so the row keeps its first 64.
        if (fields.size() < kMaxFields) fields.push_back(std::move(field));
        if (i >= line.size()) break;
        if (line[i] == '=') sawEquals = true;
        ++i;  // the separator
    }
    return fields;
}

void ContentFile::Parse(std::string_view text) {
    Clear();
    // A byte-order mark some editors write.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Table* current = nullptr;
    size_t lineNo = 0;
    auto problem = [&](const std::string& what) {
        // Enough to point an author at the lines; the rest are alike.
        if (problems_.size() < 20) problems_.push_back("line " + std::to_string(lineNo) + ": " + what);
    };
    while (!text.empty()) {
        ++lineNo;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Dropping the CR makes CRLF files read like LF files.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The length is checked before trimming, so leading blanks count; the whole line is left
        // out.
        if (line.size() > kMaxLineBytes) {
            problem("longer than 4096 bytes");
            continue;
        }
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // Text after "]" is ignored. "[]" or "[ ]" is reported like a missing bracket, and the
        // null table makes the following rows problems until a valid header.
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos || Trim(line.substr(1, close - 1)).empty()) {
                problem("a section name without its closing bracket");
                current = nullptr;
                continue;
            }
            std::string name(Trim(line.substr(1, close - 1)));
            current = nullptr;
            // A repeated name, in any ASCII case, reopens the earlier table so its rows are
            // appended under the first spelling.
            for (Table& t : tables_)
                if (EqualsNoCase(t.name, name)) current = &t;
            if (!current) {
                tables_.push_back(Table{name, {}});
                current = &tables_.back();
            }
            continue;
        }
        if (!current) {
            problem("a row before the first section");
            continue;
        }
        // Every row past the limit is reported, though the problem list stops at 20 entries.
        if (current->rows.size() >= kMaxRows) {
            problem("more than 4096 rows in [" + current->name + "]");
            continue;
        }
        bool open = false;
        Row row = SplitRow(line, &open);
        // A row with an open quote is reported but still kept.
        if (open) problem("a quoted field without its closing quote");
        current->rows.push_back(std::move(row));
    }
}

const std::vector<ContentFile::Row>* ContentFile::Section(std::string_view name) const {
    for (const Table& t : tables_)
        if (EqualsNoCase(t.name, name)) return &t.rows;
    return nullptr;
}

std::vector<std::string> ContentFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Table& t : tables_) names.push_back(t.name);
    return names;
}

const ContentFile& GameContent() {
    if (!g_content) {
        g_content = std::make_unique<ContentFile>();
        g_content->Load(ResolveGamePath("content.ini"));
        // Only the first call gets here, so problems are shown once; a missing file leaves empty
        // tables and shows nothing.
        if (!g_content->Problems().empty()) {
            std::string detail;
            for (const std::string& p : g_content->Problems()) detail += "\n" + p;
            ShowSystemError("CONTENT", 1, "content.ini", detail);
        }
    }
    return *g_content;
}

void ReloadGameContent() { g_content.reset(); }

}  // namespace talex
