// The two input masks the window fills and the waiting code consumes.
#pragma once

#include <cstdint>

namespace talex {

enum InputBit : uint32_t {
    kInputUp = 1,
    kInputDown = 2,
    kInputLeft = 4,
    kInputRight = 8,
    kInputDecide = 16,
    kInputCancel = 32,
    kInputCtrl = 64,
    kInputHome = 128,
    kInputPageUp = 256,
    kInputPageDown = 512,
    kInputF1 = 1024,
    kInputF2 = 2048,
    kInputEnd = 65536,
};

extern uint32_t g_inputHeld;     // set while the key or button is down
extern uint32_t g_inputPressed;  // set on press, cleared when consumed

// Setting a bit sets it in both masks; releasing clears it in the held mask.
inline void InputSet(uint32_t bits) {
    g_inputHeld |= bits;
    g_inputPressed |= bits;
}
inline void InputRelease(uint32_t bits) { g_inputHeld &= ~bits; }

}  // namespace talex
