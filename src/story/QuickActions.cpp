/*
 * Carries out the quick actions that the menus and the icon bar request by setting flags on the
 * script. Each call takes at most one of them, in a fixed order, and clears its flag before
 * acting. Fast-forwarding comes before every request and leaves the flags for a later call. Loads
 * go through LoadSlot and then disable the quick commands; a quick save shows a notice for about a
 * second and then refreshes the quick captions.
 */
#include "story/QuickActions.h"

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "story/Fonts.h"
#include "story/SaveLoad.h"

namespace talex {

namespace {


void DisableQuickCommands() { RefreshQuickCaptions(false); }

// The guide voices of the selected character (system voice GuideNo x 20 + n)
// come with the system sounds; until then a quick action is silent.
void PlayGuideVoice(int n) {
    if (!g_config.voiceGuide) return;
    (void)n;
}

}  // namespace

void RequestReturnToLastChoice(CScript& s) {
    s.returnRequest = true;
    // The mark uses the .bmp picture when it exists and the .psd one otherwise.
    if (CDIBSprite* mark = g_sprites[258])
        mark->Load(s.ResourceExists("cg\\_Return.bmp", true) ? "cg\\_Return.bmp" : "cg\\_Return.psd");
    s.Redraw();
}

int PerformPendingQuickAction(CScript& s) {
    const bool readMode = s.Record() && s.Record()->flags[kFlagReadMode] != 0;
    if (s.FastForward()) {
        RefreshQuickCaptions(true);
        return 2;
    }
    if (s.returnRequest) {
        s.returnRequest = false;
        ReleaseSkipIcon();
        // The request is cleared before the load, so a failed load is not tried again on the next
        // call.
        if (!LoadSlot(kLastChoiceSlot, false)) return 0;
        DisableQuickCommands();
        return 1;
    }
    if (s.quickLoadRequest) {
        s.quickLoadRequest = false;
        if (readMode || !LoadSlot(kQuickSlot, true)) return 0;
        PlayGuideVoice(0);
        DisableQuickCommands();
        return 1;
    }
    if (s.quickSaveRequest) {
        s.quickSaveRequest = false;
        if (readMode || !SaveSlot(kQuickSlot)) return 0;
        PlayGuideVoice(1);
        const std::string notice = Sj("［クイックセーブしました］");
        CDIBSprite* sp = g_sprites[kSlotQuickNotice];
        if (sp) {
            int length = static_cast<int>(notice.size());
            sp->CreateText(notice, g_nameFont, 0xFFFFFF, 28, length * 14 + 28, 42, 0);
            // The width and the x scale with the notice's byte length: for 20 bytes the picture is
            // 308 wide at x 520.
            sp->SetPosition(800 - (length / 2) * 28, 5);
        }
        if (g_screen) g_screen->Invalidate();
        s.Redraw();
        // Ten rounds of pumping messages and a 100 ms sleep keep the notice up for about a second
        // while the window stays responsive.
        for (int i = 0; i < 10; ++i) {
            host().PumpMessages();
            clock().Sleep(100);
        }
        if (sp) sp->Release();
        if (g_screen) g_screen->Invalidate();
        s.Redraw();
        RefreshQuickCaptions(true);
        return 0;
    }
    return 0;
}

}  // namespace talex
