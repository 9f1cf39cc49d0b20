// Save files: the numbered slots, the system data, the quick-menu captions.
#pragma once

#include <cstdint>
#include <string>

#include "record/SaveData.h"

namespace talex {

class CScript;

// Slot numbers with a fixed use.
constexpr int kSystemSlot = 0;
constexpr int kResumeSlot = 700;
constexpr int kQuickSlot = 800;
constexpr int kLastChoiceSlot = 900;

// "Save%03d.dat", "Save%03ds.bmp", "Save%03db.bmp".
std::string SaveFileName(int slot);
std::string ThumbnailName(int slot, bool big);

// Writes the record as "Save%03d.dat": the resume save (700), the quick save
// (800), the last-choice save (900) and the player's slots. Only a script
// running at top level outside the system screens is saved; otherwise
// nothing is written and the save counts as done. False when the file could not be written whole.
bool SaveSlot(int slot);

// Reads "Save%03d.dat" into `out`: 0 when it is whole and of this version,
// 1 missing, 2 damaged (wrong size or checksum), 3 an older version.
int ReadSaveFile(int slot, tagSAVE_DATA& out);

// Loads a slot and rebuilds the game from it: the script at the saved
// message, the screen, the window, the sounds, the backlog. Reports a
// missing, damaged or older file and then leaves the game as it was.
// `mayRecall` lets [Save] Recall play the recall scene first.
bool LoadSlot(int slot, bool mayRecall);

// The system data "Save000.dat": the save merges the persistent flags into
// it; the load applies it to a fresh record. A damaged file is reported and
// kept beside as "Save000.dat.bad" (its flags are the player's progress).
void SystemSave();
void SystemLoad();

// The quick-menu commands: enabled while the engine waits for the player,
// with the quick-load and last-choice captions carrying their files' times.
void RefreshQuickCaptions(bool waiting);

// A file's last-write time as local "%04d/%02d/%02d %02d:%02d"; empty when
// the file does not exist.
std::string SaveFileTime(int slot);

// The player's page on the save screen and the recall scene: seams that
// the system screens fill in.
extern void (*g_playRecallScene)(CScript& s);

}  // namespace talex
