// The backlog: the last 512 messages kept in the record's ring, browsed,
// voiced again and resumed from.
#pragma once

#include <string>

#include "record/SaveData.h"

namespace talex {

class CScript;

// Process-wide states the menus consult: the backlog is open; `CmLogClose`
// asks it to close.
extern bool g_backlogOpen;
extern bool g_backlogCloseRequest;

// Sprite slots of the backlog.
enum BacklogSlot {
    kSlotLogWindow = 83,
    kSlotLogFrame = 84,
    kSlotLogText = 85,
    kSlotLogNameImage = 91,
    kSlotLogNameFrame = 92,
    kSlotLogName = 93,
    kSlotLogVoice = 101,    // then resume, older, newer, oldest, newest, leave
    kSlotLogHighlight = 111,
    kSlotLogCounter = 129,
};

// Entry k back (1 the newest).
tagBACKLOG_ENTRY& BacklogEntry(tagSAVE_DATA& r, int k);

// `vo`: the state at the start of the message, written at the write index
// without moving it.
void BacklogSnapshot(CScript& s);
// The end of a message (or a choice): completes the entry at the write index
// with the speaker, the text (the page when `text` is empty), the text origin
// and the page-start byte, and moves on. `replaceNewest` first steps back
// one entry (a choice overwriting its placeholder). A message without a
// voice command of its own (text after `key`) takes the snapshot of the
// entry before it, so that a save or a resume from it finds the scene and
// the place to run from; with no entry before it, the state as it is now.
void BacklogRegister(CScript& s, const std::string& text, bool choice, bool replaceNewest);
// Steps the ring back by one entry.
void BacklogStepBack(tagSAVE_DATA& r);
// Steps the ring back over the newest message (a load: the message shown
// again registers itself again): its entry and the older entries that share
// its snapshot, since running the message again from its voice command
// registers all of them again.
void BacklogStepBackMessage(tagSAVE_DATA& r);
// Whether two entries hold the same snapshot: the later one was completed
// without a voice command of its own and continues the message the earlier
// one began (or both stand for one choice).
bool SameSnapshot(const tagBACKLOG_ENTRY& a, const tagBACKLOG_ENTRY& b);

// Opens the backlog; false only when the ring is empty. True when the story
// was resumed from an entry or the quit-or-title check fired; the caller then
// ends its wait without redrawing.
bool OpenBacklog(CScript& s);

// Steps of the page buttons over the ring (exposed for tests): the entry
// that shows the previous or next whole page from entry k.
int BacklogPageOlder(tagSAVE_DATA& r, int k);
int BacklogPageNewer(tagSAVE_DATA& r, int k);

}  // namespace talex
