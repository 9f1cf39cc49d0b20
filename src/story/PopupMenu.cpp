// The popup menu's rule and preparation (see PopupMenu.h).
#include "story/PopupMenu.h"

#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "story/Backlog.h"
#include "story/MessageWindow.h"
#include "story/SaveScreen.h"

namespace talex {

// The null test on g_script comes before its textWait is read; if any of the five conditions
// fails, the right click is a Cancel.
bool PopupAllowed() {
    return g_config.keyContext && g_script && g_script->textWait && !g_backlogOpen &&
           !g_saveScreenOpen;
}

// The branches are tried in order, so an open backlog decides the items even when the save screen
// is flagged too; only the shown-window state offers the quick items and refreshes the drag
// checks.
void PreparePopup() {
    Host& h = host();
    for (const char* item : {"CmNowLine", "CmDebugCopy", "CmEditor", "CmFlag", "CmJump", "CmNextScr"})
        h.SetMenuVisible(item, g_debugMode);
    bool quickItems = false;
    if (g_backlogOpen) {
        h.SetMenuVisible("CmHide", false);
        h.SetMenuVisible("CmLogClose", true);
        h.SetMenuVisible("CmLoadClose", false);
    } else if (g_saveScreenOpen) {
        h.SetMenuVisible("CmHide", false);
        h.SetMenuVisible("CmLogClose", false);
        h.SetMenuVisible("CmLoadClose", true);
    } else if (g_message.windowShown && !g_message.hiddenByPlayer) {
        h.SetMenuVisible("CmHide", true);
        h.SetMenuCaption("CmHide", Sj("ウィンドウを隠す(&X)"));
        h.SetMenuVisible("CmLogClose", false);
        h.SetMenuVisible("CmLoadClose", false);
        quickItems = true;
        // One check is set for windowDrag 0, 1 or 2; any other value leaves all three clear.
        h.SetMenuChecked("CmWinDragNone", g_config.windowDrag == 0);
        h.SetMenuChecked("CmWinDragFree", g_config.windowDrag == 1);
        h.SetMenuChecked("CmWinDragUpDown", g_config.windowDrag == 2);
    } else {
        h.SetMenuVisible("CmHide", true);
        h.SetMenuCaption("CmHide", Sj("ウィンドウを表示する(&X)"));
        h.SetMenuVisible("CmLogClose", false);
        h.SetMenuVisible("CmLoadClose", false);
    }
    // Set after the branches, so each state shows or hides all four quick items together.
    for (const char* item : {"CmQLoad", "CmQSave", "CmNext", "CmPrev"})
        h.SetMenuVisible(item, quickItems);
}

}  // namespace talex
