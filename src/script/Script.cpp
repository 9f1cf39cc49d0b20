// The lowest layer of the script engine: loading a script, the readers every
// command handler uses, the resource check and the script error report.
#include "script/Script.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/Paths.h"

namespace talex {

CScript* g_script = nullptr;
// Defaults to on; nothing here reads it.
bool g_reportScriptEnd = true;
// When set, goto, script changes and title return without acting, and a condition enters its block
// whatever its result.
bool g_ignoreBranches = false;
// Zero means no line skip is pending; LoadScript turns any other value into 1.
int32_t g_jumpLine = 0;

namespace {

// The key of the repeating XOR that scrambles script bytes 1 to the end.
constexpr unsigned char kScrambleKey[7] = {0x5C, 0x1E, 0x67, 0x2B, 0x09, 0x71, 0x3A};

// Loader failure numbers shown in place of the script name and line.
constexpr int kErrOpen = 478;
constexpr int kErrSize = 485;
constexpr int kErrMemory = 492;
constexpr int kErrRead = 499;

// The script name of the record, which need not be terminated.
std::string RecordScriptName(const tagSAVE_DATA* record) {
    // Without a record the name reads as empty; strnlen stops at the field's size when no zero
    // byte ends it.
    if (!record) return std::string();
    const char* n = record->scriptName;
    return std::string(n, strnlen(n, sizeof record->scriptName));
}

}  // namespace

// Starts on the global save record with an empty reader, so every reader sees a size of 0 until a
// script loads.
CScript::CScript() : record_(&g_saveData) { ResetReader(); }

CScript::~CScript() {
    ResetReader();
    path_[0] = 0;
}

// Frees the script buffer entirely and puts the position and line back to 1; position 1 is the
// first byte after the marker byte at index 0. The request and wait flags are cleared too.
void CScript::ResetReader() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
    lineBuf_[0] = 0;
    cmdBuf_[0] = 0;
    line_ = 1;
    pos_ = 1;
    lineLength_ = 0;
    returnRequest = false;
    quickLoadRequest = false;
    quickSaveRequest = false;
    windowToggleRequest = false;
    systemScreenRunning = false;
    textWait = false;
}

bool CScript::LoadScript(const std::string& path, tagSAVE_DATA* record, bool topLevel) {
    // Clearing first means that a failed load keeps nothing of the previous script.
    ResetReader();
    // Skipping to a line stops at the first message of the next script.
    if (g_jumpLine != 0) g_jumpLine = 1;
    topLevel_ = topLevel;
    // A null record falls back to the global save record, so record_ is never null after this.
    record_ = record ? record : &g_saveData;

    // After a failure the reader is reset again, so data_ is null and size_ is 0.
    if (!ReadScriptBytes(path)) {
        ResetReader();
        return false;
    }

    // A leading 'X' marks a scrambled script: each byte from index 1 is XORed with the key entry
    // (i - 1) % 7, so byte 8 uses entry 0. The marker then becomes 'N', so the test fails for this
    // buffer afterwards.
    if (data_[0] == 'X') {
        for (int32_t i = 1; i < size_; ++i)
            data_[i] = static_cast<char>(data_[i] ^ kScrambleKey[(i - 1) % 7]);
        data_[0] = 'N';
    }

    // The path is cut to kPathSize - 1 bytes so that path_ stays terminated; VoicePrescan reads
    // this copy as its read-list key, so it has to be set before the prescan.
    size_t n = path.size() < kPathSize - 1 ? path.size() : kPathSize - 1;
    std::memcpy(path_, path.data(), n);
    path_[n] = 0;
    returnRequest = quickLoadRequest = quickSaveRequest = false;
    systemScreenRunning = false;
    textWait = false;

    // Read mode (flag 2023) replays text without read tracking.
    if (record_->flags[2023] == 0) VoicePrescan();
    return true;
}

// Reads the whole script into the buffer, reporting the loader's failures.
bool CScript::ReadScriptBytes(const std::string& path) {
    // Each loader status has its own error number and message; on every failure the function
    // returns false before size_ and data_ are set.
    switch (LoadGameFile(path, g_scrArc, buffer_)) {
        case GameFileStatus::kOk:
            break;
        case GameFileStatus::kNotFound:
            ReportLoadError(kErrOpen, "オープンできません", path);
            return false;
        case GameFileStatus::kBadSize:
            ReportLoadError(kErrSize, "サイズがおかしい", path);
            return false;
        case GameFileStatus::kNoMemory:
            ReportLoadError(kErrMemory, "メモリが足りません", path);
            return false;
        case GameFileStatus::kShortRead:
            ReportLoadError(kErrRead, "読み取りサイズがおかしい", path);
            return false;
    }
    // An empty file also counts as a bad size; the upper bound leaves room in int32_t for the
    // spare byte.
    if (buffer_.empty() || buffer_.size() > static_cast<size_t>(INT32_MAX - 1)) {
        ReportLoadError(kErrSize, "サイズがおかしい", path);
        return false;
    }
    size_ = static_cast<int32_t>(buffer_.size());
    // One spare zero byte keeps every C-string view of the data terminated.
    buffer_.push_back(0);
    // Taken after the push_back, because growing the vector can move its storage.
    data_ = reinterpret_cast<char*>(buffer_.data());
    return true;
}

// Loader errors have no script line, so the heading shows SCRIPT with the failure number, and the
// path stands where the line text normally goes.
void CScript::ReportLoadError(int number, const char* message, const std::string& path) {
    char edLine[64];
    std::snprintf(edLine, sizeof edLine, "%s (%d)", "SCRIPT", number);
    host().ShowScriptError(edLine, Sj("スクリプトエラー"), Sj(message) + " ", path);
}

// Walks the script from index 1 and numbers voice points in the order it meets them, passing visit
// each ordinal, offset and whether it is a vo command. Two-byte characters are stepped over whole,
// and ';' skips to the line end, so neither can match a command.
void ScanVoiceIds(const char* data, int32_t size,
                  const std::function<void(int id, int32_t offset, bool isVo)>& visit) {
    // Out-of-range indexes read as 0, so looking one byte before index 1 stays inside the buffer.
    auto at = [&](int32_t i) -> unsigned char {
        return i >= 0 && i < size ? static_cast<unsigned char>(data[i]) : 0;
    };
    int id = 0;
    int32_t i = 1;
    while (i < size) {
        unsigned char c = at(i);
        if (IsLeadByte(c)) {
            i += 2;
            continue;
        }
        if (c == ';') {
            while (i < size && data[i] != '\n') ++i;
            continue;
        }
        if (c == 'v' && i + 7 <= size && std::memcmp(data + i, "vo_sel ", 7) == 0) {
            visit(id++, i, false);
            i += 7;
            // The count that follows reserves one ordinal per option; all of
            // them stand at the start of the number.
            int32_t numberAt = i;
            int32_t j = i;
            while (j < size && data[j] && std::strchr(" \t\r\n\v\f", data[j])) ++j;
            bool negative = false;
            if (j < size && (data[j] == '-' || data[j] == '+')) negative = data[j++] == '-';
            long count = 0;
            while (j < size && data[j] >= '0' && data[j] <= '9' && count < CReadList::kMaxIds)
                count = count * 10 + (data[j++] - '0');
            if (negative) count = 0;
            for (long k = 0; k < count; ++k) visit(id++, numberAt, false);
            // Moves just one byte past the start of the count; the bytes after it are scanned
            // normally.
            i += 1;
            continue;
        }
        // vo counts only when a blank follows it and a blank or line end comes before it.
        if (c == 'v' && at(i + 1) == 'o' && (at(i + 2) == ' ' || at(i + 2) == '\t')) {
            unsigned char before = at(i - 1);
            if (before == ' ' || before == '\t' || before == '\r' || before == '\n') {
                visit(id++, i, true);
                i += 3;
                continue;
            }
        }
        ++i;
    }
}

// Same walk as ScanVoiceIds, but only the offsets are passed on.
void ScanVoicePositions(const char* data, int32_t size, const std::function<void(int32_t)>& visit) {
    ScanVoiceIds(data, size, [&visit](int, int32_t offset, bool) { visit(offset); });
}

// Resets the read-list entries for this path, then registers each voice ordinal with its offset,
// in scan order.
void CScript::VoicePrescan() {
    std::string key = path_;
    g_readList.Reset(key);
    ScanVoiceIds(data_, size_, [&key](int id, int32_t offset, bool) { g_readList.Register(key, id, offset); });
}

// Counts a line and zeroes the line length at each LF, and steps over CR; answers the byte now at
// pos_.
unsigned char CScript::SkipLineEnds() {
    while (pos_ < size_) {
        char c = data_[pos_];
        if (c == '\n') {
            ++line_;
            lineLength_ = 0;
        } else if (c != '\r') {
            break;
        }
        ++pos_;
    }
    return ByteAt(pos_);
}

// Skips blanks and line ends (counting lines), then copies the next token. pos_ moves past the two
// quote bytes of a quoted token but not past its text, so callers Advance by the token's length,
// as TakeToken does.
void CScript::ReadToken(char* buffer, int capacity) {
    SkipLineEnds();
    while (pos_ < size_ && (data_[pos_] == ' ' || data_[pos_] == '\t')) {
        ++pos_;
        SkipLineEnds();
    }
    bool quoted = pos_ < size_ && data_[pos_] == '"';
    if (quoted) ++pos_;
    int n = 0;
    int avail = size_ - pos_;
    if (avail < 0) avail = 0;
    const char* p = avail > 0 ? data_ + pos_ : "";
    if (quoted) {
        // Quoted text runs to the closing quote and may hold blanks and line ends; an unquoted
        // token stops at a blank, CR or zero byte.
        while (n < capacity && n < avail && p[n] != '"') {
            buffer[n] = p[n];
            ++n;
        }
    } else {
        while (n < capacity && n < avail) {
            char c = p[n];
            if (c == ' ' || c == '\t' || c == '\r' || c == 0) break;
            buffer[n] = c;
            ++n;
        }
    }
    // Filling the whole buffer counts as too long: with capacity 8, an 8-byte token is reported
    // and kept as 7 bytes, leaving room for the terminator.
    if (n >= capacity) {
        ReportError(Sj("トークンが長すぎる"), "");
        n = capacity - 1;
    }
    buffer[n] = 0;
    if (quoted && pos_ < size_) ++pos_;
}

// Clamps the new position to 0..size_, so a negative or oversized step never leaves the buffer.
void CScript::Advance(int n) {
    int64_t p = static_cast<int64_t>(pos_) + n;
    pos_ = p > size_ ? size_ : p < 0 ? 0 : static_cast<int32_t>(p);
}

std::string CScript::TakeToken(int capacity) {
    char buffer[kLineSize];
    // Capped at kLineSize, the size of the local buffer.
    if (capacity > kLineSize) capacity = kLineSize;
    ReadToken(buffer, capacity);
    size_t n = std::strlen(buffer);
    Advance(static_cast<int>(n));
    return std::string(buffer, n);
}

// Copies from pos_ to the line end into lineBuf_ without moving pos_; a line that reaches
// kLineSize - 1 bytes is reported and cut there.
void CScript::CopyCurrentLine() {
    int n = 0;
    int32_t p = pos_;
    while (p < size_) {
        char c = data_[p];
        if (c == '\r' || c == '\n') break;
        if (n == kLineSize - 1) {
            ReportError(Sj("１行が１０２４文字を超えている"), "");
            break;
        }
        lineBuf_[n++] = c;
        ++p;
    }
    lineBuf_[n] = 0;
}

// The archive is chosen from the path; with quiet false a missing file is also reported.
bool CScript::ResourceExists(const std::string& path, bool quiet) {
    if (GameFileFound(path, ArchiveForPath(path))) return true;
    if (!quiet) ReportError(Sj("ファイルが存在しない"), path);
    return false;
}

// The heading gives the record's script name and the current line; the body shows the line last
// copied into lineBuf_.
void CScript::ReportError(const std::string& message, const std::string& detail) {
    char edLine[128];
    std::snprintf(edLine, sizeof edLine, "%s (%d)", RecordScriptName(record_).c_str(), line_);
    host().ShowScriptError(edLine, Sj("スクリプトエラー"), message + " " + detail, lineBuf_);
}

// Always answers false, so that handlers can return the result directly.
bool CScript::ReportParameterError(const std::string& detail) {
    ReportError(Sj("パラメータが不正"), detail);
    return false;
}

// Finds '=' outside two-byte characters, so a second byte that equals '=' does not count; a lead
// byte at the very end stops the scan.
bool CScript::ContainsAssignment(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (IsLeadByte(*p)) {
            if (!p[1]) break;
            ++p;
            continue;
        }
        if (*p == '=') return true;
    }
    return false;
}

// Writes the name and line as a heading, then lineBuf_ with each LF turned into CRLF and a CRLF
// after the last piece: "a\nb" becomes "a\r\nb\r\n".
std::string CScript::LineCopyText() const {
    char head[128];
    std::snprintf(head, sizeof head, "%s (%d)\r\n", RecordScriptName(record_).c_str(), line_);
    std::string text = head;
    const char* s = lineBuf_;
    while (true) {
        const char* e = std::strchr(s, '\n');
        text.append(s, e ? e - s : std::strlen(s));
        text += "\r\n";
        if (!e) break;
        s = e + 1;
    }
    return text;
}

}  // namespace talex
