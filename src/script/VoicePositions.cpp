#include "script/VoicePositions.h"

#include "platform/Encoding.h"

namespace talex {

CVoicePositions g_voicePositions;

namespace {
// Lower-cases ASCII letters only; the second byte of a two-byte character
// stays as it is, since it may fall in the letter range.
std::string LowerAscii(const std::string& s) {
    std::string r = s;
    for (size_t i = 0; i < r.size(); ++i) {
        unsigned char c = r[i];
        if (IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z') r[i] = static_cast<char>(c - 'A' + 'a');
    }
    return r;
}
}  // namespace

std::vector<int32_t>& CVoicePositions::Table(const std::string& path) {
    return tables_[LowerAscii(path)];
}

void CVoicePositions::Add(const std::string& path, int32_t position) {
    std::vector<int32_t>& t = Table(path);
    if (static_cast<int>(t.size()) < kLimit) t.push_back(position);
}

int CVoicePositions::Ordinal(const std::string& path, int32_t position, bool* limitExceeded) {
    if (limitExceeded) *limitExceeded = false;
    const std::vector<int32_t>& t = Table(path);
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == position) return static_cast<int>(i);
    if (static_cast<int>(t.size()) >= kLimit && limitExceeded) *limitExceeded = true;
    return 0;
}

}  // namespace talex
