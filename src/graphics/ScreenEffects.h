// Pieces of the screen effects that stand on their own.
#pragma once

#include <cstdint>
#include <string>

namespace talex {

// The date display's text: "%y %m %d" give the year, month and day, "%h %n
// %s" the hour, minute and second (two digits), letters in either case;
// every digit is written full-width. Other "%" letters give nothing;
// two-byte characters are copied whole. `localSeconds` is the clock's local
// time (seconds since 1970 read as UTC).
std::string FormatDate(const std::string& cp932Format, int64_t localSeconds);

// The vertical offset of step i (0-19) of `shake` with divisor d (2 for
// SHAKE_1, 4 for SHAKE_2).
int ShakeOffset(int d, int i);

}  // namespace talex
