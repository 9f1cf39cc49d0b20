// Gamepads through SDL2's game-controller API (see SdlGamepad.h).
#include "sound/SdlGamepad.h"

#include <SDL.h>

#include <cstring>
#include <map>

namespace talex {

namespace {

// StartGamepads sets this and StopGamepads clears it, so repeated starts or stops do nothing, and
// PollGamepads ignores everything before a start.
bool g_started = false;
// Keyed by the joystick instance id, which is what removal and axis events carry, not by the
// device index that Open receives.
std::map<SDL_JoystickID, SDL_GameController*> g_pads;
// The left stick's direction per pad and axis: -1, 0 or 1.
std::map<std::pair<SDL_JoystickID, int>, int> g_stick;

// A stick counts as pushed past a third of its travel and as released again
// below a fifth, so that a resting stick does not flicker.
constexpr int kPushed = 11000, kReleased = 6500;

// Takes a device index. Only devices SDL recognises as game controllers are opened. A pad whose
// instance id is already in g_pads has its new handle closed, so each pad keeps one handle, for
// example when an added event arrives for a pad StartGamepads already opened.
void Open(int index) {
    if (!SDL_IsGameController(index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (!pad) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (g_pads.count(id)) {
        SDL_GameControllerClose(pad);
        return;
    }
    g_pads[id] = pad;
}

// Any button not listed returns false, and PollGamepads then drops its event.
bool ButtonOf(uint8_t b, PadButton& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::Up; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::Down; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::Left; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::Right; return true;
        case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
        case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
        case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
        case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = PadButton::LeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = PadButton::RightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
        default: return false;
    }
}

}  // namespace

bool StartGamepads() {
    if (g_started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    g_started = true;
    // The subsystem must be running before SDL_NumJoysticks gives a count; each index goes through
    // Open's controller check.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
    return true;
}

void StopGamepads() {
    if (!g_started) return;
    // The pads are closed before the subsystem is quit; g_stick is emptied too, so a later start
    // begins with every stick centred.
    for (auto& p : g_pads) SDL_GameControllerClose(p.second);
    g_pads.clear();
    g_stick.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
}

void PollGamepads(void (*handler)(PadButton, bool)) {
    if (!g_started) return;
    SDL_PumpEvents();
    SDL_Event e;
    // Only the controller events, from axis motion up to remapping, are taken off the queue; other
    // events stay there for whoever reads them.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED) > 0) {
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED:
                Open(e.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED: {
                // For a removal, `which` is the instance id, so it is looked up in g_pads
                // directly; the pad's g_stick entries are left as they are.
                auto it = g_pads.find(e.cdevice.which);
                if (it != g_pads.end()) {
                    SDL_GameControllerClose(it->second);
                    g_pads.erase(it);
                }
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                PadButton b;
                if (handler && ButtonOf(e.cbutton.button, b))
                    handler(b, e.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                int axis = e.caxis.axis;
                if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) break;
                int& dir = g_stick[{e.caxis.which, axis}];
                int v = e.caxis.value;
                // Hysteresis: for example, 12000 gives 1, a later 8000 keeps 1 because it lies
                // between the two thresholds, and 5000 gives 0. In the same way, -20000 gives -1.
                int now = v >= kPushed ? 1 : v <= -kPushed ? -1 : (v > -kReleased && v < kReleased) ? 0 : dir;
                // Without a handler the direction is still tracked, so a later call with a handler
                // starts from the true state.
                if (now == dir || !handler) {
                    dir = now;
                    break;
                }
                bool x = axis == SDL_CONTROLLER_AXIS_LEFTX;
                // The old direction is released before the new one is pressed. A stick swung from
                // left to right in one event delivers Left up and then Right down.
                if (dir != 0) handler(x ? (dir < 0 ? PadButton::Left : PadButton::Right)
                                        : (dir < 0 ? PadButton::Up : PadButton::Down), false);
                if (now != 0) handler(x ? (now < 0 ? PadButton::Left : PadButton::Right)
                                        : (now < 0 ? PadButton::Up : PadButton::Down), true);
                dir = now;
                break;
            }
            default:
                break;
        }
    }
    // The joystick layer's own events are not used.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYDEVICEREMOVED);
}

// Matching is exact and case-sensitive through strcmp; the shoulders are named "LB" and "RB".
bool PadButtonFromName(const char* name, PadButton& out) {
    static const struct {
        const char* name;
        PadButton button;
    } kNames[] = {{"Up", PadButton::Up},       {"Down", PadButton::Down},
                  {"Left", PadButton::Left},   {"Right", PadButton::Right},
                  {"A", PadButton::A},         {"B", PadButton::B},
                  {"X", PadButton::X},         {"Y", PadButton::Y},
                  {"LB", PadButton::LeftShoulder}, {"RB", PadButton::RightShoulder},
                  {"Start", PadButton::Start}, {"Back", PadButton::Back}};
    for (const auto& n : kNames)
        if (std::strcmp(n.name, name) == 0) {
            out = n.button;
            return true;
        }
    return false;
}

}  // namespace talex
