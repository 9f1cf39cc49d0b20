/*
 * Holds the installed speech output and turns CP932 message text into plain UTF-8 for it. Two-byte
 * characters are copied whole, ruby readings are skipped, line breaks become blanks and outer
 * blanks are trimmed, all before a single Say call.
 */
#include "platform/Speech.h"

#include "platform/Config.h"
#include "platform/Encoding.h"

namespace talex {

namespace {
// Held but not owned: nothing here deletes it, so the caller keeps the output alive until it
// installs null.
SpeechOutput* g_speech = nullptr;
}  // namespace

void SetSpeechOutput(SpeechOutput* output) { g_speech = output; }

void Speak(const std::string& cp932) {
    // Both checks run on every call, so removing the output or switching speech off silences the
    // next message at once.
    if (!g_speech || !g_config.speech) return;
    std::string plain;
    for (size_t i = 0; i < cp932.size();) {
        const unsigned char c = cp932[i];
        // A lead byte takes its trail byte with it, so a trail byte that equals '$' or a line
        // break is never read as one. A lead byte that is the last byte falls through and is kept
        // alone.
        if (IsLeadByte(c) && i + 1 < cp932.size()) {
            plain.append(cp932, i, 2);
            i += 2;
        } else if (c == '$' && i + 1 < cp932.size() && cp932[i + 1] == 'r') {
            // A ruby reading: the base text after it is said, not the reading.
            size_t j = i + 2;
            // An unclosed reading runs to the end: j stops at the size and i passes it, which ends
            // the loop.
            while (j < cp932.size() && cp932[j] != '$')
                j += IsLeadByte(static_cast<unsigned char>(cp932[j])) ? 2 : 1;
            i = j + 1;
        } else {
            plain += c == '\n' || c == '\r' ? ' ' : static_cast<char>(c);
            ++i;
        }
    }
    // A text of blanks alone says nothing; " \n Hi \r" is said as "Hi".
    size_t first = plain.find_first_not_of(' ');
    if (first == std::string::npos) return;
    size_t last = plain.find_last_not_of(' ');
    g_speech->Say(Cp932ToUtf8(plain.substr(first, last - first + 1)));
}

void StopSpeaking() {
    if (g_speech) g_speech->Stop();
}

}  // namespace talex
