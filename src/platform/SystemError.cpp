/*
 * Shows a data layer's error in a modal box: module and number on the first line, message and
 * detail on the second.
 */
#include "platform/SystemError.h"

#include "platform/Host.h"

namespace talex {

void ShowSystemError(const std::string& module, int number, const std::string& message,
                     const std::string& detail) {
    std::string text = module + " (" + std::to_string(number) + ")\n" + message + " " + detail;
    host().MessageBox(text, "System Error", MsgButtons::Ok, MsgIcon::Stop, MsgResult::Ok);
}

}  // namespace talex
