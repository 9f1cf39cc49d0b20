// The right-click popup menu's rule and its preparation. The window shows the
// menu; the engine decides whether it may open and which items it offers.
#pragma once

namespace talex {

// Screen states the popup consults; the backlog and the save/load screen set
// them while they run, and take their close requests from the popup.
extern bool g_backlogOpen;
extern bool g_saveLoadOpen;
extern bool g_backlogCloseRequest;
extern bool g_saveLoadCloseRequest;

// True when a right click opens the popup menu: [Key] Context is on, the
// engine waits for the player at a message or a choice, and neither the
// backlog nor the save/load screen is open. Otherwise the click is Cancel.
bool PopupAllowed();
// Sets the items' visibility, captions and checks through the host.
void PreparePopup();

}  // namespace talex
