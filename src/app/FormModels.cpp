/*
 * Holds the models behind the debug and player dialogs: the name edit, the flag viewer, the
 * keyboard help text, the current-line report, the first-unread search and the jump dialog. Each
 * reads or writes the record the game is running on: the script's record when there is one, else
 * `g_saveData`. The flag viewer keeps typed values aside until `Apply` writes them into that
 * record, and `Discard` drops them. The first-unread search scans loose script files in the game's
 * scr folder, or the script archive when that folder holds none.
 */
#include "app/FormModels.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "files/Scramble.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "record/List.h"
#include "record/SaveData.h"
#include "script/Script.h"
#include "story/Choices.h"

namespace talex {

namespace {

// The record the running game works on.
tagSAVE_DATA& Record() { return g_script && g_script->Record() ? *g_script->Record() : g_saveData; }

// A decimal number with an optional sign and blanks around it.
bool ParseNumber(const std::string& text, long long& out) {
    // Blanks and tabs are trimmed; empty or all-blank text fails. At most 12 characters, sign
    // included, so strtoll cannot overflow: " -42 " becomes -42, "+" alone fails.
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    std::string t = text.substr(a, b - a + 1);
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i >= t.size() || t.size() > 12) return false;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    out = std::strtoll(t.c_str(), nullptr, 10);
    return true;
}

// Every format here takes `%lld`, matching the long long argument.
std::string Format(const char* format, long long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// A name must be longer than ".scr", so ".scr" alone is not a script.
bool EndsWithScr(const std::string& name) {
    return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".scr");
}

// The first unread `vo` of one script's text, or -1.
int32_t FirstUnreadIn(const std::string& key, std::vector<uint8_t>& bytes) {
    // Descrambles the caller's buffer in place.
    DescrambleScript(bytes);
    // The identifiers are counted as the loader registers them, so a script
    // not loaded in this run is judged by its own marks too.
    int32_t hit = -1;
    ScanVoiceIds(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                 [&](int id, int32_t offset, bool isVo) {
                     // Only the first voice id below kMaxIds without a mark under `key` is kept;
                     // later ones are ignored.
                     if (hit < 0 && isVo && id < CReadList::kMaxIds && !g_readList.Marked(key, id))
                         hit = offset;
                 });
    return hit;
}

}  // namespace

// ----- The name dialog -------------------------------------------------------

NameEdit::NameEdit(int maxChars) : maxChars_(maxChars < 1 ? 1 : maxChars) {}

// Cleared first so Change starts from nothing, and the caret is put at the end afterwards.
void NameEdit::Set(const std::string& text) {
    text_.clear();
    caret_ = 0;
    // A name longer than the dialog allows shows as much of it as fits.
    Change(text, text.size());
    caret_ = text_.size();
}

// Only two-byte characters are kept, except the pair 0x81 0x40; single bytes and a lead byte at
// the very end are dropped. `caretChars` counts kept characters that start before the caret.
void NameEdit::Change(const std::string& text, size_t caret) {
    std::vector<std::string> chars;
    size_t caretChars = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool twoByte = IsLeadByte(c) && i + 1 < text.size();
        size_t width = twoByte ? 2 : 1;
        if (twoByte && !(c == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x40)) {
            chars.push_back(text.substr(i, 2));
            if (i < caret) caretChars = chars.size();
        }
        i += width;
    }
    // Example: limit 4, "ABCDEF" with the caret after E: E then D are removed, leaving "ABCF" with
    // the caret after C.
    if (chars.size() > size_t(maxChars_)) {
        // A full edit takes no more: what was typed or pasted last, just
        // before the caret, goes first.
        while (chars.size() > size_t(maxChars_) && caretChars > 0) {
            chars.erase(chars.begin() + static_cast<long>(caretChars) - 1);
            --caretChars;
        }
        // Runs when the caret reached the start with the text still too long; the end is cut off.
        chars.resize(std::min(chars.size(), size_t(maxChars_)));
    }
    text_.clear();
    for (const std::string& ch : chars) text_ += ch;
    // The caret is in bytes, two per kept character.
    caret_ = caretChars * 2;
}

// ----- The flag viewer -------------------------------------------------------

void FlagView::Step(int delta) { SetStart(start_ + delta); }

// Step and SetStart both land in 0..kLastStart.
void FlagView::SetStart(int start) { start_ = std::clamp(start, 0, kLastStart); }

std::string FlagView::ColumnHeader(int column) { return Format("  +%lld", column); }

std::string FlagView::RowHeader(int row) const { return Format("%4lld", start_ + row * kColumns); }

std::string FlagView::FlagCell(int row, int column) const {
    // Cells outside the flags show empty; a pending edit is shown over the record's value.
    int n = start_ + row * kColumns + column;
    if (n < 0 || n >= kFlagCount) return "";
    auto edit = flagEdits_.find(n);
    return Format("%4lld", edit != flagEdits_.end() ? edit->second : Record().flags[n]);
}

std::string FlagView::VariableHeader(int index) {
    char buf[8];
    // The index is clamped so the header letter stays within A..Z.
    std::snprintf(buf, sizeof buf, "   %c", 'A' + std::clamp(index, 0, 25));
    return buf;
}

std::string FlagView::VariableCell(int index) const {
    if (index < 0 || index >= 26) return "";
    // F names the flags in expressions and has no value of its own to show.
    if (index == 5) return "XXXXXXX";
    auto edit = varEdits_.find(index);
    return Format("%7lld", edit != varEdits_.end() ? edit->second : Record().vars[index]);
}

bool FlagView::EditFlag(int n, const std::string& text) {
    long long v = 0;
    if (n < 0 || n >= kFlagCount || !ParseNumber(text, v)) return false;
    // Flags hold 0..255: "300" is kept as 255 and "-5" as 0.
    flagEdits_[n] = static_cast<int>(std::clamp<long long>(v, 0, 255));
    return true;
}

bool FlagView::EditVariable(char letter, const std::string& text) {
    long long v = 0;
    // Lower case is accepted; F and values outside int32 are refused, not clamped.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z' || letter == 'F' || !ParseNumber(text, v) || v < INT32_MIN ||
        v > INT32_MAX)
        return false;
    varEdits_[letter - 'A'] = static_cast<int>(v);
    return true;
}

// Writes flags before variables and returns lines such as "F12=3" and "A=-5"; the pending edits
// are cleared afterwards.
std::vector<std::string> FlagView::Apply() {
    std::vector<std::string> changed;
    tagSAVE_DATA& r = Record();
    for (auto [n, v] : flagEdits_) {
        r.flags[n] = static_cast<uint8_t>(v);
        changed.push_back("F" + std::to_string(n) + "=" + std::to_string(v));
    }
    for (auto [i, v] : varEdits_) {
        r.vars[i] = v;
        changed.push_back(std::string(1, char('A' + i)) + "=" + std::to_string(v));
    }
    Discard();
    return changed;
}

void FlagView::Discard() {
    flagEdits_.clear();
    varEdits_.clear();
}

FlagView::Macro FlagView::LookUp(const std::string& name) {
    Macro m;
    const std::string* def = name.empty() ? nullptr : g_defineList.Find(name);
    if (!def) return m;
    m.defined = true;
    m.definition = *def;
    // A definition of F followed by up to seven digits names a flag: "F120" gives flag 120 when
    // below kFlagCount, and "F12x" gives flag 12.
    if (def->size() >= 2 && ((*def)[0] == 'F' || (*def)[0] == 'f')) {
        long long n = 0;
        size_t digits = 1;
        while (digits < def->size() && (*def)[digits] >= '0' && (*def)[digits] <= '9' && digits < 8)
            n = n * 10 + ((*def)[digits++] - '0');
        if (digits > 1 && n < kFlagCount) {
            m.flag = static_cast<int>(n);
            m.value = Record().flags[n];
        }
    }
    return m;
}

// ----- The keyboard help -----------------------------------------------------

const std::vector<std::string>& KeyHelpLines() {
    // Built once on the first call, each line converted with Sj.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> l;
        for (const char* s : {
                 "キーボード説明",
                 "",
                 "[Ctrl] ・・・・・・・・・メッセージスキップ",
                 "[Enter]／[スペース]・・・次のメッセージ／決定",
                 "[Esc]・・・・・・・・・・ログモード終了／セーブ・ロード画面閉じる",
                 "[Page Up]・・・・・・・・ログモード／ログ１つ前",
                 "[Page Down]・・・・・・・ログ１つ次／最新ログの時ログ終了",
                 "[Home] ・・・・・・・・・ログモード時の音声再生",
                 "[End]・・・・・・・・・・ログモード時、ここから再開",
                 "[F1] ・・・・・・・・・・ロード画面表示",
                 "[F2] ・・・・・・・・・・セーブ画面表示",
                 "[Shift]＋[F1]・・・・・・クイックロード",
                 "[Shift]＋[F2]・・・・・・クイックセーブ",
                 "[Shift]＋[↓]・・・・・・次の選択肢へ高速移動",
                 "[Shift]＋[↑]・・・・・・最後に選択した選択肢へ戻る",
                 "[↑] [↓] [←] [→]・・・選択肢やロード画面等の選択位置変更",
             })
            l.push_back(Sj(s));
        return l;
    }();
    return lines;
}

// ----- The debug window ------------------------------------------------------

NowLineReport MakeNowLineReport() {
    NowLineReport r;
    const tagSAVE_DATA& rec = Record();
    int line = g_script ? g_script->LineNumber() : 0;
    // Reads as the script name followed by the line number in brackets, 0 when there is no script.
    r.edLine = FieldText(rec.scriptName, sizeof rec.scriptName) + " (" + std::to_string(line) + ")";
    if (g_script) {
        const char* s = g_script->LineText();
        while (*s) {
            // Split at newlines with a trailing carriage return removed; a final newline adds no
            // empty piece.
            const char* e = std::strchr(s, '\n');
            std::string piece(s, e ? size_t(e - s) : std::strlen(s));
            if (!piece.empty() && piece.back() == '\r') piece.pop_back();
            r.memo.push_back(piece);
            if (!e) break;
            s = e + 1;
        }
    }
    // Five layer names, then the music, the second sound effect and the voice.
    for (int i = 0; i < 5; ++i) r.names[i] = FieldText(rec.layerNames[i], sizeof rec.layerNames[i]);
    r.names[5] = FieldText(rec.bgmName, sizeof rec.bgmName);
    r.names[6] = FieldText(rec.se2Name, sizeof rec.se2Name);
    r.names[7] = FieldText(rec.voiceName, sizeof rec.voiceName);
    return r;
}

std::vector<std::string> FindFirstUnread() {
    // Scripts beyond this are no scripts a game ships; they are passed over.
    constexpr size_t kMaxScriptBytes = size_t(64) << 20;
    std::vector<std::string> loose;
    const std::string folder = ResolveGamePath("scr");
    if (!folder.empty()) {
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                struct stat st {};
                // Only regular files ending in ".scr"; sorting makes the search order the same on
                // every run.
                if (EndsWithScr(name) && stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    loose.push_back(name);
            }
            closedir(d);
        }
        std::sort(loose.begin(), loose.end());
    }

    auto found = [](const std::string& key, int32_t offset) {
        char where[64];
        // The offset is shown in hex and in decimal.
        std::snprintf(where, sizeof where, "0x%X (%d) ", static_cast<unsigned>(offset), offset);
        return std::vector<std::string>{Sj("ここが未読です"), key, where + Sj("バイト")};
    };

    // Any loose script hides the archive entirely.
    if (!loose.empty()) {
        for (const std::string& name : loose) {
            std::string bytes;
            bool tooLarge = false;
            // Unreadable or oversized files are skipped, not reported.
            if (ReadRegularFile(folder + "/" + name, bytes, kMaxScriptBytes, &tooLarge) != FileRead::kOk ||
                tooLarge)
                continue;
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            // A name stored in UTF-8 on disk is the CP932 name the scripts use.
            std::string key = "scr\\" + Utf8ToCp932(name);
            int32_t at = FirstUnreadIn(key, data);
            if (at >= 0) return found(key, at);
        }
    } else if (g_scrArc) {
        for (int i = 0; i < g_scrArc->Count(); ++i) {
            const char* entry = g_scrArc->EntryName(i);
            if (!entry || !*entry) continue;
            std::string key = std::string("scr\\") + entry;
            std::vector<uint8_t> data;
            if (LoadGameFile(key, g_scrArc, data) != GameFileStatus::kOk) continue;
            int32_t at = FirstUnreadIn(key, data);
            if (at >= 0) return found(key, at);
        }
    }
    return {Sj("未読は見つかりませんでした")};
}

// ----- The jump dialog -------------------------------------------------------

int JumpLineFromText(const std::string& text) {
    long long v = 0;
    // 0 means no jump: empty, non-numeric, zero, negative or above INT32_MAX text all give it.
    if (!ParseNumber(text, v) || v <= 0 || v > INT32_MAX) return 0;
    return static_cast<int>(v);
}

void JumpToLine(int line) {
    if (line <= 0 || !g_script) return;
    // The jump line is stored even when fast-forward is already running or a choice is shown.
    g_jumpLine = line;
    // The same request as the menu's skip to the next choice.
    if (!g_script->FastForward() && g_choice.displayed == 0) g_script->StartFastForward();
}

}  // namespace talex
