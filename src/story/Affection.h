// The affection display: a bar across the top of the screen with the four
// heroines' name plates and their affection gauges, kept in the flags
// F100-F105 of the record. `koukando_disp` redraws it, and every
// end-of-message wait refreshes it.
#pragma once

namespace talex {

// The record's affection flags: the display mode (0 off, 2 remove, any
// other value on), the four values, and the highlighted character (0 all).
constexpr int kFlagAffectionMode = 100;
constexpr int kFlagAffectionFirst = 101;
constexpr int kFlagAffectionHighlight = 105;

// The bar (an 800x40 surface) and its close button.
constexpr int kSlotAffectionBar = 62;
constexpr int kSlotAffectionClose = 64;
constexpr int kAffectionBarWidth = 800;
constexpr int kAffectionBarHeight = 40;
// The gauges' left edges inside the bar for characters 1-4; each plate
// stands 98 pixels left of its gauge.
constexpr int kAffectionGaugeX[4] = {98, 298, 488, 683};
constexpr int kAffectionPlateToGauge = 98;

// The plate frame of character 1-4: 3 for the character `value` names, 2
// for every character when the highlight flag is 0 or for the one it
// names, 0 for the others.
int AffectionPlateFrame(int character, int highlight, int value);

// What the pointer is over: the bar, its close button, or neither. Only a
// shown display counts.
enum class AffectionHit { kNone, kBar, kClose };
AffectionHit AffectionAt(int x, int y);
// The pointer over the display raises the bar and the button to full
// opacity; away from it they go back to the opacity of the last update.
// Answers whether anything changed.
bool PointAtAffection(bool over);

}  // namespace talex
