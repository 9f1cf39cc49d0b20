#include "headless/HeadlessHost.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "app/Engine.h"
#include "app/OptionModel.h"
#include "graphics/DIB.h"
#include "platform/Paths.h"
#include "app/FormModels.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/QuietHost.h"
#include "platform/Trace.h"
#include "script/InputMask.h"
#include "sound/SdlGamepad.h"
#include "story/Choices.h"
#include "story/SaveScreen.h"
#include "story/TitleMenu.h"

namespace talex {

namespace {

// One frame of the display at 60 Hz, in microseconds.
constexpr uint64_t kFrameMicros = 16667;

const struct {
    const char* name;
    uint32_t bit;
} kKeys[] = {
    {"Enter", kInputDecide}, {"Space", kInputDecide}, {"Escape", kInputCancel},
    {"PageUp", kInputPageUp}, {"PageDown", kInputPageDown}, {"Home", kInputHome},
    {"End", kInputEnd}, {"Left", kInputLeft}, {"Right", kInputRight},
    {"Up", kInputUp}, {"Down", kInputDown}, {"F1", kInputF1}, {"F2", kInputF2},
};

bool IsPlayerEvent(InputEvent::Kind k) {
    switch (k) {
        case InputEvent::Click:
        case InputEvent::RClick:
        case InputEvent::MClick:
        case InputEvent::Wheel:
        case InputEvent::Key:
        case InputEvent::Popup:
        case InputEvent::Pad:
        case InputEvent::Save:
        case InputEvent::Load:
            return true;
        default:
            return false;
    }
}

// The text of a line from `at` on, without the blanks around it (a text
// line's words keep the blanks between them).
std::string RestOfLine(const std::string& line, size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::string t = at < line.size() ? line.substr(at) : std::string();
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.pop_back();
    return t;
}

bool ParseInt(const std::string& s, int& v) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(s.c_str(), &end, 10);
    // A number beyond int is refused rather than cut to some other number.
    if (s.empty() || *end || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    v = static_cast<int>(n);
    return true;
}

}  // namespace

bool ParseInput(const std::string& content, std::deque<InputEvent>& out, std::string& error) {
    std::istringstream in(content);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        size_t hash = raw.find('#');
        std::string line = raw.substr(0, hash);
        std::istringstream words(line);
        std::string cmd;
        if (!(words >> cmd)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        InputEvent e{};
        e.line = lineNo;
        auto bad = [&](const std::string& why) {
            error = "input line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (cmd == "click" || cmd == "rclick") {
            e.kind = cmd == "click" ? InputEvent::Click : InputEvent::RClick;
            if (args.size() == 2) {
                if (!ParseInt(args[0], e.x) || !ParseInt(args[1], e.y)) return bad("bad position");
            } else if (!args.empty()) {
                return bad(cmd + " takes no argument or X Y");
            }
        } else if (cmd == "mclick") {
            e.kind = InputEvent::MClick;
        } else if (cmd == "move") {
            e.kind = InputEvent::Move;
            if (args.size() != 2 || !ParseInt(args[0], e.x) || !ParseInt(args[1], e.y))
                return bad("move needs X Y");
        } else if (cmd == "wheel") {
            e.kind = InputEvent::Wheel;
            if (args.size() != 1 || (args[0] != "up" && args[0] != "down"))
                return bad("wheel needs up or down");
            e.up = args[0] == "up";
        } else if (cmd == "key") {
            e.kind = InputEvent::Key;
            if (args.empty()) return bad("key needs a name");
            e.name = args[0];
            bool known = false;
            for (const auto& k : kKeys) known |= e.name == k.name;
            if (!known) return bad("unknown key " + e.name);
            for (size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "shift") e.shift = true;
                else if (args[i] == "alt") e.alt = true;
                else return bad("unknown key modifier " + args[i]);
            }
        } else if (cmd == "ctrl") {
            e.kind = InputEvent::Ctrl;
            if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
                return bad("ctrl needs on or off");
            e.up = args[0] == "on";
        } else if (cmd == "wait") {
            e.kind = InputEvent::Wait;
            int ms = 0;
            if (args.size() != 1 || !ParseInt(args[0], ms) || ms < 0) return bad("wait needs MS");
            e.ms = static_cast<uint32_t>(ms);
        } else if (cmd == "answer") {
            e.kind = InputEvent::Answer;
            if (args.size() != 1 || (args[0] != "yes" && args[0] != "no" && args[0] != "ok" &&
                                     args[0] != "cancel" && args[0] != "default"))
                return bad("answer needs yes, no, ok, cancel or default");
            e.name = args[0];
        } else if (cmd == "text") {
            e.kind = InputEvent::Text;
            e.text = Utf8ToCp932(RestOfLine(line, line.find("text") + 4));
        } else if (cmd == "menu") {
            e.kind = InputEvent::Menu;
            if (args.size() != 1) return bad("menu needs a control name");
            e.name = args[0];
        } else if (cmd == "popup") {
            e.kind = InputEvent::Popup;
        } else if (cmd == "pad") {
            e.kind = InputEvent::Pad;
            PadButton b;
            if (args.size() != 1 || !PadButtonFromName(args[0].c_str(), b))
                return bad("pad needs one of Up Down Left Right A B X Y LB RB Start Back");
            e.name = args[0];
        } else if (cmd == "close") {
            e.kind = InputEvent::Close;
        } else if (cmd == "option") {
            e.kind = InputEvent::Option;
            if (args.size() < 2) return bad("option needs a control name and a value");
            if (!FindOptionControl(args[0])) return bad("no option control " + args[0]);
            e.name = args[0];
            // The value is the rest of the line, so that a name may hold blanks.
            e.text = Utf8ToCp932(RestOfLine(line, line.find(args[0], line.find("option") + 6) + args[0].size()));
        } else if (cmd == "save" || cmd == "load") {
            e.kind = cmd == "save" ? InputEvent::Save : InputEvent::Load;
            if (args.size() != 1 || !ParseInt(args[0], e.x) || e.x < 1 || e.x > 60)
                return bad(cmd + " needs a slot from 1 to 60");
        } else if (cmd == "flag") {
            e.kind = InputEvent::Flag;
            if (args.size() != 2 || !ParseInt(args[0], e.x) || e.x < 0 || e.x > 2047 ||
                !ParseInt(args[1], e.y))
                return bad("flag needs a number from 0 to 2047 and a value");
            e.text = args[1];
        } else if (cmd == "var") {
            e.kind = InputEvent::Var;
            int v = 0;
            if (args.size() != 2 || args[0].size() != 1 || args[0][0] < 'A' || args[0][0] > 'Z' ||
                args[0][0] == 'F' || !ParseInt(args[1], v))
                return bad("var needs a letter A-Z but F and a value");
            e.name = args[0];
            e.text = args[1];
        } else if (cmd == "macro") {
            e.kind = InputEvent::Macro;
            if (args.size() != 1) return bad("macro needs a name");
            e.text = Utf8ToCp932(args[0]);
        } else if (cmd == "jump") {
            e.kind = InputEvent::Jump;
            if (args.size() != 1) return bad("jump needs a line number");
            e.text = args[0];
        } else if (cmd == "unread") {
            e.kind = InputEvent::Unread;
        } else {
            return bad("unknown event " + cmd);
        }
        out.push_back(e);
    }
    return true;
}

bool HeadlessHost::Init(const std::string& startTime, std::string& error) {
    if (startTime.empty()) return true;
    std::tm tm{};
    int y, mo, d, h, mi, s;
    char extra;
    if (std::sscanf(startTime.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s,
                    &extra) != 6 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 1970) {
        error = "--time needs YYYY-MM-DDTHH:MM:SS";
        return false;
    }
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    start_ = timegm(&tm);
    return true;
}

namespace {

// FNV-1a over what the window would show: the pixels and how they are placed.
uint64_t FrameHash(const PresentFrame& f, const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(uint64_t(uint32_t(f.dx)) | uint64_t(uint32_t(f.dy)) << 32);
    mix(uint64_t(uint32_t(f.zoom)));
    for (uint32_t p : pixels) mix(p);
    return h;
}

}  // namespace

void HeadlessHost::Present(const PresentFrame& frame) {
    if (logFrames_ && frame.pixels && frame.width > 0 && frame.height > 0) {
        // As a window that repaints only what changed: the rest of its
        // picture is what the frames before left there.
        const size_t n = size_t(frame.width) * frame.height;
        if (shown_.size() != n || frame.Whole()) {
            shown_.assign(frame.pixels, frame.pixels + n);
        } else {
            const int x0 = std::clamp(frame.changedX, 0, frame.width);
            const int x1 = std::clamp(frame.changedX + frame.changedW, x0, frame.width);
            const int y0 = std::clamp(frame.changedY, 0, frame.height);
            const int y1 = std::clamp(frame.changedY + frame.changedH, y0, frame.height);
            for (int y = y0; y < y1; ++y) {
                const size_t at = size_t(y) * frame.width + x0;
                std::copy(frame.pixels + at, frame.pixels + at + (x1 - x0), shown_.begin() + at);
            }
        }
        shownHash_ = FrameHash(frame, shown_);
    }
    ShowFrame("new");
}

void HeadlessHost::PresentUnchanged() { ShowFrame("kept"); }

// One display frame passes, with the picture last shown: logged, traced,
// and the mixer pulled for its time.
void HeadlessHost::ShowFrame(const char* kind) {
    if (logFrames_) {
        char line[64];
        std::snprintf(line, sizeof line, "%llu %016llx %s\n",
                      static_cast<unsigned long long>(micros_ / 1000),
                      static_cast<unsigned long long>(shownHash_), kind);
        frameLog_ += line;
    }
    Advance(kFrameMicros);
    if (Tracing()) TraceLine(std::to_string(micros_ / 1000) + " present");
}

void HeadlessHost::Advance(uint64_t micros) {
    micros_ += micros;
    uint64_t due = micros_ * kOutputRate / 1000000;
    while (framesPulled_ < due) {
        int n = static_cast<int>(std::min<uint64_t>(due - framesPulled_, 4096));
        chunk_.assign(static_cast<size_t>(n) * kOutputChannels, 0);
        if (source_) source_->Render(chunk_.data(), n);
        if (keepAudio_) audio_.insert(audio_.end(), chunk_.begin(), chunk_.end());
        framesPulled_ += n;
    }
    if (micros_ >= maxMicros_) EndRun();
}

void HeadlessHost::PumpMessages() { RunLeadingEvents(); }

void HeadlessHost::RunLeadingEvents() {
    // While the options dialog is up, an answer is for it; the other
    // dialogs' lines wait for their dialog.
    auto leading = [this](InputEvent::Kind k) {
        if (k == InputEvent::Answer) return optionDialog_ != nullptr;
        return !IsPlayerEvent(k) && !DialogLineNext();
    };
    while (!Idling() && !input_.empty() && leading(input_.front().kind)) {
        InputEvent e = input_.front();
        input_.pop_front();
        Deliver(e);
    }
}

void HeadlessHost::Deliver(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Move:
            g_main.mouseX = e.x;
            g_main.mouseY = e.y;
            break;
        case InputEvent::Ctrl:
            ctrl_ = e.up;
            break;
        case InputEvent::Wait:
            // The player does nothing for this long. The clock does not jump:
            // the engine goes on frame by frame, as in a window, so music
            // streams, fades and animations carry on through the wait.
            idleUntil_ = micros_ + static_cast<uint64_t>(e.ms) * 1000;
            break;
        case InputEvent::Menu:
            if (!engine_ || !engine_->MenuCommand(e.name))
                std::fprintf(stderr, "[input] line %d: no menu command %s\n", e.line,
                             e.name.c_str());
            break;
        case InputEvent::Close:
            RequestClose();
            break;
        case InputEvent::Click:
        case InputEvent::RClick:
            if (e.x >= 0) {
                g_main.mouseX = e.x;
                g_main.mouseY = e.y;
            }
            // A click is a press and a release: the pressed mask keeps it.
            InputSet(e.kind == InputEvent::Click ? kInputDecide : kInputCancel);
            InputRelease(e.kind == InputEvent::Click ? kInputDecide : kInputCancel);
            break;
        case InputEvent::MClick:
            InputSet(kInputHome);
            InputRelease(kInputHome);
            break;
        case InputEvent::Wheel:
            InputSet(e.up ? kInputPageUp : kInputPageDown);
            break;
        case InputEvent::Key: {
            if (e.alt && e.name == "Enter") break;  // the display toggle: no input bit
            if (e.shift) {
                const char* menu = e.name == "F1"     ? "MnQLoad"
                                   : e.name == "F2"   ? "MnQSave"
                                   : e.name == "Down" ? "MnNext"
                                   : e.name == "Up"   ? "MnPrev"
                                                      : nullptr;
                if (menu) {
                    if (engine_) engine_->MenuCommand(menu);
                    break;
                }
            }
            for (const auto& k : kKeys)
                if (e.name == k.name) {
                    InputSet(k.bit);
                    InputRelease(k.bit);
                }
            break;
        }
        case InputEvent::Popup:
            // A right click where the popup menu may open; elsewhere Cancel.
            if (engine_ && !engine_->RightClick())
                std::fprintf(stderr, "[popup] line %d: no popup menu here\n", e.line);
            break;
        case InputEvent::Pad: {
            PadButton b;
            if (engine_ && PadButtonFromName(e.name.c_str(), b)) {
                // A press and a release, as a tap on the button.
                engine_->PadInput(static_cast<int>(b), true);
                engine_->PadInput(static_cast<int>(b), false);
            }
            break;
        }
        case InputEvent::Save:
        case InputEvent::Load:
            // The next wait for the player opens the screen and picks the slot.
            g_screenPick.save = e.kind == InputEvent::Save;
            g_screenPick.slot = e.x;
            break;
        case InputEvent::Option:
            if (optionDialog_) SetOption(e);
            else pendingOptions_.push_back(e);
            break;
        case InputEvent::Answer:
            AnswerOptionDialog(e.name);
            break;
        case InputEvent::Text:
        case InputEvent::Flag:
        case InputEvent::Var:
        case InputEvent::Macro:
        case InputEvent::Jump:
        case InputEvent::Unread:
            break;  // only a dialog takes these
    }
}

void HeadlessHost::OnPlayerWait(PlayerWait kind) {
    RunLeadingEvents();
    if (g_main.quit) return;
    if (Idling()) {
        // Every wait for the player lets time pass in each of its passes; one
        // that did not is given a frame, so that the input wait always ends.
        if (micros_ == lastIdlePass_) Advance(kFrameMicros);
        lastIdlePass_ = micros_;
        return;
    }
    if (kind == PlayerWait::Movie) {
        // A movie takes the player's next event when there is one, and
        // otherwise plays on: it is no reason to end the run, nor one for
        // --auto to click.
        if (!input_.empty() && IsPlayerEvent(input_.front().kind)) {
            InputEvent e = input_.front();
            input_.pop_front();
            Deliver(e);
        }
        return;
    }
    // A stale answer with no dialog to take it is dropped here.
    while (DialogLineNext()) {
        input_.pop_front();
        RunLeadingEvents();
    }
    if (!input_.empty()) {
        InputEvent e = input_.front();
        input_.pop_front();
        Deliver(e);
        return;
    }
    if (auto_ && kind == PlayerWait::Title) {
        // The automatic player starts a game from the title and, once one
        // has been played, quits (yes to the close question); it leaves the
        // extras screens with a right click.
        if (TitleMenuWaiting()) {
            g_titlePick = AutoTitlePick();
            if (g_titlePick == kTitleQuit) {
                InputEvent yes{};
                yes.kind = InputEvent::Answer;
                yes.name = "yes";
                input_.push_front(yes);
            }
        } else {
            InputSet(kInputCancel);
            InputRelease(kInputCancel);
        }
        return;
    }
    if (auto_ && kind != PlayerWait::Idle) {
        // At a choice the automatic player first selects the top row.
        uint32_t bit = kind == PlayerWait::Choice && g_choice.selected < 0 ? kInputDown : kInputDecide;
        InputSet(bit);
        InputRelease(bit);
        return;
    }
    EndRun();
}

void HeadlessHost::EndRun() {
    // The input is used up while the engine waits for the player: the run
    // ends as if the program quit, without the close's writes. An options
    // dialog left up is cancelled, as the default of a dialog.
    if (optionDialog_) AnswerOptionDialog("cancel");
    g_main.quit = true;
}

bool HeadlessHost::EditComment(std::string& comment) {
    std::fprintf(stderr, "[comment] %s\n", ReportLine(comment).c_str());
    std::fflush(stderr);
    if (!input_.empty() && input_.front().kind == InputEvent::Text) {
        comment = input_.front().text;
        input_.pop_front();
        return true;
    }
    MsgResult r = MsgResult::Ok;
    TakeAnswer(r);
    return r != MsgResult::Cancel && r != MsgResult::No;
}

bool HeadlessHost::DialogLineNext() const {
    if (input_.empty()) return false;
    switch (input_.front().kind) {
        case InputEvent::Answer:
        case InputEvent::Text:
        case InputEvent::Flag:
        case InputEvent::Var:
        case InputEvent::Macro:
        case InputEvent::Jump:
        case InputEvent::Unread:
            return true;
        default:
            return false;
    }
}

bool HeadlessHost::EditName(std::string& name, const std::string& defaultName, int maxChars) {
    std::fprintf(stderr, "[name] %s\n", ReportLine(name).c_str());
    NameEdit edit(maxChars);
    edit.Set(name);
    bool ok = true;
    if (!input_.empty() && input_.front().kind == InputEvent::Text) {
        // Typed as a whole: the dialog's filter takes what it would take.
        edit.Change(input_.front().text, input_.front().text.size());
        input_.pop_front();
    }
    MsgResult r = MsgResult::Ok;
    if (TakeAnswer(r)) ok = r == MsgResult::Ok || r == MsgResult::Yes;
    // "OK" is disabled on an empty name: only cancelling is left.
    if (!edit.OkEnabled()) ok = false;
    if (ok) name = edit.Text();
    std::fprintf(stderr, "[name] %s %s\n", ok ? "ok" : "cancel", ReportLine(ok ? name : "").c_str());
    std::fflush(stderr);
    (void)defaultName;
    return ok;
}

void HeadlessHost::ShowNowLine(const std::string& edLine, const std::vector<std::string>& memo,
                               const std::vector<std::string>& names) {
    std::string line = "[now-line] " + ReportLine(edLine);
    for (const std::string& m : memo) line += " | " + ReportLine(m);
    line += " ||";
    for (const std::string& n : names) line += " " + (n.empty() ? std::string("-") : ReportLine(n));
    std::fprintf(stderr, "%s\n", line.c_str());
    // "未読位置確認" as often as asked, then "閉じる".
    while (!input_.empty() && input_.front().kind == InputEvent::Unread) {
        input_.pop_front();
        std::string found = "[unread]";
        for (const std::string& m : FindFirstUnread()) found += " " + ReportLine(m);
        std::fprintf(stderr, "%s\n", found.c_str());
    }
    std::fflush(stderr);
    MsgResult r;
    TakeAnswer(r);
}

void HeadlessHost::ShowFlagForm() {
    std::fprintf(stderr, "[flags] open\n");
    FlagView view;
    while (!input_.empty()) {
        const InputEvent& e = input_.front();
        if (e.kind == InputEvent::Flag) {
            view.EditFlag(e.x, e.text);
        } else if (e.kind == InputEvent::Var) {
            view.EditVariable(e.name[0], e.text);
        } else if (e.kind == InputEvent::Macro) {
            FlagView::Macro m = FlagView::LookUp(e.text);
            std::fprintf(stderr, "[macro] %s = %s%s\n", ReportLine(e.text).c_str(),
                         m.defined ? ReportLine(m.definition).c_str() : "-",
                         m.value >= 0 ? (" (" + std::to_string(m.value) + ")").c_str() : "");
        } else {
            break;
        }
        input_.pop_front();
    }
    // Enter is "OK": the edits are stored unless the dialog is cancelled.
    MsgResult r = MsgResult::Ok;
    TakeAnswer(r);
    if (r == MsgResult::Ok || r == MsgResult::Yes) {
        for (const std::string& c : view.Apply()) std::fprintf(stderr, "[flags] %s\n", c.c_str());
    }
    std::fflush(stderr);
}

int HeadlessHost::AskJumpLine() {
    std::string text;
    if (!input_.empty() && input_.front().kind == InputEvent::Jump) {
        text = input_.front().text;
        input_.pop_front();
    }
    MsgResult r = MsgResult::Ok;
    TakeAnswer(r);
    int line = r == MsgResult::Ok || r == MsgResult::Yes ? JumpLineFromText(text) : 0;
    std::fprintf(stderr, "[jump] %d\n", line);
    std::fflush(stderr);
    return line;
}

void HeadlessHost::ShowKeyHelp() {
    std::string text;
    for (const std::string& l : KeyHelpLines()) text += (text.empty() ? "" : "\n") + l;
    std::fprintf(stderr, "[help] %s\n", ReportLine(text).c_str());
    std::fflush(stderr);
}

bool HeadlessHost::TakeAnswer(MsgResult& out) {
    if (input_.empty() || input_.front().kind != InputEvent::Answer) return false;
    const std::string& a = input_.front().name;
    out = a == "yes" ? MsgResult::Yes : a == "no" ? MsgResult::No
        : a == "ok"  ? MsgResult::Ok  : MsgResult::Cancel;
    input_.pop_front();
    return true;
}

MsgResult HeadlessHost::MessageBox(const std::string& text, const std::string& caption,
                                   MsgButtons buttons, MsgIcon, MsgResult def) {
    std::fprintf(stderr, "[box] %s | %s\n", ReportLine(caption).c_str(), ReportLine(text).c_str());
    std::fflush(stderr);
    MsgResult r = def;
    TakeAnswer(r);
    // An OK-only box takes any answer as its one button.
    if (buttons == MsgButtons::Ok) return MsgResult::Ok;
    return r;
}

void HeadlessHost::ShowScriptError(const std::string& edLine, const std::string& m1,
                                   const std::string& m2, const std::string& m3) {
    std::fprintf(stderr, "[script-error] %s | %s | %s | %s\n", ReportLine(edLine).c_str(),
                 ReportLine(m1).c_str(), ReportLine(m2).c_str(), ReportLine(m3).c_str());
    std::fflush(stderr);
}

void HeadlessHost::DesktopMode(int& w, int& h, int& depth) {
    // A desktop can be simulated for tests: TALEX_HEADLESS_DESKTOP=WIDTHxHEIGHTxDEPTH.
    w = 1024;
    h = 768;
    depth = 32;
    if (const char* d = std::getenv("TALEX_HEADLESS_DESKTOP")) std::sscanf(d, "%dx%dx%d", &w, &h, &depth);
}

int HeadlessHost::SelectDrive(const std::vector<std::string>& roots) {
    MsgResult r = MsgResult::Ok;
    TakeAnswer(r);
    if (r == MsgResult::Cancel || r == MsgResult::No || roots.empty()) return -1;
    return 0;
}

void HeadlessHost::ShowPopupMenu() {
    // The menu stays up for the next `menu` line, which picks its item.
    std::fprintf(stderr, "[popup] open\n");
    std::fflush(stderr);
}

void HeadlessHost::ShowOptionDialog() {
    // Already up: it only comes to the front.
    if (optionDialog_) return;
    std::fprintf(stderr, "[option] open\n");
    std::fflush(stderr);
    optionDialog_ = std::make_unique<OptionDialog>();
    optionDialog_->Open();
    for (const InputEvent& e : pendingOptions_) SetOption(e);
    pendingOptions_.clear();
    // The automatic player takes the default, as in every dialog.
    if (auto_ && input_.empty()) AnswerOptionDialog("cancel");
}

void HeadlessHost::SetOption(const InputEvent& e) {
    std::string error;
    if (!optionDialog_->Set(e.name, e.text, error))
        std::fprintf(stderr, "[input] line %d: %s\n", e.line, error.c_str());
}

void HeadlessHost::AnswerOptionDialog(const std::string& answer) {
    if (!optionDialog_) return;
    if (answer == "default") {
        // The dialog stays up with the shipped settings.
        optionDialog_->LoadDefaults(ResolveGamePath("Default.ini"));
        std::fprintf(stderr, "[option] default\n");
        std::fflush(stderr);
        return;
    }
    if (answer == "ok" || answer == "yes") {
        optionDialog_->Ok(engine_ ? engine_->IniWritePath() : std::string("talex.ini"),
                          g_screen ? g_screen->Windowed() : true);
        std::fprintf(stderr, "[option] ok\n");
    } else {
        optionDialog_->Cancel();
        std::fprintf(stderr, "[option] cancel\n");
    }
    std::fflush(stderr);
    optionDialog_.reset();
}

std::vector<int> HeadlessHost::FullScreenRates() {
    const char* env = std::getenv("TALEX_HEADLESS_RATES");
    if (!env) return {60};
    std::vector<int> rates;
    std::istringstream in(env);
    for (std::string item; std::getline(in, item, ',');) {
        int r = 0;
        if (ParseInt(item, r) && r > 0) rates.push_back(r);
    }
    return rates;
}

void HeadlessHost::RequestClose() {
    if (closing_ || !engine_) return;
    closing_ = true;
    engine_->CloseQuery();
    closing_ = false;
}

}  // namespace talex
