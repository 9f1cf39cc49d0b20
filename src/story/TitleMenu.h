// The title menu (the script command `menu`): new game, load, extras,
// options and quit over the title picture, with the title music.
#pragma once

#include "record/SaveData.h"

namespace talex {

class CScript;

enum TitleItem { kTitleNewGame, kTitleLoad, kTitleExtras, kTitleOption, kTitleQuit, kTitleItems };

// The item the keys select next from `current` (-1: none yet; `step` +1 for
// the next, -1 for the previous), passing over the extras item when the
// menu has none.
int NextTitleItem(int current, int step, bool extras);
// The extras item is there once the game was finished (F2000) or with
// everything open.
bool TitleHasExtras(const tagSAVE_DATA& record);
// A new game: the record cleared from its script name on, keeping the
// flags F1024-F2047 (and F1023 when asked), the script "open", the normal
// character size; the resume save "Save700.dat" is deleted.
void StartNewGame(CScript& s, bool keepF1023);

// Runs the title menu; returns when a game starts, or when the program
// quits or returns to the title.
void RunTitleMenu(CScript& s);

// A scripted pick of a title item (the headless automatic player): the
// title menu acts on it at its next pass. -1: none.
extern int g_titlePick;
// True while the title menu waits for the player (not the extras screens).
bool TitleMenuWaiting();
// What the automatic player picks: a new game the first time the title
// menu runs, quit once a game has been started in this run.
int AutoTitlePick();
// Forgets that a game was started (a new run, or a test).
void ResetTitleMenu();

}  // namespace talex
