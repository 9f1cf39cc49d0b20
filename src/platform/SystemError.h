#pragma once

#include <string>

namespace talex {

// The data layers' error box: "%s (%d)\n%s %s" under the caption "System Error".
void ShowSystemError(const std::string& module, int number, const std::string& message,
                     const std::string& detail);

}  // namespace talex
