// The ending roll (`ending`): the ending song with a timeline of pictures.
// The timeline is the game's content: content.ini [EndingRoll], one step a
// row, else the built-in rows.
#pragma once

#include <string>
#include <vector>

#include "files/ContentFile.h"

namespace talex {

struct EndingSprite {
    std::string name;     // CP932, empty: none
    bool centred = true;  // no x given: centred across the screen
    int x = 0;            // left edge in pixels
    int move = 0;         // vertical movement, pixels per second (< 0 upward)
};

struct EndingStep {
    int timeMs = 0;          // since the song started
    std::string background;  // CP932, never empty
    EndingSprite sprites[2];
};

// Bounds that keep a hostile table from positioning or timing anything
// beyond sense: values outside them are clamped.
constexpr int kMaxEndingSteps = 256;
constexpr int kMaxEndingTimeMs = 60 * 60 * 1000;
constexpr int kMaxEndingX = 1600;
constexpr int kMaxEndingMove = 2000;
// Without a song the roll ends this long after its last step began.
constexpr int kEndingTailWithoutSongMs = 5000;

// The rows of a [EndingRoll] section as steps: rows without a usable time
// or background, with a field that is not a number or a name too long for
// a picture name, are dropped; numbers are clamped; at most
// kMaxEndingSteps rows are kept.
std::vector<EndingStep> ParseEndingRows(const std::vector<ContentFile::Row>& rows);
// The timeline of the game: its content.ini section, else the built-in one.
const std::vector<EndingStep>& EndingTimeline();
// Forgets the table read (a new game folder, or a test).
void ReloadEndingTimeline();

}  // namespace talex
