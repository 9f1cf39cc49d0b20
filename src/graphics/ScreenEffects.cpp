// The screen effects: scrolls and movements of a layer, shakes, flashes,
// zoom, the mosaic command, the date display, the blue-sky sequence, the
// snapshot fade, the whole-screen fades and rotation. Each runs as a loop of
// pump-and-present steps inside its command, paced by the presents (one
// display frame in the window, one virtual frame in headless runs).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "graphics/ScreenEffects.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "record/SaveData.h"

namespace talex {

using namespace scene;

namespace {

// Sprite slot that date_disp fills with its text.
constexpr int kDateSlot = 34;
// The five scene-layer sprite slots. move_xywait settles every one of them, and trans_sp4 draws
// and then releases each of them in this order.
constexpr int kSceneSlots[5] = {0, 10, 12, 14, 16};

// The outcome of one effect step: go on, cut short by an interrupt, or quit because pumping
// failed.
enum class Round { kGo, kCut, kQuit };

// Pumps once per step. A failed pump gives kQuit even when an interrupt is also pending, and the
// interrupt is tested only when interruptible.
Round EffectRound(CScript& s, bool interruptible = true) {
    if (!s.Pump()) return Round::kQuit;
    if (interruptible && s.InterruptTest()) return Round::kCut;
    return Round::kGo;
}

// The skip key (Ctrl) or skip mode: the snapshot commands leave their
// pictures out.
bool Skipping(const CScript& s) { return (g_inputHeld & kInputCtrl) || s.SkipMode(); }

// Ends an effect at once when a count would make it endless: reported as a
// parameter error, then the final state is set by the caller.
bool Endless(CScript& s, int value) {
    // Zero or negative counts are refused. With a step of 0 a move loop would never reach its
    // target, and Increment divides by n.
    if (value > 0) return false;
    s.ReportParameterError(std::to_string(value));
    return true;
}

// The 16.16 increment that reaches `to` from `from` in n ticks.
int32_t Increment(int from, int to, int n) {
    // For example, from 10 to 110 in 4 ticks gives 100 * 65536 / 4 = 1638400, which is 25.0 pixels
    // in 16.16. The 64-bit product is clamped so that extreme coordinates cannot wrap.
    const int64_t v = (int64_t(to) - from) * 65536 / n;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The seconds already count local time, so they are broken down with gmtime, which adds no further
// zone offset.
std::string FormatDate(const std::string& format, int64_t localSeconds) {
    const time_t t = static_cast<time_t>(localSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::string out;
    // Formats the number with printf, then writes each ASCII digit as two bytes: 0x82 and then the
    // digit plus 0x1F. For example, '7' (0x37) becomes 0x82 0x56. Other characters are copied as
    // they are.
    auto digits = [&](int v, const char* fmt) {
        char buf[16];
        std::snprintf(buf, sizeof buf, fmt, v);
        for (const char* p = buf; *p; ++p) {
            if (*p >= '0' && *p <= '9') {
                out += '\x82';
                out += static_cast<char>(*p + 0x1F);
            } else {
                out += *p;
            }
        }
    };
    // Only the first 1023 bytes of the format are read.
    const size_t n = std::min<size_t>(format.size(), 1023);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = format[i];
        // A lead byte is copied together with its trail byte, so a trail byte that equals '%' is
        // not read as a directive. A lead byte in the last position is copied alone.
        if (IsLeadByte(c)) {
            out += format[i];
            if (i + 1 < n) out += format[++i];
            continue;
        }
        // A '%' in the last position is copied literally.
        if (c != '%' || i + 1 >= n) {
            out += format[i];
            continue;
        }
        // Letters are case-insensitive, so %Y and %y both give the year. For example, "%h:%n" at
        // 9:05 gives the zero-padded digit pairs for 09 and 05 with ':' between them. %% gives
        // nothing.
        switch (std::tolower(static_cast<unsigned char>(format[++i]))) {
        case 'y': digits(tm.tm_year + 1900, "%d"); break;
        case 'm': digits(tm.tm_mon + 1, "%d"); break;
        case 'd': digits(tm.tm_mday, "%d"); break;
        case 'h': digits(tm.tm_hour, "%02d"); break;
        case 'n': digits(tm.tm_min, "%02d"); break;
        case 's': digits(tm.tm_sec, "%02d"); break;
        default: break;  // other letters give nothing
        }
    }
    return out;
}

// The amplitude is (20 - i) / d squared, negative on even steps and positive on odd ones. With d =
// 2: i = 0 gives -100, i = 1 gives 81, and i = 19 gives 0. With d = 4 the first step gives -25.
int ShakeOffset(int d, int i) {
    const int a = (20 - i) / d;
    return i % 2 == 0 ? -a * a : a * a;
}

// --- Whole-screen fades ---------------------------------------------------

// fade_all_out (p1 0), fade_all_in (1), fade_all_white_out (2),
// fade_all_white_in (3). They always run to their end.
bool CScript::CmdFadeAll(const CommandRow& row) {
    SkipWord();
    // Novel mode's dimming comes back to 0 first.
    record_->flags[kFlagDim] = 0;
    // With no valid screen the command still counts as done, and the dim flag has already been
    // cleared.
    if (!g_screen || !g_screen->IsValid()) return true;
    g_screen->Invalidate();
    // Composes first, so the back buffer holds the current scene before it is faded in place.
    g_screen->Compose();
    uint32_t* back = g_screen->BackBuffer()->Pixels(0);
    const size_t count = size_t(kScreenWidth) * kScreenHeight;
    // k is the level change per pass. For example, k = 32 gives 8 passes.
    const int k = EffectStep();
    // Presents the altered buffer and pumps. A failed pump ends the command with false.
    auto pass = [&] {
        g_screen->Invalidate();
        g_screen->Present();
        return Pump();
    };
    switch (row.p1) {
    case 0:
        // Each pass darkens the buffer in place by k, and the changes build on each other. Levels
        // 256, 224, and so on down to 32 give 8 passes for k = 32.
        for (int level = 256; level > 0; level -= k) {
            if (g_mmxAvailable)
                FadeSubtractColour(back, count, k, g_config.effectSpeed < 0);
            else
                FadeSubtract(back, count, k);
            if (!pass()) return false;
        }
        break;
    case 2:
        // Brightens by k each pass in the same cumulative way, from level 0 up to below 256.
        for (int level = 0; level < 256; level += k) {
            FadeAdd(back, count, k);
            if (!pass()) return false;
        }
        break;
    // p1 1, 3 and any other value recompute every pass from an untouched copy in sprite slot 1, so
    // the level is absolute rather than compounded.
    default: {
        CDIBSprite* copy = g_sprites[1];
        // If slot 1 is missing or its box cannot be made, the command ends with no fade.
        if (!copy || !copy->CreateBox(kScreenWidth, kScreenHeight, 1, false)) return true;
        copy->CopyFrom(g_screen->BackBuffer(), 0, 0, 0, 0);
        const uint32_t* src = copy->Image()->Pixels(0);
        bool quit = false;
        // p1 1 scales up from level 0. Every other value here takes the floor branch, which counts
        // down from 255 to 0.
        if (row.p1 == 1) {
            for (int level = 0; level < 256 && !quit; level += k) {
                FadeCopyScaled(back, src, count, level);
                quit = !pass();
            }
        } else {
            for (int floor = 255; floor >= 0 && !quit; floor -= k) {
                FadeCopyFloor(back, src, count, floor);
                quit = !pass();
            }
        }
        // The copy is released before the quit result is returned.
        copy->Release();
        g_screen->Invalidate();
        if (quit) return false;
        break;
    }
    }
    return true;
}

// --- Mosaic, scroll, movement ---------------------------------------------

// mosaic layer MOSAIC_OUT | MOSAIC_IN | MOSAIC_OUTIN
bool CScript::CmdMosaic(const CommandRow&) {
    SkipWord();
    const int layer = Evaluate(TakeToken());
    const std::string mode = TakeToken();
    // Layer 0 maps to slot 0 and layer n to 10 + 2n, so layer 2 is slot 14. The 64-bit arithmetic
    // keeps large layer values from overflowing before the range check.
    const int64_t slot = layer == 0 ? 0 : 10 + 2 * int64_t(layer);
    if (slot < 0 || slot >= kSpriteCount) return ReportParameterError(std::to_string(layer)), true;
    // The mode is checked before the fast-forward test, so a bad word is reported even while
    // fast-forwarding.
    if (mode != "MOSAIC_OUT" && mode != "MOSAIC_IN" && mode != "MOSAIC_OUTIN")
        return ReportParameterError(mode), true;
    CDIBSprite* s = g_sprites[slot];
    // When fast-forwarding or when the slot is empty, the sprite's mosaic is left unchanged.
    if (fastForward_ || !s) return true;
    const int k = EffectStep();
    bool cut = false;
    if (mode != "MOSAIC_IN") {
        // MOSAIC_OUTIN stops its rising half below 255, because the falling half starts by showing
        // 255.
        const int limit = mode == "MOSAIC_OUT" ? 256 : 255;
        for (int m = 0; m < limit; m += k) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) {
                cut = true;
                break;
            }
            s->SetMosaic(m);
            Redraw();
        }
        // The rising half always leaves the mosaic at 255, and MOSAIC_OUT ends there.
        s->SetMosaic(255);
        if (mode == "MOSAIC_OUT") return true;
        // A cut during MOSAIC_OUTIN skips the falling half and clears the mosaic entirely.
        if (cut) {
            s->SetMosaic(0);
            return true;
        }
    }
    // MOSAIC_IN shows levels down to 0, while the falling half of MOSAIC_OUTIN stops above 0. Both
    // then set 0.
    for (int m = 255; mode == "MOSAIC_IN" ? m >= 0 : m > 0; m -= k) {
        Round r = EffectRound(*this);
        if (r == Round::kQuit) return false;
        if (r == Round::kCut) break;
        s->SetMosaic(m);
        Redraw();
    }
    s->SetMosaic(0);
    return true;
}

// scroll layer UP | SCROLL_UP | SCROLL_DOWN: all scroll toward y = 0.
bool CScript::CmdScroll(const CommandRow&) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    const std::string word = TakeToken();
    if (word != "UP" && word != "SCROLL_UP" && word != "SCROLL_DOWN")
        return ReportParameterError(word), true;
    CDIBSprite* s = g_sprites[slot];
    // layerProps holds blocks of five: x at 0–4, y at 5–9, brightness at 10–14 and opacity at
    // 15–19. The end position is recorded before the animation runs.
    const int index = RecordIndex(slot);
    if (index >= 0) record_->layerProps[5 + index] = 0;
    if (!s) return true;
    int y = s->Y();
    // All three words animate the same way: 5 pixels per frame toward 0 from either side. For
    // example, y = 12 goes to 7, 2 and then 0.
    while (!fastForward_ && s->HasContent() && y != 0) {
        Round r = EffectRound(*this);
        if (r == Round::kQuit) return false;
        if (r == Round::kCut) break;
        y = y > 0 ? std::max(0, y - 5) : std::min(0, y + 5);
        s->SetPosition(s->X(), y);
        Redraw();
    }
    // A cut, fast-forward or empty layer jumps straight to 0.
    s->SetPosition(s->X(), 0);
    return true;
}

// move_yposi layer y step
bool CScript::CmdMoveYposi(const CommandRow&) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    const int target = Evaluate(TakeToken());
    // The sign of the step is dropped, and the direction comes from comparing y with target.
    const int step = std::abs(Evaluate(TakeToken()));
    CDIBSprite* s = g_sprites[slot];
    const int index = RecordIndex(slot);
    if (index >= 0) record_->layerProps[5 + index] = target;
    if (!s) return true;
    int y = s->Y();
    // The zero-step check runs only when a real move would happen. For example, y = 100, target 40
    // and step 25 go to 75, 50 and 40.
    if (!fastForward_ && s->HasContent() && y != target && !Endless(*this, step)) {
        while (y != target) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            y = y < target ? std::min(target, y + step) : std::max(target, y - step);
            s->SetPosition(s->X(), y);
            Redraw();
        }
    }
    // The target is set on every path, including cuts and errors.
    s->SetPosition(s->X(), target);
    return true;
}

// move_xyposi layer x y n: a straight move in n ticks.
bool CScript::CmdMoveXyposi(const CommandRow&) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    const int x = Evaluate(TakeToken()), y = Evaluate(TakeToken());
    const int n = Evaluate(TakeToken());
    CDIBSprite* s = g_sprites[slot];
    const int index = RecordIndex(slot);
    if (index >= 0) {
        record_->layerProps[index] = x;
        record_->layerProps[5 + index] = y;
    }
    if (!s) return true;
    if (!fastForward_ && s->HasContent() && !Endless(*this, n)) {
        // For example, from x = 0 to 100 in 4 ticks, vx = 1638400 (25 px). Ticks show 25, 50 and
        // 75, and the fourth reaches 100, which ends the loop.
        const int32_t vx = Increment(s->X(), x, n), vy = Increment(s->Y(), y, n);
        int64_t fx = int64_t(s->X()) * 65536, fy = int64_t(s->Y()) * 65536;
        const int64_t tx = int64_t(x) * 65536, ty = int64_t(y) * 65536;
        auto passed = [](int64_t v, int32_t d, int64_t t) {
            return (d > 0 && v >= t) || (d < 0 && v <= t);
        };
        // If both increments are zero, because there is no distance or the distance is too small
        // for n ticks, no frame is drawn.
        while (vx != 0 || vy != 0) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            fx += vx;
            fy += vy;
            // The loop stops once either axis reaches or passes its target, and the final
            // SetPosition places the layer exactly. An axis with a zero increment never counts as
            // passed.
            if (passed(fx, vx, tx) || passed(fy, vy, ty)) break;
            s->SetPosition(static_cast<int>(fx >> 16), static_cast<int>(fy >> 16));
            Redraw();
        }
    }
    s->SetPosition(x, y);
    return true;
}

// move_xyset layer x y n brightnessStep opacityStep: a move the redraws
// carry out.
bool CScript::CmdMoveXyset(const CommandRow&) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    const int x = Evaluate(TakeToken()), y = Evaluate(TakeToken());
    const int n = Evaluate(TakeToken());
    const int b = Evaluate(TakeToken()), o = Evaluate(TakeToken());
    CDIBSprite* s = g_sprites[slot];
    const int index = RecordIndex(slot);
    // A positive step ends at 255 and a negative one at 0; a zero step keeps the current value.
    // The record stores these end values at once.
    auto final = [](int step, int current) { return step > 0 ? 255 : step < 0 ? 0 : current; };
    if (index >= 0) {
        record_->layerProps[index] = x;
        record_->layerProps[5 + index] = y;
        record_->layerProps[10 + index] = final(b, record_->layerProps[10 + index]);
        record_->layerProps[15 + index] = final(o, record_->layerProps[15 + index]);
    }
    if (!s) return true;
    // Fast-forward or a bad n jumps to the end state. Brightness and opacity change only when
    // their step is nonzero.
    if (fastForward_ || Endless(*this, n)) {
        s->SetPosition(x, y);
        if (b) s->SetBrightness(final(b, 0));
        if (o) s->SetOpacity(final(o, 0));
        return true;
    }
    // No loop runs here. The sprite is given a velocity and a target, and later redraws advance
    // it; move_xywait waits for it to finish.
    s->SetVelocity(Increment(s->X(), x, n), Increment(s->Y(), y, n));
    s->SetTarget(x, y);
    if (b) {
        // A fade starts from the opposite end: a positive step rises from 0, a negative one falls
        // from 255.
        s->SetBrightness(b > 0 ? 0 : 255);
        s->SetBrightnessStep(b);
    }
    if (o) {
        s->SetOpacity(o > 0 ? 0 : 255);
        s->SetOpacityStep(o);
    }
    return true;
}

// move_xywait layer: until that layer's move and fades are done.
bool CScript::CmdMoveXywait(const CommandRow&) {
    SkipWord();
    CDIBSprite* s = g_sprites[SceneLayerSlot(Evaluate(TakeToken()))];
    if (!s) return true;
    // A sprite counts as moving while it has content and any velocity or step is nonzero.
    auto moving = [](const CDIBSprite* p) {
        return p->HasContent() && (p->VelocityX() || p->VelocityY() || p->OpacityStep() ||
                                   p->BrightnessStep());
    };
    while (!fastForward_ && moving(s)) {
        Round r = EffectRound(*this);
        if (r == Round::kQuit) return false;
        if (r == Round::kCut) break;
        Redraw();
    }
    // After the wait, leftover motion in every scene slot, not only the waited layer, is snapped
    // to its end. Positions on the axes still moving go to their targets, and fades go to 255 or
    // 0; then the velocities and steps are zeroed.
    for (int slot : kSceneSlots) {
        CDIBSprite* p = g_sprites[slot];
        if (!moving(p)) continue;
        if (p->VelocityX() || p->VelocityY()) {
            // The target is shifted right by 16 bits, from 16.16 to pixels.
            const int tx = p->VelocityX() ? p->TargetX() >> 16 : p->X();
            const int ty = p->VelocityY() ? p->TargetY() >> 16 : p->Y();
            p->SetPosition(tx, ty);
            p->SetVelocity(0, 0);
        }
        if (p->BrightnessStep()) {
            p->SetBrightness(p->BrightnessStep() > 0 ? 255 : 0);
            p->SetBrightnessStep(0);
        }
        if (p->OpacityStep()) {
            p->SetOpacity(p->OpacityStep() > 0 ? 255 : 0);
            p->SetOpacityStep(0);
        }
    }
    return true;
}

// --- Shakes, flashes, zoom, rotation --------------------------------------

// shake SHAKE_1 | SHAKE_2: 20 decaying vertical steps.
bool CScript::CmdShake(const CommandRow&) {
    SkipWord();
    const std::string word = TakeToken();
    if (word != "SHAKE_1" && word != "SHAKE_2") return ReportParameterError(word), true;
    if (fastForward_ || !g_screen) return true;
    // SHAKE_1 divides by 2, so it starts at 100 px; SHAKE_2 divides by 4 and starts at 25 px.
    const int d = word == "SHAKE_1" ? 2 : 4;
    bool quit = false;
    for (int i = 0; i < 20; ++i) {
        Round r = EffectRound(*this);
        // A cut and a quit both end the loop, but only a quit makes the command return false.
        if (r != Round::kGo) {
            quit = r == Round::kQuit;
            break;
        }
        g_screen->SetShakeY(ShakeOffset(d, i));
        Redraw();
    }
    // The offset is always reset. The final redraw is skipped after a quit.
    g_screen->SetShakeY(0);
    if (!quit) Redraw();
    return !quit;
}

// shake2 (decaying) and shake3 (constant): count, ticks per step,
// horizontal and vertical amplitude.
bool CScript::CmdShakeSteps(const CommandRow& row) {
    SkipWord();
    const int c = Evaluate(TakeToken());
    // Each step lasts at least one tick.
    const int m = std::max(1, Evaluate(TakeToken()));
    const int h = Evaluate(TakeToken()), v = Evaluate(TakeToken());
    if (fastForward_ || !g_screen || c <= 0) return true;
    const bool constant = row.p1 == 1;
    // The divisor is c / sqrt(amp), so the first offset (c / k)^2 is close to amp. For example, c
    // = 20 and v = 25 give k = 4: step 0 offsets by 25 and step 10 (n = 10) by 4. A non-positive
    // amplitude gives 0, so that axis does not shake.
    auto divisor = [c](int amp) {
        return amp > 0 ? std::max(1, static_cast<int>(c / std::sqrt(double(amp)))) : 0;
    };
    const int kx = divisor(h), ky = divisor(v);
    bool quit = false;
    for (int step = 0; step < c && !quit; ++step) {
        const int n = c - step;
        // Steps alternate between axes: even steps are vertical, odd ones horizontal. The sign
        // runs -, -, +, + over four steps, so each axis flips direction from one of its steps to
        // the next.
        const bool vertical = step % 2 == 0;
        const int sign = step % 4 < 2 ? -1 : 1;
        bool cut = false;
        for (int tick = 0; tick < m; ++tick) {
            Round r = EffectRound(*this);
            if (r != Round::kGo) {
                quit = r == Round::kQuit;
                cut = true;
                break;
            }
            int offset;
            if (constant) {
                // Constant mode uses the raw amplitude on every step.
                offset = vertical ? v : h;
            } else {
                const int k = vertical ? ky : kx;
                offset = k ? (n / k) * (n / k) : 0;
            }
            // The other axis is zeroed on each tick, so only one axis is offset at a time.
            g_screen->SetShakeY(vertical ? sign * offset : 0);
            g_screen->SetShakeX(vertical ? 0 : sign * offset);
            Redraw();
        }
        if (cut) break;
    }
    g_screen->SetShakeX(0);
    g_screen->SetShakeY(0);
    if (!quit) Redraw();
    return !quit;
}

// flash r g b: the fill colour; a negative component turns the fill off.
bool CScript::CmdFlash(const CommandRow&) {
    SkipWord();
    const int r = Evaluate(TakeToken()), g = Evaluate(TakeToken()), b = Evaluate(TakeToken());
    if (!g_screen) return true;
    // Any negative component turns the fill off; otherwise values above 255 are clamped, so 300
    // becomes 255.
    if (r < 0 || g < 0 || b < 0)
        g_screen->SetFill(false, 0, 0, 0);
    else
        g_screen->SetFill(true, std::min(r, 255), std::min(g, 255), std::min(b, 255));
    // While fast-forwarding, the fill is set but the screen is not redrawn.
    if (!fastForward_) Redraw();
    return true;
}

// flash1 t; flash2 t1 w t2; flash3 t1 w1 t2 w2 t3: white flashes between waits.
bool CScript::CmdFlashWhite(const CommandRow& row) {
    SkipWord();
    std::string tokens[5];
    // p1 values 1, 2 and 3 read 1, 3 and 5 tokens. All of them are consumed before the screen
    // check.
    const int count = 2 * row.p1 - 1;
    for (int i = 0; i < count; ++i) tokens[i] = TakeToken();
    if (!g_screen) return true;
    for (int i = 0; i < count; ++i) {
        // Even tokens are the white periods and odd ones the clear gaps. For example, flash2 t1 w
        // t2 shows white for t1, waits w, then shows white for t2.
        const bool flash = i % 2 == 0;
        if (flash && !fastForward_) {
            g_screen->SetFill(true, 255, 255, 255);
            Redraw();
        }
        // The fill is cleared before a failed wait is returned, so a quit does not leave the
        // screen white.
        const bool ok = WaitFor(tokens[i], true);
        if (flash) {
            g_screen->SetFill(false, 0, 0, 0);
            if (!fastForward_) Redraw();
        }
        if (!ok) return false;
    }
    return true;
}

// zoom ZOOM_OUT | ZOOM_IN
bool CScript::CmdZoom(const CommandRow&) {
    SkipWord();
    const std::string word = TakeToken();
    if (word != "ZOOM_OUT" && word != "ZOOM_IN") return ReportParameterError(word), true;
    if (!g_screen) return true;
    const bool out = word == "ZOOM_OUT";
    if (!fastForward_) {
        // Composes once; each step then presents that scene at a new zoom without a full redraw.
        g_screen->Compose();
        const int k = EffectStep();
        // ZOOM_OUT goes from 0 up to 255 and ZOOM_IN from 255 down to 0. Each level is presented
        // before the pump, so the first level shows even if the effect is cut at once.
        for (int z = out ? 0 : 255; out ? z < 256 : z >= 0; z += out ? k : -k) {
            g_screen->SetZoom(z);
            g_screen->Present();
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
        }
    }
    // The end zoom is set after a cut or fast-forward too.
    g_screen->SetZoom(out ? 255 : 0);
    if (!fastForward_) Redraw();
    return true;
}

// rotate slot value ROTATE_SET | ROTATE_MOVE
bool CScript::CmdRotate(const CommandRow&) {
    SkipWord();
    const int slot = Evaluate(TakeToken());
    const int value = Evaluate(TakeToken());
    const std::string word = TakeToken();
    // Fast-forward returns before any check, so a bad slot or word is not reported then.
    if (fastForward_) return true;
    if (slot < 0 || slot >= kSpriteCount) return ReportParameterError(std::to_string(slot)), true;
    CDIBSprite* s = g_sprites[slot];
    if (!s) return true;
    if (word == "ROTATE_SET") {
        // The value is the angle in degrees itself.
        s->SetRotation(value);
        return true;
    }
    if (word != "ROTATE_MOVE") return ReportParameterError(word), true;
    const int k = EffectStep();
    // ROTATE_MOVE ignores value and makes one full turn in steps of k, then returns to 0. A failed
    // redraw ends the command with false.
    for (int angle = 0; angle < 360; angle += k) {
        if (!Pump()) return false;
        if (InterruptTest()) break;
        s->SetRotation(angle);
        if (!Redraw()) return false;
    }
    s->SetRotation(0);
    return Redraw();
}

// --- Date, blue sky, snapshot ---------------------------------------------

// date_disp x y format (waits for a click); date_disp2 (does not wait).
bool CScript::CmdDateDisp(const CommandRow& row) {
    SkipWord();
    const int x = Evaluate(TakeToken()), y = Evaluate(TakeToken());
    const std::string format = TakeToken(kLineSize);
    if (fastForward_ || !g_sprites[kDateSlot]) return true;
    // A text sprite in the main window's font, white, size 28, in a 100 x 100
    // box; without a font of its own the text renderer draws it as one line.
    CDIBSprite* s = g_sprites[kDateSlot];
    // The current clock reading is passed as local seconds.
    s->CreateText(FormatDate(format, clock().Now()), nullptr, 0xFFFFFF, 28, 100, 100, 0);
    s->SetPosition(x, y);
    // date_disp2 (p1 2) leaves the text showing and returns at once.
    if (row.p1 == 2) return true;
    // A decide press consumes the click and ends the wait, and a title return or an interrupt also
    // ends it. The text sprite stays up either way.
    for (;;) {
        host().OnPlayerWait();
        if (!Pump()) return false;
        if (g_inputPressed & kInputDecide) {
            ConsumeClick();
            break;
        }
        if (g_main.titleReturn || InterruptTest()) break;
        Redraw();
    }
    return true;
}

// blue_sky: three strips of animation, each revealing the next.
bool CScript::CmdBlueSky(const CommandRow&) {
    SkipWord();
    if (fastForward_ || !g_sprites[0]) return true;
    // The strips use slots 10, 12 and 14 at y = 200, 272 and 345. Only the first strip is visible
    // at the start.
    CDIBSprite* strips[3] = {g_sprites[10], g_sprites[12], g_sprites[14]};
    static const int kY[3] = {200, 272, 345};
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "cg\\BlueSky%d.psd", i + 1);
        // If any strip fails to load, the command ends without animating.
        if (!strips[i]->Load(name)) return true;
        strips[i]->SetPosition(0, kY[i]);
        strips[i]->SetStopAtEnd(1);
        if (i > 0) strips[i]->Hide();
    }
    for (;;) {
        if (!Pump()) return false;
        // A click ends the sequence early.
        if (g_inputPressed & kInputDecide) {
            ConsumeClick();
            break;
        }
        if (g_main.titleReturn) break;
        // The next strip is revealed once the current one is within 45 frames of its end. For
        // example, with 120 frames, strip 2 appears when strip 1 shows frame 75.
        for (int i = 0; i < 2; ++i)
            if (strips[i]->VisibleFrame() >= strips[i]->FrameCount() - 45 && !strips[i + 1]->Visible())
                strips[i + 1]->SetVisible(1);
        // The sequence ends when the third strip reaches its last frame. Earlier strips are hidden
        // as they reach theirs.
        if (strips[2]->Visible() && strips[2]->AtLastFrame()) break;
        for (CDIBSprite* s : strips)
            if (s->Visible() && s->AtLastFrame()) s->Hide();
        Redraw();
    }
    return true;
}

// trans_sp4: the scene becomes one picture in the snapshot slot.
bool CScript::CmdTransSp4(const CommandRow&) {
    SkipWord();
    // The record is cleared before the fast-forward test, so it shows the layers as gone even when
    // nothing is drawn.
    for (int i = 0; i < 5; ++i) RecordName(*record_, i, "");
    record_->flags[kFlagBgEffect] = 0;
    if (fastForward_ || !g_sprites[0]) return true;
    // While skipping, no picture is built and the layers are simply released.
    if (!Skipping(*this)) {
        CDIBSprite* snap = g_sprites[kSnapshotSlot];
        if (snap->CreateBox(kScreenWidth, kScreenHeight, 1, true)) {
            // Draws slots 0, 10, 12, 14 and 16 in that order onto the snapshot.
            for (int slot : kSceneSlots) g_sprites[slot]->Draw(snap->Image());
            if (g_screen) g_screen->Invalidate();
        }
    }
    // The layers are released whether or not the snapshot was built.
    for (int slot : kSceneSlots) g_sprites[slot]->Release();
    return true;
}

// fade_sp4: the snapshot fades out (or goes at once while skipping).
bool CScript::CmdFadeSp4(const CommandRow&) {
    SkipWord();
    if (!g_sprites[kSnapshotSlot]) return true;
    // Fast-forward or skipping releases the snapshot at once.
    if (fastForward_ || Skipping(*this)) {
        g_sprites[kSnapshotSlot]->Release();
        return true;
    }
    // Otherwise the fade-out transition runs on the snapshot slot, and its result is returned.
    return RunTransition("FADE_OUT", kSnapshotSlot);
}

}  // namespace talex
