// What the small dialog forms decide, without the window system: the name
// dialog's filter, the flag viewer's grids and edits, the keyboard help
// text, the debug window's running-line report and its search for the
// first unread line. The Qt forms and the headless host both use these, so
// a scripted run behaves as the window does. Texts are CP932.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace talex {

// The name dialog's edit: only two-byte characters stay, never the
// full-width space, and at most `maxChars` of them.
class NameEdit {
public:
    explicit NameEdit(int maxChars = 3);
    int MaxChars() const { return maxChars_; }
    // What the dialog shows on opening (filtered the same way); the caret
    // goes to the end.
    void Set(const std::string& text);
    // A change the player made: `text` with the caret at byte `caret`. Every
    // single-byte character and every full-width space is dropped, the caret
    // stays behind the same characters. A change that would hold more than
    // the allowed number of characters is refused, as a full edit refuses
    // typing: the text and caret before it stay.
    void Change(const std::string& text, size_t caret);
    const std::string& Text() const { return text_; }
    size_t Caret() const { return caret_; }
    // "OK" is enabled only while the text is not empty.
    bool OkEnabled() const { return !text_.empty(); }

private:
    int maxChars_;
    std::string text_;
    size_t caret_ = 0;
};

// The flag viewer: a 10 x 10 window onto the 2048 flags from a start
// number, the 26 variables, and the macro box. Edits wait in the model
// until Apply (the form's "OK"); the game's values change only then.
class FlagView {
public:
    static constexpr int kColumns = 10;
    static constexpr int kRows = 10;
    static constexpr int kLastStart = 2000;

    int Start() const { return start_; }
    // "-100" and "+100": the start moves by `delta`, kept within 0..2000.
    void Step(int delta);
    void SetStart(int start);

    // Headers and cells as the grids show them: "  +%d", "%4d", "%4d" for
    // flags, "   %c" and "%7d" for variables (F as "XXXXXXX"). A cell past
    // the last flag is empty. A pending edit shows its value.
    static std::string ColumnHeader(int column);
    std::string RowHeader(int row) const;
    std::string FlagCell(int row, int column) const;
    static std::string VariableHeader(int index);
    std::string VariableCell(int index) const;

    // An edit of flag `n` (0-2047) or of variable `letter` (A-Z but F): the
    // text must be a decimal number; flags keep 0-255 as the scripts do.
    // False (and nothing kept) for anything else.
    bool EditFlag(int n, const std::string& text);
    bool EditVariable(char letter, const std::string& text);
    bool HasEdits() const { return !flagEdits_.empty() || !varEdits_.empty(); }
    // Writes the pending edits into the running game's record; answers the
    // flags and variables it changed, as "F12=5" and "A=-3".
    std::vector<std::string> Apply();
    void Discard();

    // The macro box: the definition `define` gave the name, and when it
    // starts with F and a number, that flag's value (value < 0: none).
    struct Macro {
        bool defined = false;
        std::string definition;
        int flag = -1;
        int value = -1;
    };
    static Macro LookUp(const std::string& name);

private:
    int start_ = 0;
    std::map<int, int> flagEdits_;
    std::map<int, int> varEdits_;
};

// The keyboard help's lines, the first being its heading.
const std::vector<std::string>& KeyHelpLines();

// The debug window's running-line report: the script and line, the lines of
// the running statement, and the names of the background, the four standing
// pictures, the music, the effect and the voice.
struct NowLineReport {
    std::string edLine;
    std::vector<std::string> memo;
    std::string names[8];
};
NowLineReport MakeNowLineReport();

// The search for the first unread line: the script archive's entries in
// index order when the game folder has no loose "scr\*.scr", else the loose
// scripts by name. Answers the memo's lines: "ここが未読です", the script
// and "0x%X (%d) バイト", or "未読は見つかりませんでした".
std::vector<std::string> FindFirstUnread();

// The jump dialog's text as a line number: 0 for anything that is not a
// positive decimal number.
int JumpLineFromText(const std::string& text);
// The debug menu's skip to a line: the target set and the skip to the next
// choice started; a line of 0 or less does nothing.
void JumpToLine(int line);

}  // namespace talex
