// The shared wait primitives (pump, redraw, poll, the interrupt test), the
// play modes and the commands `wait` and `sleep`. Every waiting loop of the
// engine pumps once per pass, so the window stays responsive; time comes
// only from the host's clock, so headless runs repeat exactly.
#include <clocale>
#include <cstdlib>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"

namespace talex {

namespace {

// Sprite slots this part of the engine looks after.
constexpr int kReturnIconSlot = 79;  // the message window's return icon
constexpr int kSkipIconSlot = 258;   // the skip and return marks
// The longest wait a script may ask for: one day.
constexpr uint64_t kLongestWaitMs = 24ull * 60 * 60 * 1000;

// A decimal number of seconds as the scripts write it ("1.5"), read the same
// whatever the process locale says about decimal separators.
double ParseSeconds(const std::string& text) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
}

}  // namespace

void (*g_soundService)() = nullptr;

void ReleaseSkipIcon() { ReleaseSlot(kSkipIconSlot); }

bool CScript::Pump() {
    host().PumpMessages();
    if (g_soundService) g_soundService();
    if (redrawRequest) {
        Redraw();
        redrawRequest = false;
    }
    if (g_main.quit) return false;
    bool active = host().IsActive();
    if (active || g_config.noActive) {
        mouseX = g_main.mouseX;
        mouseY = g_main.mouseY;
    } else {
        mouseX = mouseY = -1;
    }
    // The wheel sends no release, so its bits only live for one pass.
    g_inputHeld &= ~(kInputPageUp | kInputPageDown);
    if (host().IsCtrlDown()) {
        InputSet(kInputCtrl);
    } else {
        InputRelease(kInputCtrl);
    }
    if (!active) InputRelease(kInputCtrl);
    return true;
}

bool CScript::Redraw() {
    if (!host().IsActive() && !g_config.noActive) return true;
    // A movie owns the back buffer while it plays.
    if (g_main.paintSuppressed) return true;
    if (!g_screen) return true;
    if (g_debugMode) PrepareReadRatio();
    if (!g_screen->Compose()) return false;
    if (g_debugMode) DrawReadRatio();
    g_screen->Present();
    return true;
}

bool CScript::Poll(bool redraw, bool clearFontRequest) {
    if (g_main.quit) return true;
    Pump();
    if (redraw) Redraw();
    if (g_main.titleReturn) {
        g_reportScriptEnd = true;
        SetAutoMode(false);
        SetSkipMode(false);
        // The quick-load menu items are refreshed here once saving exists.
        ResetCharacterSize();
        record_->flags[2043] = 0;
        // The resume save must see the game before the record is cleared;
        // the return to the title that follows finds only the title left.
        if (topLevel_ && !EqualsNoCase(record_->scriptName, "open")) SaveSlot(700);
        FreshRecord(*record_);
        return true;
    }
    // "メニューに戻る" ends a replay: its waits give up as for the title.
    if (g_main.kaisouExit && !topLevel_) return true;
    if (g_main.fontChanged) ServeFontChange(clearFontRequest);
    return false;
}

bool CScript::ConsumeClick() {
    if (!(g_inputPressed & kInputDecide)) return false;
    g_inputPressed = 0;
    Var('C') = 1;
    SetAutoMode(false);
    SetSkipMode(false);
    return g_config.clickCancel;
}

bool CScript::InterruptTest(bool withAutoTerm) {
    // The click is consumed whenever it is present, so it goes first.
    bool click = ConsumeClick();
    return (g_inputHeld & kInputCtrl) || click || skipMode_ ||
           (withAutoTerm && autoMode_ && g_config.skipEffect);
}

void CScript::SetAutoMode(bool on) {
    autoMode_ = on;
    if (on) ReleaseSlot(kReturnIconSlot);
    host().SetMenuCaption("MnSkip", on ? Sj("自動再生中(&A)") : Sj("自動再生(&A)"));
}

void CScript::SetSkipMode(bool on) {
    skipMode_ = on;
    if (on) ReleaseSlot(kReturnIconSlot);
    host().SetMenuCaption("MnSkip2", on ? Sj("スキップ中(&S)") : Sj("スキップ(&S)"));
}

void CScript::StartFastForward() {
    fastForward_ = true;
    if (CDIBSprite* icon = g_sprites[kSkipIconSlot])
        icon->Load(ResourceExists("cg\\_Skip.bmp", true) ? "cg\\_Skip.bmp" : "cg\\_Skip.psd");
    Redraw();
}

void CScript::EndFastForward() {
    if (!fastForward_) return;
    fastForward_ = false;
    ReleaseSkipIcon();
    SetAutoMode(false);
    SetSkipMode(false);
    // The scene, the page, the affection display and the recorded sounds
    // come back from the record.
    RestoreScene();
    UpdateAffectionDisplay(0);
    UpdateNovelDim();
    RedrawPage();
    RestartRecordedSounds();
}

void CScript::SkipToNextScript() {
    g_jumpLine = 32000;
    StartFastForward();
}

void CScript::DebugCopyLine() { host().SetClipboardText(LineCopyText()); }

// Waits for a duration in seconds: a decimal fraction ("1.5") or a value.
bool CScript::WaitFor(const std::string& d, bool interruptible) {
    if (fastForward_) {
        if (interruptible) return true;
        EndFastForward();
    }
    if (interruptible && g_config.waitCancel) return true;

    bool seconds = false;
    for (char c : d) {
        if (c == ',') ReportError(Sj("不正な文字があります"), d);
        if (c == '.') seconds = true;
    }
    // Durations are kept in 64 bits; a wait longer than a day is a script
    // fault (it would outlast any player), reported and cut to the day.
    double ms = seconds ? ParseSeconds(d) * 1000.0 : static_cast<double>(Evaluate(d)) * 1000.0;
    if (!(ms >= 0)) ms = 0;  // negative, or not a number
    if (ms > static_cast<double>(kLongestWaitMs)) {
        ReportParameterError(d);
        ms = static_cast<double>(kLongestWaitMs);
    }
    const uint64_t duration = static_cast<uint64_t>(ms);

    const uint64_t start = clock().Ticks();
    do {
        if (g_main.quit) break;
        if (!Pump()) return false;
        if (interruptible && InterruptTest()) break;
        if (g_main.titleReturn) break;
        if (!Redraw()) return false;
    } while (clock().Ticks() - start < duration);
    return true;
}

bool CScript::CmdWait(const CommandRow&) {
    SkipWord();
    return WaitFor(TakeToken(), true);
}

bool CScript::CmdSleep(const CommandRow&) {
    SkipWord();
    return WaitFor(TakeToken(), false);
}

}  // namespace talex
