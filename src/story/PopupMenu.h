// The right-click popup menu's rule and its preparation. The window shows the
// menu; the engine decides whether it may open and which items it offers.
#pragma once

namespace talex {

// True when a right click opens the popup menu: [Key] Context is on, the
// engine waits for the player at a message or a choice, and neither the
// backlog nor the save/load screen is open. Otherwise the click is Cancel.
bool PopupAllowed();
// Sets the items' visibility, captions and checks through the host.
void PreparePopup();

}  // namespace talex
