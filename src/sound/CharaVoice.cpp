/*
 * Supplies the character voice rows and maps a voice name to its volume. The table is read once
 * into g_rows, from content.ini's [CharaVoice] section or else the built-in rows, until
 * ResetCharaVoiceTable clears the cache. CharaVoiceVolume matches a voice's first three letters
 * case-insensitively against each row's prefix and falls back to the last row. It then reads the
 * on/off switch and the volume from g_config at that row's index, so rows and settings slots
 * correspond by position.
 */
#include "sound/CharaVoice.h"

#include <sstream>

#include "files/ContentFile.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/RegularFile.h"

namespace talex {

namespace {

bool g_read = false;
std::vector<CharaVoiceRow> g_rows;

std::vector<CharaVoiceRow> BuiltInRows() {
    // Ten characters and the row for every other voice.
    const char* rows[][2] = {
        {"明日香", "asu"}, {"灯", "aka"}, {"千尋", "chi"}, {"楓", "kae"}, {"真琴", "mak"},
        {"美月", "mit"}, {"七海", "nan"}, {"凛", "rin"}, {"紗希", "sak"}, {"唯", "yui"},
        {"その他", "tx1"},
    };
    std::vector<CharaVoiceRow> out;
    // Names pass through Sj; the prefixes are stored as written.
    for (auto& r : rows) out.push_back({Sj(r[0]), r[1]});
    return out;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    // An all-blank line gives an empty string; "  ab \r" gives a=2, b=3 and so returns "ab".
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SamePrefix(const std::string& a, const std::string& b) {
    // A name shorter than three characters matches no row.
    if (a.size() < 3 || b.size() < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

// content.ini (UTF-8): in [CharaVoice], one row a line, "NAME,PREFIX",
// in the table's order; the table ends at the first row without both.
bool ParseCharaVoiceSection(const std::string& text, std::vector<CharaVoiceRow>& rows) {
    std::istringstream in(text);
    std::string line;
    bool inSection = false, found = false;
    rows.clear();
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other header closes the section; found stays true even for an empty
            // [CharaVoice], which then yields zero rows.
            inSection = line == "[CharaVoice]";
            found = found || inSection;
            continue;
        }
        // Rows past kMaxCharaRows are ignored.
        if (!inSection || rows.size() >= static_cast<size_t>(kMaxCharaRows)) continue;
        size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        std::string name = Trim(line.substr(0, comma));
        std::string prefix = Trim(line.substr(comma + 1));
        // A line with an empty name or a prefix under three characters is skipped, and reading
        // goes on; "Aoi, asuka" stores the prefix "asu".
        if (name.empty() || prefix.size() < 3) continue;
        rows.push_back({Utf8ToCp932(name), prefix.substr(0, 3)});
    }
    return found;
}

const std::vector<CharaVoiceRow>& CharaVoiceTable() {
    if (!g_read) {
        g_read = true;
        // The same limit as the other tables of the file: a larger one is
        // refused whole.
        std::string text;
        bool tooLarge = false;
        // A read failure, an oversized file or a missing section all fall back to the built-in
        // rows.
        if (ReadRegularFile("content.ini", text, ContentFile::kMaxFileBytes, &tooLarge) != FileRead::kOk ||
            tooLarge || !ParseCharaVoiceSection(text, g_rows))
            g_rows = BuiltInRows();
    }
    return g_rows;
}

void ResetCharaVoiceTable() {
    g_read = false;
    g_rows.clear();
}

int CharaVoiceVolume(const std::string& voiceName) {
    const std::vector<CharaVoiceRow>& rows = CharaVoiceTable();
    // An empty table, possible from an empty section, plays every voice at full volume.
    if (rows.empty()) return 255;
    size_t row = rows.size() - 1;  // the row for every other voice
    for (size_t i = 0; i < rows.size(); ++i) {
        // E.g. "ASU0123" matches a row with prefix "asu" at index 0; a name matching no row uses
        // the last row.
        if (SamePrefix(voiceName, rows[i].TestVoice())) {
            row = i;
            break;
        }
    }
    if (!g_config.charaVoice[row]) return -1;
    return g_config.charaVolume[row];
}

}  // namespace talex
