// The pending choice list of a branch and the prompt shown while choosing.
// The list lives in the engine, not in the saved record: it is filled by
// `def_sel` and used up by the `select` or `select2` that follows.
#pragma once

#include <string>

namespace talex {

struct ChoiceState {
    static constexpr int kMaxChoices = 10;
    static constexpr size_t kTextSize = 512;    // 511 bytes of text
    static constexpr size_t kPromptSize = 1024; // 1023 bytes of text

    struct Entry {
        std::string text;
        int ordinal = 0;
    };
    Entry entries[kMaxChoices];
    int count = 0;      // registered choices
    int counter = 0;    // `def_sel` commands since the last selection, "NULL" ones included
    int displayed = 0;  // rows of the list on screen
    int selected = -1;  // the highlighted row, -1 for none
    std::string prompt;         // `def_selmes`
    std::string promptSpeaker;  // `def_selmes2`
};

extern ChoiceState g_choice;

// Sprite slots of the choice list.
enum ChoiceSlot {
    kSlotChoiceImage = 130,      // + row: the row's background
    kSlotChoiceHighlight = 140,  // the selected row
    kSlotChoiceSpare = 141,
    kSlotChoiceFrame = 150,      // + row: the row's frame
    kSlotChoiceText = 180,       // + row: the row's text
};

// The debug menu's automatic choice ("選択肢を自動で選択").
extern bool g_autoSelect;

// Empties the list and the prompt (start-up, return to the title).
void ResetChoiceState();

}  // namespace talex
