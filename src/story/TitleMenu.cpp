// The title menu.
#include "story/TitleMenu.h"

#include "story/ExtrasUnlock.h"

#include <cstdio>
#include <cstring>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/Scene.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/PlayerFiles.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "story/Galleries.h"
#include "story/SaveLoad.h"
#include "story/SaveScreen.h"
#include "story/SystemScreens.h"

namespace talex {

// This is checked and cleared on each pass of the menu loop. A value outside the items or on an
// absent extras item is taken without moving the highlight.
int g_titlePick = -1;

namespace {

constexpr int kSlotBack = 130, kSlotLogo = 131, kSlotItems = 150;
constexpr int kItemX = 540, kItemY = 356;
constexpr int kFlagFinished = 2000;
constexpr int kFlagNewGameRequest = 1023;
const char* const kItemPictures[kTitleItems] = {"_MnStart", "_MnLoad", "_MnOmake",
                                                "_MnOption", "_MnEnd"};

// This is set at the start of each loop pass. It is cleared before the load and extras screens
// run, so those screens are not reported as the title waiting.
bool g_waiting = false;
bool g_gameStarted = false;  // a game was started in this run

void SetTitleCommand(bool enabled) {
    host().SetMenuEnabled("MnTitle", enabled);
    host().SetMenuEnabled("CmTitle", enabled);
}

// The file is removed only when it exists and a read path can be found for it.
void DeleteResumeSave() {
    const std::string name = SaveFileName(kResumeSlot);
    if (!PlayerFileExists(name)) return;
    std::string path = PlayerFileReadPath(name);
    if (!path.empty()) std::remove(path.c_str());
}

class TitleMenu {
public:
    explicit TitleMenu(CScript& s) : s_(s) {}
    void Run();

private:
    void Draw();
    bool LogoFade();
    int ItemAt(int x, int y) const;
    void Hover(int item);
    // True when the menu is left (a game starts, or the program quits).
    bool Act(int item);
    void Leave();

    CScript& s_;
    bool extras_ = false;
    int hovered_ = -1;
};

// Whether extras are available is worked out again on each draw. Every item slot is released
// first, so the extras slot stays empty when the extras item is absent. ItemAt and LogoFade skip a
// slot that has no content.
void TitleMenu::Draw() {
    extras_ = TitleHasExtras(*s_.Record());
    ShowMenuPicture(kSlotBack, "_MnBack02", 0, 0);
    for (int i = 0; i < kTitleItems; ++i) {
        ReleaseSlot(kSlotItems + i);
        if (i == kTitleExtras && !extras_) continue;
        ShowMenuPicture(kSlotItems + i, kItemPictures[i], kItemX, kItemY);
    }
    // Resetting the highlight makes the next Hover repaint even for the item that was highlighted
    // before.
    hovered_ = -1;
    if (g_screen) g_screen->Invalidate();
}

// The logo comes up from black and then dissolves into the menu; a click or
// Ctrl cuts the phase short.
bool TitleMenu::LogoFade() {
    // If the logo picture cannot be shown, the menu appears at once with no fade.
    if (!ShowMenuPicture(kSlotLogo, "_MnBack01", 0, 0)) return true;
    CDIBSprite* logo = Slot(kSlotLogo);
    for (int i = 0; i < kTitleItems; ++i)
        if (CDIBSprite* sp = Slot(kSlotItems + i)) sp->Hide();
    const int k = scene::EffectStep();
    for (int phase = 0; phase < 2; ++phase) {
        // Phase 0 raises the logo's brightness from 0 to 255 in EffectStep steps, and phase 1
        // lowers its opacity from 255 back down. Each step lasts at least 33 ms. A decide press is
        // consumed, so it does not also pick an item.
        for (int level = 0; level <= 255; level += k) {
            const uint64_t start = clock().Ticks();
            if (!s_.Pump()) return false;
            // A false return leaves the logo slot held and the items hidden. Run only re-enables
            // the title commands after that.
            if (g_main.titleReturn) return false;
            if (g_inputPressed & kInputDecide || g_inputHeld & kInputCtrl) {
                g_inputPressed &= ~kInputDecide;
                break;
            }
            phase == 0 ? logo->SetBrightness(level) : logo->SetOpacity(255 - level);
            s_.Redraw();
            while (clock().Ticks() - start < 33 && !g_main.quit) clock().Sleep(1);
        }
    }
    ReleaseSlot(kSlotLogo);
    for (int i = 0; i < kTitleItems; ++i)
        if (CDIBSprite* sp = Slot(kSlotItems + i); sp && sp->HasContent()) sp->SetVisible(1);
    if (g_screen) g_screen->Invalidate();
    return true;
}

int TitleMenu::ItemAt(int x, int y) const {
    for (int i = 0; i < kTitleItems; ++i)
        if (CDIBSprite* sp = Slot(kSlotItems + i); sp && sp->HasContent() && sp->HitTest(x, y))
            return i;
    return -1;
}

void TitleMenu::Hover(int item) {
    // Each item that has a second frame shows it while highlighted, and every other item shows
    // frame 0.
    if (item == hovered_) return;
    hovered_ = item;
    for (int i = 0; i < kTitleItems; ++i)
        if (CDIBSprite* sp = Slot(kSlotItems + i); sp && sp->HasContent())
            sp->SetFrame(i == item && sp->FrameCount() > 1 ? 1 : 0);
    if (g_screen) g_screen->Invalidate();
}

void TitleMenu::Leave() {
    SetTitleCommand(true);
    if (!g_main.quit) FadeMusicOut(s_, false);
    if (!g_main.quit) FadeScreenOut(s_);
    // Releases slots 0-169, which covers both the scene and the menu's own slots from 130 on.
    for (int i = 0; i < 170; ++i) ReleaseSlot(i);
    s_.systemScreenRunning = false;
    if (g_screen) g_screen->Invalidate();
}

bool TitleMenu::Act(int item) {
    switch (item) {
        case kTitleNewGame:
            StartNewGame(s_, false);
            Leave();
            return true;
        case kTitleLoad:
            g_waiting = false;
            // After a successful load, Leave is not called, so there is no fade. Only the menu
            // slots are released.
            if (RunSaveLoadScreen(s_, false)) {
                // The loaded game has its own screen and sounds already.
                for (int i = 130; i < 170; ++i) ReleaseSlot(i);
                SetTitleCommand(true);
                DeleteResumeSave();
                g_gameStarted = true;
                return true;
            }
            // A quit or a return to the title during the load screen also ends the menu.
            return g_main.quit || g_main.titleReturn;
        case kTitleExtras: {
            if (!extras_) return false;
            g_waiting = false;
            RunExtrasMenu(s_);
            if (g_main.quit || g_main.titleReturn) return true;
            int request = s_.Record()->flags[kFlagNewGameRequest];
            // A request of 1 or 2 left by the extras screens starts a new game and passes F1023
            // on. Otherwise the menu is drawn again and faded in, and the title music restarts if
            // channel 0 has stopped.
            if (request == 1 || request == 2) {
                StartNewGame(s_, true);
                Leave();
                return true;
            }
            Draw();
            if (!g_dsb[0] || !g_dsb[0]->IsPlaying()) PlayTitleMusic();
            FadeScreenIn(s_);
            return false;
        }
        case kTitleOption:
            if (g_mainMenuCommand) g_mainMenuCommand("MnOption");
            return false;
        case kTitleQuit:
            host().RequestClose();
            // The menu is left only if the quit flag is already set by the time the close request
            // returns.
            return g_main.quit;
        default:
            return false;
    }
}

void TitleMenu::Run() {
    // 1.
    SetTitleCommand(false);
    s_.systemScreenRunning = true;
    SystemLoad();
    s_.Record()->flags[2043] = 0;
    Draw();
    PlayTitleMusic();
    // 2.
    if (!LogoFade()) {
        SetTitleCommand(true);
        return;
    }
    // 3.
    g_inputPressed = 0;
    for (;;) {
        g_waiting = true;
        host().OnPlayerWait(PlayerWait::Title);
        const Pointer at = PointerNow();
        if (s_.Poll(false)) break;
        bool changed = false;
        int item = ItemAt(at.x, at.y);
        // Moving the pointer off every item keeps the last highlight, so a later decide still
        // picks it.
        if (item >= 0 && item != hovered_) {
            Hover(item);
            changed = true;
        }
        const uint32_t in = g_inputPressed;
        g_inputPressed = 0;
        int pick = -1;
        // A scripted pick comes before the keys, and keys come before a decide press within the
        // same pass.
        if (g_titlePick >= 0) {
            pick = g_titlePick;
            g_titlePick = -1;
            if (pick < kTitleItems && (pick != kTitleExtras || extras_)) Hover(pick);
        } else if (in & (kInputUp | kInputLeft | kInputDown | kInputRight)) {
            Hover(NextTitleItem(hovered_, in & (kInputUp | kInputLeft) ? -1 : 1, extras_));
            changed = true;
        } else if (in & kInputDecide) {
            // A decide picks the item under the pointer, or else the highlighted one. If there is
            // neither, the pick stays at -1 and nothing happens.
            pick = item >= 0 ? item : hovered_;
        }
        if (pick >= 0) {
            if (Act(pick)) break;
            changed = true;
        }
        MenuFrame(s_, changed);
    }
    g_waiting = false;
    SetTitleCommand(true);
}

}  // namespace

int NextTitleItem(int current, int step, bool extras) {
    // With no current item, the start point sits just outside the range: current −1 with step +1
    // starts at −1 and lands on 0. Adding kTitleItems keeps the modulo non-negative, so 0 with
    // step −1 wraps to 4. From 1 with step +1 and no extras, 2 is passed over and 3 is returned.
    int i = current < 0 || current >= kTitleItems ? (step > 0 ? -1 : kTitleItems) : current;
    do {
        i = (i + (step > 0 ? 1 : -1) + kTitleItems) % kTitleItems;
    } while (i == kTitleExtras && !extras);
    return i;
}

bool TitleHasExtras(const tagSAVE_DATA& record) {
    return AllExtrasOpen() || record.flags[kFlagFinished] != 0;
}

void StartNewGame(CScript& s, bool keepF1023) {
    tagSAVE_DATA& r = *s.Record();
    // The request is read before the record is cleared, so it can be put back afterwards.
    const uint8_t request = r.flags[kFlagNewGameRequest];
    // Flags from 1024 on are copied aside, the record is zeroed from scriptName to its end, and
    // then those flags are copied back.
    uint8_t kept[kFlagCount - 1024];
    std::memcpy(kept, r.flags + 1024, sizeof kept);
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    std::memset(bytes + offsetof(tagSAVE_DATA, scriptName), 0,
                sizeof r - offsetof(tagSAVE_DATA, scriptName));
    std::memcpy(r.flags + 1024, kept, sizeof kept);
    if (keepF1023) r.flags[kFlagNewGameRequest] = request;
    std::snprintf(r.scriptName, sizeof r.scriptName, "%s", "open");
    s.ResetCharacterSize();
    DeleteResumeSave();
    // This makes AutoTitlePick choose quit on the next title menu.
    g_gameStarted = true;
}

void RunTitleMenu(CScript& s) {
    TitleMenu menu(s);
    menu.Run();
}

bool TitleMenuWaiting() { return g_waiting; }

int AutoTitlePick() { return g_gameStarted ? kTitleQuit : kTitleNewGame; }

void ResetTitleMenu() {
    g_gameStarted = false;
    g_titlePick = -1;
}

bool CScript::CmdMenu(const CommandRow&) {
    SkipWord();
    if (!topLevel_) return true;  // a scene replay has no title menu
    RunTitleMenu(*this);
    return true;
}

}  // namespace talex
