// A quiet host that plays the player, for the targets that run scripts: each
// wait for the player takes the next step of a plan (a click once the plan is
// used up), a choice takes its top row, and the run ends (the quit flag, as
// when the player closes the window) at the idle end of a script or after a
// number of waits. Every look at the clock leaps far ahead, so that timed
// waits, fades and sounds end at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Globals.h"
#include "platform/QuietHost.h"
#include "script/InputMask.h"
#include "story/Choices.h"
#include "story/SaveScreen.h"

namespace talex::fuzz {

class PlayingHost : public QuietHost {
public:
    enum Action { kClick, kCancel, kPageUp, kPageDown, kUp, kDown, kHome, kEnd, kSave, kLoad };
    struct Step {
        Action action;
        int slot = 0;  // kSave, kLoad: the position picked on the screen
    };

    PlayingHost() { tickStep = 1u << 30; }

    // A new run: the plan and the number of waits it may take.
    void Start(std::vector<Step> plan, int maxWaits) {
        plan_ = std::move(plan);
        next_ = 0;
        waits_ = 0;
        maxWaits_ = maxWaits;
    }
    int Waits() const { return waits_; }

    // A player who clicks on and on: every look at the window's messages
    // finds a click, so that (with the setting that lets a click cut
    // effects) fades and other effects end at their first frame: each frame
    // composes the whole screen.
    bool clickAlways = false;
    void PumpMessages() override {
        if (clickAlways) Press(kInputDecide);
    }

    void OnPlayerWait(PlayerWait kind) override {
        if (kind == PlayerWait::Idle || ++waits_ > maxWaits_) {
            g_main.quit = true;
            return;
        }
        if (kind == PlayerWait::Choice) {
            Press(g_choice.selected < 0 ? kInputDown : kInputDecide);
            return;
        }
        Step step = next_ < plan_.size() ? plan_[next_++] : Step{kClick};
        switch (step.action) {
            case kClick: Press(kInputDecide); break;
            case kCancel: Press(kInputCancel); break;
            case kPageUp: Press(kInputPageUp); break;
            case kPageDown: Press(kInputPageDown); break;
            case kUp: Press(kInputUp); break;
            case kDown: Press(kInputDown); break;
            case kHome: Press(kInputHome); break;
            case kEnd: Press(kInputEnd); break;
            case kSave:
            case kLoad:
                // The next pass of a message wait opens the screen and picks it.
                g_screenPick.save = step.action == kSave;
                g_screenPick.slot = step.slot;
                break;
        }
    }

private:
    // A press and a release: the pressed mask keeps it until it is used.
    static void Press(uint32_t bit) {
        InputSet(bit);
        InputRelease(bit);
    }

    std::vector<Step> plan_;
    size_t next_ = 0;
    int waits_ = 0;
    int maxWaits_ = 0;
};

}  // namespace talex::fuzz
