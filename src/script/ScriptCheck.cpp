// The script checker walks each script the way the dispatcher would, token
// by token with the engine's reader and command table, but takes every
// branch and runs no handler: each statement is matched to its command row
// and its arguments are checked against the row's kinds. Control flow that
// spans scripts (the `auto_ret_off` that must come before the first `ret`
// of a game) is followed along the `change` statements from the top script.
#include "script/ScriptCheck.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/QuietHost.h"
#include "record/List.h"
#include "record/SaveData.h"
#include "script/Commands.h"
#include "script/Script.h"

namespace talex {

namespace {

using S = CScript;

// Keeps the reader's own reports (a token too long, a line too long, a
// script that cannot be loaded) instead of showing them.
class CheckHost : public QuietHost {
public:
    // Keeps only the third text of a report, reduced by ReportLine. Nothing is shown; the walk
    // attaches it to a statement later through FlushReports.
    void ShowScriptError(const std::string&, const std::string&, const std::string& m2,
                         const std::string&) override {
        reports.push_back(ReportLine(m2));
    }
    // Reports wait here until FlushReports turns each into an error at the current statement's
    // line, or until Check or CollectLabels clears them.
    std::vector<std::string> reports;
};

// One for the process: it stays installed after a check, so that nothing is
// left pointing at a host that is gone.
CheckHost& TheCheckHost() {
    // Made on the first call and kept; every Checker takes a reference to this one instance
    // through host_.
    static CheckHost* h = new CheckHost;
    return *h;
}

// The words a command's "w" argument may be, by keyword.
const char* const kTransitions[] = {"FADE_NONE", "FADE_SET", "FADE_IN", "FADE_IN2",
                                    "FADE_OUT", "FADE_STOP", "FADE_CROSS", "MOSAIC_IN",
                                    "MOSAIC_OUT", "SCROLL_LEFT_OUT", "SCROLL_RIGHT_OUT", nullptr};
const char* const kSoundModes[] = {"LOOP", "LOOP_NONE", "FADE_OUT", nullptr};
const char* const kLoopWords[] = {"LOOP", "LOOP_STOP", "LOOP_NONE", nullptr};
const char* const kMonoWords[] = {"SET", "RESET", nullptr};
const char* const kMosaicWords[] = {"MOSAIC_OUTIN", "MOSAIC_OUT", "MOSAIC_IN", nullptr};
const char* const kScrollWords[] = {"SCROLL_UP", "SCROLL_DOWN", nullptr};
const char* const kShakeWords[] = {"SHAKE_1", "SHAKE_2", nullptr};
const char* const kZoomWords[] = {"ZOOM_OUT", "ZOOM_IN", nullptr};
const char* const kRotateWords[] = {"ROTATE_SET", "ROTATE_MOVE", nullptr};

// Picks the word list by the row's handler, so rows that share a handler share a list; any handler
// not named here falls back to the transition words. For example, a `bg` row's "w" argument is
// checked against FADE_NONE through SCROLL_RIGHT_OUT. Each list ends with nullptr, where the loop
// in CheckCommand stops.
const char* const* WordsOf(const CommandRow& row) {
    if (row.handler == &S::CmdBgm || row.handler == &S::CmdSe) return kSoundModes;
    if (row.handler == &S::CmdSpLoop) return kLoopWords;
    if (row.handler == &S::CmdMono) return kMonoWords;
    if (row.handler == &S::CmdMosaic) return kMosaicWords;
    if (row.handler == &S::CmdScroll) return kScrollWords;
    if (row.handler == &S::CmdShake) return kShakeWords;
    if (row.handler == &S::CmdZoom) return kZoomWords;
    if (row.handler == &S::CmdRotate) return kRotateWords;
    return kTransitions;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

// Findings are UTF-8 while script text is CP932, so every quoted word is converted before it goes
// into a message.
std::string Quote(const std::string& cp932) { return "'" + Cp932ToUtf8(cp932) + "'"; }

// What a name argument names.
enum class NameKind { kNone, kPicture, kSound, kVoice, kMovie, kMidi, kScript };

// Per script, the statements that decide whether `ret` waits, and the
// script changes, in the order of the text.
struct FlowEvent {
    // kRet stands for `ret`, `ret_noskip` and `key` alike; kAutoOff and kAutoOn come from the
    // `auto_ret` rows on flag 2047; kChange carries the target path.
    enum Kind { kRet, kAutoOff, kAutoOn, kChange } kind;
    int line;
    std::string target;  // "scr\name.scr" of a change
};

// One reader and one record are reused for every script checked. Check and Walk reset the
// per-script state, while flow_, shownOf_ and known_ gather across scripts for FollowAutoRet,
// which must run after every Check.
class Checker {
public:
    Checker() : record_(std::make_unique<tagSAVE_DATA>()) {}

    void Check(const std::string& path);
    void FollowAutoRet();
    std::vector<CheckFinding> findings;

private:
    // Every finding is filed under the UTF-8 name of the script being checked, so Add is only
    // meaningful between the start of Check and its end.
    void Add(int line, CheckSeverity severity, const std::string& message) {
        findings.push_back({shown_, line, severity, message});
    }
    void FlushReports(int line);
    void CollectLabels();
    void Walk();
    // Moves the read position forward to `pos`, counting the line feeds passed.
    void MoveTo(int32_t pos);
    void SkipRestOfLine();
    void CheckCondition(int line);
    void CheckCommand(const CommandRow& row, int32_t at, int line);
    void CheckValue(const CommandRow& row, int index, const std::string& text, int line);
    void CheckName(const CommandRow& row, NameKind kind, const std::string& name, int line);
    void CheckVoiceTotal();
    void CheckLineEnds();
    bool StartsStatement(const std::string& token) const;
    int LineOf(int32_t offset) const;

    // A reference to the shared host: reports the reader makes during LoadScript, ReadToken or
    // Advance land in host_.reports.
    CheckHost& host_ = TheCheckHost();
    CScript reader_;
    std::unique_ptr<tagSAVE_DATA> record_;
    std::string path_;   // CP932
    std::string shown_;  // UTF-8
    std::map<std::string, int> labels_;
    // The offsets that ScanVoicePositions yields for the current script, tested against the start
    // offset of each `vo` token.
    std::set<int32_t> voicePositions_;
    // Read tracking along the text: whether the open page has its own voice
    // (and whether its lack was told), the last voice command before a
    // choice list, and the choices registered since.
    bool pageVoiced_ = false;
    bool pageWarned_ = false;
    // Remembers whether the last voice command before a `select` was a `vo`, a `vo_sel` or
    // neither; `select` resets it to kNone.
    enum class LastVoice { kNone, kVo, kVoSel } lastVoice_ = LastVoice::kNone;
    // Filled from the `vo_sel` count; left at 0 when that count is not plain digits.
    long voSelCount_ = 0;
    int choices_ = 0;
    std::vector<int> openBlocks_;  // the lines of the open "{"
    // Keyed by lower-case path so that a `change` naming a script with different letter case still
    // finds its events.
    std::map<std::string, std::vector<FlowEvent>> flow_;  // by lower-case path
    std::map<std::string, std::string> shownOf_;           // lower-case path -> UTF-8
    std::set<std::string> known_;                          // lower-case paths checked

public:
    // Filled by CheckScripts before any Check. A `change` target counts as present when it is
    // listed here or found as a game file.
    std::set<std::string> gameScripts;  // lower-case paths of every script of the game
};

// Only ASCII A-Z are folded; used to build case-insensitive path keys.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Attributes every pending reader report to `line` as an error, then empties the list so each
// report is told once.
void Checker::FlushReports(int line) {
    for (const std::string& r : host_.reports) Add(line, CheckSeverity::kError, r);
    host_.reports.clear();
}

int Checker::LineOf(int32_t offset) const {
    int line = 1;
    const char* d = reader_.Data();
    for (int32_t i = 0; i < offset && i < reader_.Size(); ++i)
        if (d[i] == '\n') ++line;
    return line;
}

// Only counts when moving forward. A backward move keeps the old line number, so a caller that
// goes back must restore the line itself, as CheckCommand does. SetPosition clamps pos to
// 0..Size().
void Checker::MoveTo(int32_t pos) {
    int line = reader_.LineNumber();
    for (int32_t i = reader_.Position(); i < pos && i < reader_.Size(); ++i)
        if (reader_.ByteAt(i) == '\n') ++line;
    reader_.SetPosition(pos);
    reader_.SetLineNumber(line);
}

// Stops at the first CR or LF without passing it, so the next ReadToken handles the line end and
// counts the line.
void Checker::SkipRestOfLine() {
    int32_t p = reader_.Position();
    while (p < reader_.Size() && !IsLineEnd(reader_.ByteAt(p))) ++p;
    MoveTo(p);
}

void Checker::Check(const std::string& path) {
    path_ = path;
    shown_ = Cp932ToUtf8(path);
    // The lower-case key ties this script's flow events, its shown name and its checked state
    // together.
    const std::string key = Lower(path);
    known_.insert(key);
    shownOf_[key] = shown_;
    // Cleared so a path checked twice keeps only the events of its latest walk.
    flow_[key].clear();

    // Installed before the load so any load failure is caught in host_.reports rather than shown.
    host_.Install();
    FreshRecord(*record_);
    // A fresh record for each script, named by the base name without extension, as the engine's
    // record would be.
    std::snprintf(record_->scriptName, sizeof record_->scriptName, "%s",
                  BaseNameNoExt(path).c_str());
    // Read mode keeps the load from registering voices with the process's
    // read tracking; the checker counts them itself.
    record_->flags[2023] = 1;
    if (!reader_.LoadScript(path, record_.get(), true)) {
        std::string why = host_.reports.empty() ? std::string() : ": " + host_.reports.front();
        host_.reports.clear();
        Add(1, CheckSeverity::kError, "the script cannot be loaded" + why);
    } else {
        CheckLineEnds();
        CollectLabels();
        Walk();
        CheckVoiceTotal();
    }
    // Releases the script so the next Check starts from a reader in its state after creation.
    reader_.ResetReader();
}

// Starts at offset 1 and reports only the first bare LF of a script, then stops, since one such
// line means the file as a whole lacks CR LF.
void Checker::CheckLineEnds() {
    for (int32_t i = 1; i < reader_.Size(); ++i) {
        if (reader_.ByteAt(i) == '\n' && reader_.ByteAt(i - 1) != '\r') {
            Add(LineOf(i), CheckSeverity::kWarning,
                "a line ends without a carriage return: the engine needs CR LF (a comment "
                "runs on to the next CR, a word into the next line)");
            return;
        }
    }
}

// Labels as `goto` finds them: every token of the script counts, also in
// comments and message text, and the first of a name wins.
void Checker::CollectLabels() {
    labels_.clear();
    reader_.SetPosition(1);
    reader_.SetLineNumber(1);
    char token[CScript::kLineSize];
    while (true) {
        int32_t before = reader_.Position();
        reader_.ReadToken(token, CScript::kLineSize);
        const int line = reader_.LineNumber();
        size_t n = std::strlen(token);
        // A token is consumed by its length. When the token is empty and ReadToken did not move (a
        // byte it cannot start a token with), one byte is stepped over so the loop always
        // progresses. When ReadToken only passed line ends, nothing more is taken.
        reader_.Advance(n || reader_.Position() != before ? static_cast<int>(n) : 1);
        // Any token starting with '@' defines a label named by the rest of the token, even inside
        // comments or message text. A later duplicate is an error, and the first line stays in
        // labels_.
        if (token[0] == '@') {
            auto found = labels_.find(token + 1);
            if (found == labels_.end())
                labels_.emplace(token + 1, line);
            else
                Add(line, CheckSeverity::kError,
                    "label " + Quote(token) + " is defined twice (first at line " +
                        std::to_string(found->second) + "); goto always takes the first");
        }
        // Stops once the read position reaches the end of the data; ByteAt and ReadToken give
        // nothing past it.
        if (reader_.Position() >= reader_.Size()) break;
    }
    // The walk reports the reader's complaints once, at their statements.
    host_.reports.clear();
}

// Answers true for any token that Walk would dispatch without reporting an unknown command.
// CheckCommand uses it to decide whether words left on a command's line start a statement of their
// own.
bool Checker::StartsStatement(const std::string& token) const {
    unsigned char c = token.empty() ? 0 : token[0];
    return c == ';' || c == '}' || c == '[' || c == '@' || c == '$' || IsLeadByte(c) ||
           CScript::ContainsAssignment(token.c_str()) || FindCommand(token.c_str());
}

void Checker::Walk() {
    voicePositions_.clear();
    // Precomputed once per script so CheckCommand can look up whether a `vo` starting at a given
    // offset gets its own read mark.
    ScanVoicePositions(reader_.Data(), reader_.Size(),
                       [&](int32_t at) { voicePositions_.insert(at); });
    pageVoiced_ = pageWarned_ = false;
    lastVoice_ = LastVoice::kNone;
    choices_ = 0;
    openBlocks_.clear();
    reader_.SetPosition(1);
    reader_.SetLineNumber(1);
    char token[CScript::kLineSize];
    while (true) {
        reader_.ReadToken(token, CScript::kLineSize);
        const int line = reader_.LineNumber();
        // Reports that ReadToken raised (such as a token too long) are filed at the line of the
        // token just peeked.
        FlushReports(line);
        const unsigned char c = token[0];
        // The token's start offset, taken before Advance; CheckCommand matches it against
        // voicePositions_.
        const int32_t at = reader_.Position();
        // An empty token means either the end of the data or a zero byte inside it. The walk ends
        // in both cases, but only the second is an error.
        if (c == 0) {
            if (at < reader_.Size())
                Add(line, CheckSeverity::kError,
                    "a zero byte ends the script here; nothing after it runs");
            break;
        }
        const int n = static_cast<int>(std::strlen(token));
        // The comment is skipped to the next CR, not LF, matching the engine. A file with bare LF
        // lines therefore loses following lines into the comment, which is what CheckLineEnds
        // warns about.
        if (c == ';') {
            // As the engine: a comment runs to the next carriage return.
            reader_.Advance(n);
            int32_t p = reader_.Position();
            while (p < reader_.Size() && reader_.ByteAt(p) != '\r') ++p;
            MoveTo(p);
        } else if (c == '}') {
            reader_.Advance(1);
            if (openBlocks_.empty())
                Add(line, CheckSeverity::kError, "'}' closes no block");
            else
                openBlocks_.pop_back();
        } else if (c == '[') {
            CheckCondition(line);
        } else if (CScript::ContainsAssignment(token)) {
            reader_.Advance(n);
        } else if (c == '$' || IsLeadByte(c)) {
            reader_.Advance(n);
            if (!pageVoiced_ && !pageWarned_) {
                Add(line, CheckSeverity::kWarning,
                    "message text without a vo before it in its page: it shares the read "
                    "mark of the line before, so it is drawn grey and skipped on a first pass");
                pageWarned_ = true;
            }
        } else if (const CommandRow* row = FindCommand(token)) {
            reader_.Advance(n);
            CheckCommand(*row, at, line);
        } else if (c == '@') {
            reader_.Advance(n);
        } else {
            Add(line, CheckSeverity::kError, "unknown command " + Quote(token));
            reader_.Advance(n);
            SkipRestOfLine();
        }
    }
    // Each block left open is reported at the line of its '{', innermost last.
    for (int open : openBlocks_)
        Add(open, CheckSeverity::kError, "'{' is never closed");
}

// The reader stands on '[' when this is called. Only the first fault inside the brackets is told;
// after that the loop only looks for ']'. A lead byte takes two bytes, as an alias. For example,
// "[F10==1]" passes, while "[f10==1]" reports 'f' and then finds the ']'.
void Checker::CheckCondition(int line) {
    // The condition runs from "[" to "]" with no blank and no line end; the
    // engine reports either and reads on to the "]".
    int32_t p = reader_.Position() + 1;
    bool told = false;
    while (true) {
        // Without a ']' the reader is moved to the end, so the walk then meets the empty token and
        // stops.
        if (p >= reader_.Size()) {
            Add(line, CheckSeverity::kError, "the condition has no ']'");
            MoveTo(reader_.Size());
            return;
        }
        const unsigned char b = reader_.ByteAt(p);
        if (b == ']') {
            ++p;
            break;
        }
        if (!told) {
            if (IsBlank(b)) {
                Add(line, CheckSeverity::kError, "a blank inside the condition");
                told = true;
            } else if (IsLineEnd(b)) {
                Add(line, CheckSeverity::kError, "the condition runs into the line end before ']'");
                told = true;
            } else if (IsLeadByte(b)) {
                ++p;  // an alias made by define
            } else if (!((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                         std::strchr("=!<>&|-", b))) {
                Add(line, CheckSeverity::kError,
                    std::string("the condition holds '") + static_cast<char>(b) +
                        "', which the engine refuses (flags F0-F2047, variables A-Z, numbers)");
                told = true;
            }
        }
        ++p;
    }
    // The block must follow, past blanks, line ends and comments.
    int32_t q = p;
    while (q < reader_.Size()) {
        const unsigned char b = reader_.ByteAt(q);
        if (IsBlank(b) || IsLineEnd(b)) {
            ++q;
        } else if (b == ';') {
            while (q < reader_.Size() && !IsLineEnd(reader_.ByteAt(q))) ++q;
        } else {
            break;
        }
    }
    // ByteAt answers 0 past the end, so a condition at the very end of the data takes the no-block
    // branch. MoveTo(q) runs first so the recorded line is the line of the '{' itself.
    if (reader_.ByteAt(q) == '{') {
        MoveTo(q);
        openBlocks_.push_back(reader_.LineNumber());
        MoveTo(q + 1);
    } else {
        Add(line, CheckSeverity::kError, "a condition without a block: '{' must follow it");
        // Leaves the reader just after ']', so whatever follows is walked as ordinary statements.
        MoveTo(p);
    }
}

// Accepts numbers, uppercase letters, flags F<digits> and the operators + - * / % & | ^. A text
// starting with a lead byte is taken as an alias and not checked. For example, "F10+A" passes,
// "3+" ends with an operator, and "a" is refused.
void Checker::CheckValue(const CommandRow& row, int index, const std::string& text, int line) {
    const std::string what = std::string(row.keyword) + ": argument " + std::to_string(index + 1) +
                             " " + Quote(text);
    if (text.empty()) {
        Add(line, CheckSeverity::kError, what + " is empty, not a value");
        return;
    }
    if (IsLeadByte(static_cast<unsigned char>(text[0]))) return;  // an alias
    bool lastWasOperator = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == 'F' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            size_t j = i + 1;
            long n = 0;
            // The flag number stops growing once it reaches 100000, so the value cannot overflow.
            // Any digits left over are then read as a plain number on the next pass.
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && n < 100000)
                n = n * 10 + (text[j++] - '0');
            if (n >= kFlagCount) {
                Add(line, CheckSeverity::kError, what + " names a flag beyond F2047");
                return;
            }
            i = j - 1;
            lastWasOperator = false;
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            lastWasOperator = false;
        } else if (std::strchr("+-*/%&|^", c) && c) {
            lastWasOperator = true;
        } else {
            Add(line, CheckSeverity::kError,
                what + " is not a value (numbers, flags F0-F2047, variables A-Z, + - * / % & | ^)");
            return;
        }
    }
    if (lastWasOperator) Add(line, CheckSeverity::kError, what + " ends with an operator");
}

// Names starting with '&' or a lead byte are built at run time and only get a note. Absolute
// paths, drive letters and any ".." component are refused before any lookup. Pictures, sounds,
// voices and scripts are looked up in the matching archive as well as on disk; movies and MIDI
// files only as loose files.
void Checker::CheckName(const CommandRow& row, NameKind kind, const std::string& name, int line) {
    const std::string kw = row.keyword;
    if (kind == NameKind::kNone || name.empty()) return;
    if (name[0] == '&' || IsLeadByte(static_cast<unsigned char>(name[0]))) {
        Add(line, CheckSeverity::kNote,
            kw + ": the name " + Quote(name) + " is made at run time (a flag text or an alias); "
            "not checked");
        return;
    }
    bool outside = name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
    for (const std::string& part : SplitGamePath(name))
        if (part == "..") outside = true;
    if (outside) {
        Add(line, CheckSeverity::kError,
            kw + ": the name " + Quote(name) + " leaves the game folder; the engine refuses it");
        return;
    }
    auto found = [](const std::string& p) { return GameFileFound(p, ArchiveForPath(p)); };
    switch (kind) {
        case NameKind::kPicture:
            if (!found("cg\\" + name + ".bmp") && !found("cg\\" + name + ".psd"))
                Add(line, CheckSeverity::kError,
                    kw + ": no picture " + Quote(name) + " (cg\\" + Cp932ToUtf8(name) +
                        ".bmp or .psd) in the game");
            break;
        case NameKind::kSound:
            if (!found("wav\\" + name + ".wav"))
                Add(line, CheckSeverity::kError,
                    kw + ": no sound " + Quote("wav\\" + name + ".wav") + " in the game");
            break;
        // A missing voice is only a warning, unlike a missing sound, because the line is still
        // shown.
        case NameKind::kVoice:
            if (!found("wav\\" + name + ".wav"))
                Add(line, CheckSeverity::kWarning,
                    kw + ": no voice " + Quote("wav\\" + name + ".wav") +
                        " in the game (the line is shown silent)");
            break;
        case NameKind::kMovie: {
            // A movie name without a dot gets ".mpg"; a name with any dot is used as it stands.
            std::string file = name.find('.') == std::string::npos ? name + ".mpg" : name;
            if (!GameFileFound(file, nullptr))
                Add(line, CheckSeverity::kError,
                    kw + ": no movie " + Quote(file) + " in the game folder");
            break;
        }
        case NameKind::kMidi:
            if (!GameFileFound(name + ".mid", nullptr))
                Add(line, CheckSeverity::kError,
                    kw + ": no MIDI file " + Quote(name + ".mid") + " in the game folder");
            break;
        case NameKind::kScript: {
            const std::string target = "scr\\" + name + ".scr";
            if (!gameScripts.count(Lower(target)) && !found(target))
                Add(line, CheckSeverity::kError,
                    kw + ": no script " + Quote(target) + " in the game");
            break;
        }
        case NameKind::kNone:
            break;
    }
}

// Each character of row.args is one argument kind. A 't' argument may take 1023 bytes, any other
// 63. Arguments are read one at a time, and the count stops at the first one that is missing.
void Checker::CheckCommand(const CommandRow& row, int32_t at, int line) {
    const std::string kw = row.keyword;
    const int wanted = static_cast<int>(std::strlen(row.args));
    std::vector<std::string> args;
    char buffer[CScript::kLineSize];
    for (int i = 0; i < wanted; ++i) {
        const int32_t before = reader_.Position();
        const int lineBefore = reader_.LineNumber();
        const int capacity = row.args[i] == 't' ? CScript::kLineSize : CScript::kArgSize;
        reader_.ReadToken(buffer, capacity);
        FlushReports(line);
        // An empty token counts as the end only when the reader has also reached the end of the
        // data.
        const bool atEnd = buffer[0] == 0 && reader_.Position() >= reader_.Size();
        // An argument that would come from a later line, or a comment token, counts as missing.
        // The reader is rewound so those words are walked as statements of their own, and the
        // check of this command ends.
        if (atEnd || reader_.LineNumber() != line || buffer[0] == ';') {
            // The engine would take the next line's words as the missing
            // arguments; the checker leaves them to be read as statements.
            reader_.SetPosition(before);
            reader_.SetLineNumber(lineBefore);
            Add(line, CheckSeverity::kError,
                kw + " takes " + std::to_string(wanted) + " argument" + (wanted == 1 ? "" : "s") +
                    ", " + std::to_string(i) + " given on its line");
            return;
        }
        reader_.Advance(static_cast<int>(std::strlen(buffer)));
        args.emplace_back(buffer);
    }
    // Whatever else stands on the line must be a statement of its own.
    {
        int32_t p = reader_.Position();
        while (p < reader_.Size() && IsBlank(reader_.ByteAt(p))) ++p;
        if (p < reader_.Size() && !IsLineEnd(reader_.ByteAt(p))) {
            std::string next;
            while (p < reader_.Size() && !IsBlank(reader_.ByteAt(p)) &&
                   !IsLineEnd(reader_.ByteAt(p)) && next.size() < 63)
                next += static_cast<char>(reader_.ByteAt(p++));
            if (!StartsStatement(next)) {
                Add(line, CheckSeverity::kError,
                    kw + " takes " + std::to_string(wanted) + " argument" +
                        (wanted == 1 ? "" : "s") + "; " + Quote(next) + " after them is no command");
                SkipRestOfLine();
            }
        }
    }

    // The kinds of the row.
    NameKind names = NameKind::kNone;
    if (row.handler == &S::CmdBg || row.handler == &S::CmdBgN || row.handler == &S::CmdEv ||
        row.handler == &S::CmdSp || row.handler == &S::CmdSpN || row.handler == &S::CmdEffect)
        names = NameKind::kPicture;
    else if (row.handler == &S::CmdBgm || row.handler == &S::CmdSe)
        names = NameKind::kSound;
    else if (row.handler == &S::CmdVoice && kw != "vo2")
        names = NameKind::kVoice;
    else if (row.handler == &S::CmdMovie)
        names = NameKind::kMovie;
    else if (row.handler == &S::CmdMidi)
        names = NameKind::kMidi;
    else if (row.handler == &S::CmdChange || row.handler == &S::CmdChangeKaisou)
        names = NameKind::kScript;
    // Waits take seconds with a decimal point, else a value.
    const bool durations =
        row.handler == &S::CmdWait || row.handler == &S::CmdSleep || row.handler == &S::CmdFlashWhite;
    for (int i = 0; i < wanted; ++i) {
        const std::string& a = args[i];
        if (durations) {
            if (a.find('.') == std::string::npos) {
                CheckValue(row, i, a, line);
            } else if (a.find_first_not_of("0123456789.") != std::string::npos) {
                Add(line, CheckSeverity::kError,
                    kw + ": argument " + std::to_string(i + 1) + " " + Quote(a) +
                        " is not a duration (seconds such as 0.5, or a value)");
            }
            continue;
        }
        // Only the kinds 'v', 'w' and 'n' are checked; any other kind is accepted as it stands.
        switch (row.args[i]) {
            case 'v':
                CheckValue(row, i, a, line);
                break;
            case 'w': {
                bool ok = false;
                for (const char* const* w = WordsOf(row); *w; ++w) ok = ok || a == *w;
                if (!ok)
                    Add(line, CheckSeverity::kError,
                        kw + ": " + Quote(a) + " is not one of its words");
                break;
            }
            case 'n':
                CheckName(row, names, a, line);
                break;
            default:
                break;
        }
    }
    // The window pictures: NULL means none.
    if ((row.handler == &S::CmdWindow || row.handler == &S::CmdWindowSel) &&
        static_cast<int>(args.size()) == wanted) {
        const std::string& image = args[row.handler == &S::CmdWindow ? 9 : 11];
        if (image != "NULL") CheckName(row, NameKind::kPicture, image, line);
    }

    // Control flow and read tracking.
    const std::string key = Lower(path_);
    // labels_ holds every '@' token of the script, so a label hidden in a comment still satisfies
    // the check, as it would satisfy `goto`.
    if (row.handler == &S::CmdGoto && !args.empty() && !labels_.count(args[0])) {
        Add(line, CheckSeverity::kError, "goto: no label " + Quote("@" + args[0]) + " in this script");
    } else if (names == NameKind::kScript && !args.empty()) {
        flow_[key].push_back({FlowEvent::kChange, line, "scr\\" + args[0] + ".scr"});
    } else if (row.handler == &S::CmdAutoRet && row.p1 == 2047) {
        flow_[key].push_back({row.p2 ? FlowEvent::kAutoOff : FlowEvent::kAutoOn, line, ""});
    } else if (row.handler == &S::CmdRet) {
        flow_[key].push_back({FlowEvent::kRet, line, ""});
        if (row.p1 != 2) pageVoiced_ = pageWarned_ = false;  // ret and ret_noskip close the page
    } else if (row.handler == &S::CmdMsg) {
        if (!pageVoiced_ && !pageWarned_) {
            Add(line, CheckSeverity::kWarning,
                "msg without a vo before it in its page: it shares the read mark of the line "
                "before, so it is drawn grey and skipped on a first pass");
            pageWarned_ = true;
        }
    } else if (row.handler == &S::CmdVoice && kw != "vo2") {
        pageVoiced_ = true;
        lastVoice_ = LastVoice::kVo;
        if (!voicePositions_.count(at))
            Add(line, CheckSeverity::kWarning,
                kw + " gets no read mark of its own (the read tracking counts only 'vo' with a "
                "blank or a line end before it, not the script's first byte, and a blank after "
                "it): its line shares the first voice's mark");
    } else if (row.handler == &S::CmdVoiceSel) {
        pageVoiced_ = true;
        lastVoice_ = LastVoice::kVoSel;
        choices_ = 0;
        voSelCount_ = 0;
        const std::string& count = args.empty() ? std::string() : args[0];
        bool digits = !count.empty() && count.size() < 6;
        for (char c : count) digits = digits && c >= '0' && c <= '9';
        if (!digits)
            Add(line, CheckSeverity::kError,
                "vo_sel: " + Quote(count) + " is not a count of choices");
        else
            voSelCount_ = std::strtol(count.c_str(), nullptr, 10);
    } else if (row.handler == &S::CmdDefSel) {
        ++choices_;
    } else if (row.handler == &S::CmdSelect) {
        if (lastVoice_ != LastVoice::kVoSel) {
            Add(line, CheckSeverity::kWarning,
                kw + std::string(lastVoice_ == LastVoice::kVo ? " after a vo" : " without a vo_sel") +
                    ": the picked choice marks the read mark of a later line; give vo_sel " +
                    std::to_string(choices_) + " (the number of choices) before the choices");
        } else if (voSelCount_ < choices_) {
            Add(line, CheckSeverity::kWarning,
                "vo_sel reserves " + std::to_string(voSelCount_) + " choice" +
                    (voSelCount_ == 1 ? "" : "s") + " but " + kw + " shows " +
                    std::to_string(choices_));
        }
        lastVoice_ = LastVoice::kNone;
        choices_ = 0;
    }
}

// Counts every voice position. The offset of the first one past CReadList::kMaxIds is kept, and
// the error is reported at its line with the script's full count.
void Checker::CheckVoiceTotal() {
    int count = 0;
    int32_t over = -1;
    ScanVoicePositions(reader_.Data(), reader_.Size(), [&](int32_t at) {
        if (++count == CReadList::kMaxIds + 1) over = at;
    });
    if (over >= 0)
        Add(LineOf(over), CheckSeverity::kError,
            std::to_string(count) + " voice identifiers (each vo, each vo_sel and its choices) in "
            "one script: the read tracking keeps 4096; split the script here");
}

// `ret`, `ret_noskip` and `key` wait only under `auto_ret_off`, which a new
// game does not have: follow the scripts from the top one along `change`.
void Checker::FollowAutoRet() {
    std::set<std::pair<std::string, bool>> visited;
    std::set<std::string> told;
    std::vector<std::pair<std::string, bool>> todo = {{"scr\\open.scr", false}};
    while (!todo.empty()) {
        // Targets keep the letter case of the `change` argument, so the key is lowered before the
        // lookup. Scripts that were not checked have no events and are skipped.
        auto [key, waits] = todo.back();
        todo.pop_back();
        key = Lower(key);
        if (!flow_.count(key) || !visited.insert({key, waits}).second) continue;
        for (const FlowEvent& e : flow_[key]) {
            switch (e.kind) {
                case FlowEvent::kRet:
                    if (!waits && told.insert(key).second)
                        findings.push_back(
                            {shownOf_[key], e.line, CheckSeverity::kWarning,
                             "this ret comes before any auto_ret_off from the start of the game: "
                             "it does not wait for the player"});
                    break;
                case FlowEvent::kAutoOff:
                    waits = true;
                    break;
                case FlowEvent::kAutoOn:
                    waits = false;
                    break;
                case FlowEvent::kChange:
                    todo.push_back({e.target, waits});
                    break;
            }
        }
    }
}

// Requires more than four bytes, so a bare ".scr" is not taken; the suffix is compared without
// case.
bool EndsWithScr(const std::string& name) {
    return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".scr");
}

// Orders by script name, then line. Being stable, it keeps findings on the same line in the order
// they were added, with FollowAutoRet's findings after the walk's.
std::vector<CheckFinding> Sorted(std::vector<CheckFinding> findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const CheckFinding& a, const CheckFinding& b) {
        if (a.script != b.script) return a.script < b.script;
        return a.line < b.line;
    });
    return findings;
}

void JsonString(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Any severity other than error or warning is written as "note".
const char* SeverityName(CheckSeverity s) {
    return s == CheckSeverity::kError ? "error" : s == CheckSeverity::kWarning ? "warning" : "note";
}

}  // namespace

// Merges loose .scr files of the scr folder with the entries of the script archive and its
// overlays. Duplicates are dropped by lower-case key, keeping the first spelling, and loose files
// come first. The result comes out sorted by that key.
std::vector<std::string> GameScriptPaths() {
    std::map<std::string, std::string> byKey;
    auto add = [&](const std::string& cp932Name) {
        if (!EndsWithScr(cp932Name)) return;
        const std::string path = "scr\\" + cp932Name;
        byKey.emplace(Lower(path), path);
    };
    const std::string folder = ResolveGamePath("scr");
    if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            // Names on disk may be UTF-8; the engine's names are CP932.
            std::string cp932 = Utf8ToCp932(name);
            // When the CP932 form does not convert back to the same text, the name is kept exactly
            // as read from the directory.
            if (Cp932ToUtf8(cp932) != name) cp932 = name;
            // Only names that GameFileExists accepts under "scr\" are taken, and add() keeps only
            // those ending in ".scr".
            if (GameFileExists("scr\\" + cp932)) add(cp932);
        }
        closedir(dir);
    }
    // Walks the script archive and each overlay in turn; an entry without a name is skipped.
    for (CArcFile* arc = g_scrArc; arc; arc = arc->Overlay())
        for (int i = 0; i < arc->Count(); ++i)
            if (const char* name = arc->EntryName(i)) add(name);
    std::vector<std::string> out;
    for (auto& [key, path] : byKey) out.push_back(path);
    return out;
}

// gameScripts is filled first so `change` targets can be found even among scripts outside
// cp932Paths. FollowAutoRet runs once all scripts are walked, but it follows only scripts that
// were checked.
std::vector<CheckFinding> CheckScripts(const std::vector<std::string>& cp932Paths) {
    Checker checker;
    for (const std::string& p : GameScriptPaths()) checker.gameScripts.insert(Lower(p));
    for (const std::string& p : cp932Paths) checker.Check(p);
    checker.FollowAutoRet();
    return Sorted(std::move(checker.findings));
}

std::vector<CheckFinding> CheckGameScripts() { return CheckScripts(GameScriptPaths()); }

std::string FormatFinding(const CheckFinding& f) {
    return f.script + ":" + std::to_string(f.line) + ": " + SeverityName(f.severity) + ": " +
           f.message;
}

// An empty list gives "[]" and a newline; otherwise each object stands on its own line, indented
// by two spaces, and the closing bracket has a line of its own.
std::string FindingsJson(const std::vector<CheckFinding>& findings) {
    std::string out = "[";
    for (size_t i = 0; i < findings.size(); ++i) {
        const CheckFinding& f = findings[i];
        out += i ? ",\n  {" : "\n  {";
        out += "\"file\": ";
        JsonString(out, f.script);
        out += ", \"line\": " + std::to_string(f.line) + ", \"severity\": \"" +
               SeverityName(f.severity) + "\", \"message\": ";
        JsonString(out, f.message);
        out += "}";
    }
    out += findings.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace talex
