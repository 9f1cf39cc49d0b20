// Whether an extras entry (a picture, a recollection, a track, a voice, the
// extras item of the title) is open to the player: its flag in the record,
// or the debug menu's "おまけＡＬＬオン" switch, which opens everything for the
// rest of the run without touching any flag.
#pragma once

#include <cstdint>

namespace talex {

struct tagSAVE_DATA;

// The debug switch (menu item MnOmake).
bool AllExtrasOpen();
void SetAllExtrasOpen(bool on);

// True when the switch is on or flag `flag` (0-2047) of the record is set;
// a flag number outside the record answers the switch alone.
bool ExtraOpen(const tagSAVE_DATA& record, int flag);

}  // namespace talex
