// The message window's state that lives in the engine, not in the saved
// record: the pen, the page and line buffers, the speaker name and the
// window's visibility. The handlers are CScript members (story/MessageWindow.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace talex {

class CScript;

// What the end-of-message wait ended with.
enum class MessageWaitResult { kProceed, kProceedNoRedraw, kTitleOrQuit, kAbort };

struct MessageState {
    static constexpr size_t kPageSize = 2000;  // page text, 1999 bytes of text
    static constexpr size_t kLineSize = 1024;  // line buffer, 1023 bytes of text

    int penX = 0, penY = 0;
    int indentColumn = -1;
    std::string line;           // the current message
    std::string page;           // the raw text shown since the page began
    bool pageAllocated = false; // window 0 has been defined
    std::string speaker;        // from `msg2`, until the end of the next wait
    bool newPage = true;
    bool pageStart = true;
    // `vo` has written the snapshot of the backlog entry at the write index;
    // the end of the message that completes the entry clears it.
    bool entrySnapshot = false;
    bool windowShown = false;
    bool hiddenByPlayer = false;
    uint8_t savedVisible[260] = {};  // visibility kept while hidden
    bool overflowReported = false;
};

extern MessageState g_message;

// Sprite slots of the message window.
enum MessageSlot {
    kSlotWindowImage = 31,
    kSlotWindowFrame = 32,
    kSlotTextLayer = 33,
    kSlotMessage = 34,
    kSlotBoard = 40,
    kSlotNameImage = 41,
    kSlotNameFrame = 42,
    kSlotName = 43,
    kSlotIconFirst = 51,
    kSlotIconLast = 58,
    kSlotIconHighlight = 61,
    kSlotReturnIcon = 79,
};

// Resets the engine text state (start-up, return to the title).
void ResetMessageState();

// The icon bar under the message window (also shown at a choice): the
// icons' pictures, their numbers, and the icon under a screen point (-1
// for none).
extern const char* const kIconFiles[8];
enum Icon { kIconLog, kIconLoad, kIconSave, kIconPrev, kIconNext, kIconSkip, kIconAuto, kIconOption };
int IconAt(int x, int y);

// Dragging the message window with the mouse ([Window] Drag: 0 not at all,
// 1 freely, 2 up and down only). A drag may start on the window's picture
// while the engine waits at a message; moving it moves the current window's
// x and y, and with them every picture of the window's group and the next
// messages.
bool MessageWindowDraggableAt(int x, int y);
void DragMessageWindow(int dx, int dy);

// Appends text to a buffer of `capacity` bytes (one kept for the end),
// cutting at a character boundary, never inside a two-byte character.
// Answers false when something was cut.
bool AppendCut(std::string& buffer, const std::string& text, size_t capacity);

// Shows window 0's image and frame (slots 31, 32) as `window` does; a load
// and the backlog's resume use it.
void ShowMessageWindowImage(CScript& s);

// The screens the icon bar opens; each answers whether it took over (the
// story was resumed from the backlog or a game was loaded). The option
// dialog is the host's (modeless) and never takes over.
bool OpenBacklogScreen();
bool OpenLoadScreen();
bool OpenSaveScreen();
bool OpenOptionDialog();

}  // namespace talex
