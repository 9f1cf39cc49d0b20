// The save and load screen: 3 pages of 20 positions with file times,
// comments and thumbnails.
#pragma once

#include <string>

namespace talex {

class CScript;

// Process-wide states the menus consult: the screen is open; `CmLoadClose`
// asks it to close.
extern bool g_saveScreenOpen;
extern bool g_saveScreenCloseRequest;

// A scripted pick (the headless `save N` / `load N` input): the next wait for
// the player opens the screen, picks slot N (1-60) and leaves.
struct ScreenPick {
    bool save = false;
    int slot = 0;  // 0: none
};
extern ScreenPick g_screenPick;

// Runs the screen; true when a game was loaded.
bool RunSaveLoadScreen(CScript& s, bool save);

// The default comment of a save: the speaker name and the page text with
// "$n" and ruby sections removed, names substituted, one-byte characters
// dropped, cut to 48 bytes at a character boundary.
std::string DefaultComment(const std::string& speaker, const std::string& page);

// Cuts a comment to 48 bytes (a two-byte character that would cross byte 48
// is dropped whole) and removes backslashes, as the comment dialog does.
std::string CutComment(const std::string& text);

// The position (0-19) at a point, or -1.
int SavePositionAt(int x, int y);

}  // namespace talex
