// The quick actions the menus and the icon bar request while the engine
// waits for the player: back to the last choice, quick load, quick save.
#pragma once

namespace talex {

class CScript;

// Performs at most one pending request: 1 when a game was loaded (the
// current statement is abandoned), 2 while fast-forwarding (stop waiting),
// else 0. Quick save and quick load are refused silently in read mode.
int PerformPendingQuickAction(CScript& s);

// The request to go back to the last choice (menu or icon bar; the caller
// has checked that "Save900.dat" exists): shows the return mark on sprite
// 258 and redraws.
void RequestReturnToLastChoice(CScript& s);

// The notice sprite of the quick save.
constexpr int kSlotQuickNotice = 257;

}  // namespace talex
