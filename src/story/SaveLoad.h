// Writing the game-state record to its numbered save file.
#pragma once

namespace talex {

// Writes the record as "Save%03d.dat": the resume save (700), the quick save
// (800), the last-choice save (900) and the player's slots. Only a script
// running at top level outside the system screens is saved; otherwise
// nothing is written and the save counts as done. False when the file could not be written whole.
bool SaveSlot(int slot);

}  // namespace talex
