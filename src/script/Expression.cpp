// Values, assignments and conditions: the scripts' memory is the 2048 flags
// and the 26 variables of the save-data record. The evaluators have no
// precedence, no parentheses and no blanks; each works on one token.
#include <climits>
#include <utility>
#include <cstring>

#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Commands.h"
#include "script/Script.h"

namespace talex {

namespace {

constexpr int32_t kBadValue = INT32_MIN;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsCapital(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// A term ends before these; "^" is not among them, so "A^B" is one term.
bool EndsTerm(unsigned char c) {
    switch (c) {
        case 0: case '\n': case '\t': case '\r': case ' ':
        case '!': case '%': case '&': case '*': case '+': case '-': case '/':
        case '<': case '=': case '>': case '[': case ']': case '{': case '|': case '}':
            return true;
        default:
            return false;
    }
}

// The number its leading digits spell, wrapping at 32 bits as the C
// runtime's conversion does on the original's machine.
int32_t LeadingNumber(const char* s, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n && IsDigit(s[i]); ++i) v = v * 10u + static_cast<uint32_t>(s[i] - '0');
    return static_cast<int32_t>(v);
}

// A flag number from the digits after "F"; large numbers stay large so that
// the range check sees them.
int64_t FlagNumber(const char* s, size_t n) {
    int64_t v = 0;
    for (size_t i = 0; i < n && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return v;
}

}  // namespace

// Reads a term of `text` from index i: bytes up to the next terminator, a
// two-byte character whole. Answers its end (exclusive).
static size_t TermEnd(const char* text, size_t size, size_t i) {
    while (i < size) {
        unsigned char c = text[i];
        if (IsLeadByte(c)) {
            i += (i + 1 < size) ? 2 : 1;
            continue;
        }
        if (EndsTerm(c)) break;
        ++i;
    }
    return i;
}

int CScript::Flag(int n) const {
    return n >= 0 && n < kFlagCount ? record_->flags[n] : 0;
}

void CScript::SetFlag(int n, int value) {
    if (n < 0 || n >= kFlagCount) return;
    record_->flags[n] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

int32_t& CScript::Var(char letter) {
    int i = letter - 'A';
    if (i < 0 || i >= 26) i = 0;
    return record_->vars[i];
}

// Applies an arithmetic operator; false after a reported error (the
// accumulator then holds the error value).
bool CScript::Apply(char op, int32_t& x, int32_t y, const std::string& text) {
    uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    switch (op) {
        case 0: x = y; return true;
        case '+': x = static_cast<int32_t>(ux + uy); return true;
        case '-': x = static_cast<int32_t>(ux - uy); return true;
        case '*': x = static_cast<int32_t>(ux * uy); return true;
        case '/':
        case '%':
            // A divisor of 0 is the author's mistake: report it like any
            // other bad value.
            if (y == 0) {
                ReportParameterError(text);
                x = kBadValue;
                return false;
            }
            if (y == -1) {  // also for the smallest value, which has no negation
                x = op == '/' ? static_cast<int32_t>(0u - ux) : 0;
                return true;
            }
            x = op == '/' ? x / y : x % y;
            return true;
        case '&': x = x & y; return true;
        case '|': x = x | y; return true;
        case '^': x = x ^ y; return true;
        default:
            ReportParameterError(Sj("不正な演算子"));
            return true;
    }
}

int32_t CScript::Evaluate(const std::string& text) {
    const char* s = text.c_str();
    size_t size = text.size();
    int32_t acc = 0;
    char op = 0;
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = s[i];
        if (IsDigit(c)) {
            size_t end = TermEnd(s, size, i);
            if (!Apply(op, acc, LeadingNumber(s + i, end - i), text)) return kBadValue;
            op = 0;
            i = end - 1;
        } else if (c == 'F' && i + 1 < size && IsDigit(s[i + 1])) {
            size_t end = TermEnd(s, size, i);
            int64_t n = FlagNumber(s + i + 1, end - i - 1);
            if (n < 0 || n >= kFlagCount) {
                ReportError(Sj("フラグの範囲を超えている"), std::string(s + i, end - i));
                return kBadValue;
            }
            if (!Apply(op, acc, record_->flags[n], text)) return kBadValue;
            op = 0;
            i = end - 1;
        } else if (IsCapital(c)) {
            size_t end = TermEnd(s, size, i);
            if (!Apply(op, acc, Var(static_cast<char>(c)), text)) return kBadValue;
            op = 0;
            i = end - 1;
        } else if (c && std::strchr("+-*/%&|^", c)) {
            op = static_cast<char>(c);
        } else {
            ReportParameterError(text);
            return kBadValue;
        }
    }
    if (op) {
        ReportParameterError(text);
        return kBadValue;
    }
    return acc;
}

bool CScript::ExpandDefine(std::string& token) const {
    if (token.empty() || !IsLeadByte(static_cast<unsigned char>(token[0]))) return false;
    const std::string* value = g_defineList.Find(token);
    if (!value) return false;
    token = *value;
    return true;
}

bool CScript::Assignment() {
    std::string token = cmdBuf_;
    Advance(static_cast<int>(token.size()));

    // Defined names may stand for any piece between the operators.
    std::string text;
    size_t start = 0;
    for (size_t i = 0; i <= token.size(); ++i) {
        unsigned char c = i < token.size() ? token[i] : 0;
        // A lead byte takes its second byte with it; one that ends the token
        // stays in the last piece.
        if (c && IsLeadByte(c) && i + 1 < token.size()) {
            ++i;
            continue;
        }
        if (c == 0 || std::strchr("!%&*+-/=]|", c)) {
            std::string piece = token.substr(start, (i < token.size() ? i : token.size()) - start);
            ExpandDefine(piece);
            text += piece;
            if (c) text += static_cast<char>(c);
            start = i + 1;
        }
    }

    size_t opAt = std::string::npos, opLen = 0;
    char op = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '=') {
            opAt = i, opLen = 1, op = '=';
            break;
        }
        if ((c == '+' || c == '-' || c == '*' || c == '/') && i + 1 < text.size() &&
            text[i + 1] == '=') {
            opAt = i, opLen = 2, op = static_cast<char>(c);
            break;
        }
    }
    if (opAt == std::string::npos) {
        ReportError(Sj("代入になっていない"), text);
        return false;
    }
    std::string target = text.substr(0, opAt);
    std::string valueText = text.substr(opAt + opLen);
    int32_t value = Evaluate(valueText);

    if (target.size() >= 2 && target[0] == 'F' && IsDigit(target[1])) {
        int32_t n = Evaluate(target.substr(1));
        if (n < 0 || n >= kFlagCount) {
            ReportError(Sj("フラグの範囲を超えている"), target);
            return false;
        }
        int64_t cur = record_->flags[n], next = value;
        switch (op) {
            case '+': next = cur + value; break;
            case '-': next = cur - value; break;
            case '*': next = cur * value; break;
            case '/':
                if (value == 0) {
                    ReportParameterError(text);
                    next = kBadValue;
                } else {
                    next = cur / value;
                }
                break;
            default: break;
        }
        record_->flags[n] = static_cast<uint8_t>(next < 0 ? 0 : next > 255 ? 255 : next);
    } else if (!target.empty() && IsCapital(static_cast<unsigned char>(target[0]))) {
        int32_t& v = Var(target[0]);
        if (op == '=') v = value;
        else Apply(op, v, value, text);
    } else {
        ReportError(Sj("代入できない"), target);
        return false;
    }
    // An open flag viewer shows the new value.
    if (g_debugMode) host().FlagsChanged();
    return true;
}

// Finds the next significant byte (block-start mode) or the next brace
// (brace mode), stepping over blanks, line ends and comments. Answers the
// byte, or -1 after reporting the end of the script.
int CScript::NextSignificant(bool braceMode) {
    while (true) {
        SkipLineEnds();
        if (pos_ >= size_ || data_[pos_] == 0) {
            ReportError(Sj("スクリプトの終わりになった"), "");
            return -1;
        }
        unsigned char c = data_[pos_];
        Advance(IsLeadByte(c) ? 2 : 1);
        if (c == ' ' || c == '\t') continue;
        if (c == ';') {
            while (pos_ < size_ && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
            if (pos_ >= size_) {
                ReportError(Sj("スクリプトの終わりになった"), "");
                return -1;
            }
            continue;
        }
        if (!braceMode || c == '{' || c == '}') return c;
    }
}

namespace {

// Comparison operators of a condition.
enum Compare : char { kNone = 0, kEq = '=', kNe = '!', kLt = '<', kGt = '>', kLe = 'l', kGe = 'g' };

}  // namespace

bool CScript::Condition() {
    Advance(1);  // the "["
    int32_t cmp = 0, result = 0;
    char cmpOp = kNone, logOp = 0;
    while (true) {
        if (pos_ >= size_) {
            ReportError(Sj("スクリプトの終わりになった"), "");
            return false;
        }
        unsigned char c = data_[pos_];
        if (c == ']') {
            ++pos_;
            break;
        }
        if (c == ' ' || c == '\t') {
            ReportError(Sj("余分なスペースが入っている"), "");
        } else if (c == '\r' || c == '\n') {
            ReportError(Sj("改行で終わっている"), "");
        } else if (c == '=' || c == '!') {
            cmpOp = static_cast<char>(c);
        } else if (c == '>' || c == '<') {
            if (ByteAt(pos_ + 1) == '=') {
                cmpOp = c == '>' ? kGe : kLe;
                ++pos_;
            } else {
                cmpOp = static_cast<char>(c);
            }
        } else if (c == '&' || c == '|') {
            logOp = static_cast<char>(c);
        } else {
            size_t end = TermEnd(data_, static_cast<size_t>(size_), static_cast<size_t>(pos_));
            std::string term(data_ + pos_, end - pos_);
            if (!IsCapital(c) && !IsDigit(c)) {
                ExpandDefine(term);
                if (term.empty() || term[0] != 'F') {
                    ReportError(Sj("不正な文字"), "");
                    return false;
                }
            }
            int32_t operand;
            if (IsDigit(static_cast<unsigned char>(term[0]))) {
                operand = LeadingNumber(term.data(), term.size());
            } else if (term[0] == 'F') {
                int64_t n = FlagNumber(term.data() + 1, term.size() - 1);
                if (n >= kFlagCount) {
                    ReportError(Sj("フラグの範囲を超えている"), term);
                    return false;
                }
                operand = record_->flags[n];
            } else {
                operand = Var(term[0]);
            }
            switch (cmpOp) {
                case kNone: cmp = operand; break;
                case kEq: cmp = cmp == operand; break;
                case kNe: cmp = cmp != operand; break;
                case kLt: cmp = cmp < operand; break;
                case kGt: cmp = cmp > operand; break;
                case kLe: cmp = cmp <= operand; break;
                case kGe: cmp = cmp >= operand; break;
            }
            if (cmpOp != kNone) {
                switch (logOp) {
                    case '&': result = result != 0 && cmp != 0; break;
                    case '|': result = result != 0 || cmp != 0; break;
                    default: result = cmp; break;
                }
                logOp = 0;
            }
            cmpOp = kNone;
            pos_ = static_cast<int32_t>(end) - 1;
        }
        ++pos_;
    }
    if (cmpOp != kNone || logOp) {
        ReportError(Sj("演算が途中で終わっている"), "");
        return false;
    }
    if (result != 0 || g_ignoreBranches) {
        int c = NextSignificant(false);
        if (c == '{') return true;
        // Also when the search ran into the end of the script: no block began.
        ReportError(Sj("複文が開始されていない"), "");
        return false;
    }
    return SkipBlock();
}

// Steps over a block whose condition is false, to just past its closing
// brace. Braces inside two-byte characters never count; a ";" hides the rest
// of its line, also inside message text.
bool CScript::SkipBlock() {
    int depth = 0;
    while (true) {
        int c = NextSignificant(true);
        if (c < 0) return false;
        depth += c == '{' ? 1 : -1;
        if (depth < 0) {
            ReportError(Sj("括弧が閉じていない"), "");
            return false;
        }
        if (depth == 0) return true;
    }
}

bool CScript::CmdRandom(const CommandRow&) {
    SkipWord();
    int32_t v = Evaluate(TakeToken());
    Var('R') = v == 0 ? 0 : NextRandom() % v;
    if (g_debugMode) host().FlagsChanged();
    return true;
}

bool CScript::CmdParamCalc(const CommandRow&) {
    SkipWord();
    static const int kScale[5] = {30, 28, 30, 32, 16};
    int value[5], number[5];
    for (int i = 0; i < 5; ++i) {
        value[i] = record_->flags[771 + i] * 1000 / kScale[i];
        number[i] = i + 1;
    }
    // Five passes of adjacent swaps, only when the left one is smaller, so
    // equal values keep the lower number first.
    for (int pass = 0; pass < 5; ++pass) {
        for (int i = 0; i < 4; ++i) {
            if (value[i] < value[i + 1]) {
                std::swap(value[i], value[i + 1]);
                std::swap(number[i], number[i + 1]);
            }
        }
    }
    record_->flags[0] = static_cast<uint8_t>(number[0]);
    record_->flags[1] = static_cast<uint8_t>(number[1]);
    return true;
}

bool CScript::CmdSetReadMode(const CommandRow&) {
    SkipWord();
    record_->flags[2023] = static_cast<uint8_t>(Evaluate(TakeToken()) & 0xFF);
    return true;
}

// def_sp_left and its kin: a sprite x position as a signed 16-bit number in
// two flags, low byte first.
bool CScript::CmdDefSp(const CommandRow& row) {
    SkipWord();
    int32_t x = Evaluate(TakeToken());
    record_->flags[row.p1] = static_cast<uint8_t>(x & 0xFF);
    record_->flags[row.p1 + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
    return true;
}

}  // namespace talex
