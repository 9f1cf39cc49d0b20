// What the title menu, the extras menu, the galleries and the scene player
// share: whole-screen fades, pictures in menu slots, the title music and the
// seams to the main window.
#pragma once

#include <string>

namespace talex {

class CScript;
class CDIBSprite;

// Fades the composed screen to black, or from black to the composed
// screen, one effect-speed step a frame. False when the program quits.
bool FadeScreenOut(CScript& s);
bool FadeScreenIn(CScript& s);

// Loads "cg\<name>.psd" (else ".bmp") into a slot at a position; false (and
// the slot released) when the picture does not exist.
bool ShowMenuPicture(int slot, const std::string& name, int x, int y);

// The title music ([TitleMusic]) from its start, looping at [Volume] Bgm.
void PlayTitleMusic();
// Fades the music (or every channel) out in steps of 5 and waits for the
// fade; false when the program quits.
bool FadeMusicOut(CScript& s, bool allChannels);

// The pointer as the wait for the player left it, read before the poll
// handles the messages after that input: a click picks what lay under it.
// -1, -1 while the window is inactive (unless [System] NoActive).
struct Pointer {
    int x = -1, y = -1;
};
Pointer PointerNow();

// One menu frame: redraws and lets 17 ms pass.
void MenuFrame(CScript& s, bool changed);

// A menu command of the main window by its control name ("MnOption");
// installed by the main window at start-up.
extern void (*g_mainMenuCommand)(const char* name);

}  // namespace talex
