/*
 * Implements the parts of the window-free host that do more than nothing. MessageBox and
 * ShowScriptError count their calls in public fields for the caller to check, and print through
 * ReportLine only when printing was requested. Install registers the object as both host and
 * clock.
 */
#include "platform/QuietHost.h"

#include <cstdio>

#include "platform/Encoding.h"

namespace talex {

std::string ReportLine(const std::string& cp932) {
    std::string out;
    // Carriage returns are dropped and each line feed is written as a backslash and 'n', so a CRLF
    // line break becomes the two characters \n.
    for (char c : Cp932ToUtf8(cp932)) {
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}

MsgResult QuietHost::MessageBox(const std::string& text, const std::string& caption, MsgButtons,
                                MsgIcon, MsgResult def) {
    ++boxes;
    if (print_)
        std::fprintf(stderr, "[box] %s | %s\n", ReportLine(caption).c_str(),
                     ReportLine(text).c_str());
    // Answers the caller's default button, so no box ever waits for input.
    return def;
}

void QuietHost::ShowScriptError(const std::string& edLine, const std::string& m1,
                                const std::string& m2, const std::string& m3) {
    ++scriptErrors;
    if (print_)
        std::fprintf(stderr, "[script-error] %s | %s | %s | %s\n", ReportLine(edLine).c_str(),
                     ReportLine(m1).c_str(), ReportLine(m2).c_str(), ReportLine(m3).c_str());
}

void QuietHost::Install() {
    SetHost(this);
    SetClock(this);
}

}  // namespace talex
