/*
 * Defines the held and pressed input masks, both starting with no bits set.
 */
#include "script/InputMask.h"

namespace talex {
uint32_t g_inputHeld = 0;
uint32_t g_inputPressed = 0;
}  // namespace talex
