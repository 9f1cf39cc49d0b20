// Scripts for end-to-end runs are written in UTF-8 in the tests and stored
// as a game stores them: CP932 bytes, lines ending CR LF, behind the "N"
// that marks a script as not scrambled.
#pragma once

#include <string>

#include "platform/Encoding.h"

namespace talex::test {

inline std::string ScriptFileText(const std::string& utf8) {
    std::string text = "N";
    for (char c : talex::Utf8ToCp932(utf8)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

}  // namespace talex::test
