// The scene player: a recollection or character scene (or the recall scene
// of a load) runs in a second script engine of its own, on a record of its
// own, so that nothing it does reaches the game the player is in.
#pragma once

#include <string>

#include "record/SaveData.h"

namespace talex {

class CScript;

// The record a scene plays on: the live one with the play-through flags
// F0-F1023, the backlog and every sound and layer name cleared, the script
// name set, `ret` waiting for a click and choices centred; K = 1 tells the
// script it runs as a replay and L = `value` which one.
void BuildSceneRecord(const tagSAVE_DATA& live, const std::string& script, int value,
                      tagSAVE_DATA& out);

// Plays "scr\<script>.scr" until it ends, the title is asked for, the window
// closes or (from a gallery) the player picks "メニューに戻る". The live
// record comes back as it was, apart from F1023, which a scene played from
// a gallery may leave for the extras menu. `main` is the engine of the game; saving stays refused
// until its next script load.
void PlayScene(CScript& main, const std::string& script, int value, bool fromGallery);

// The recall scene "recall" of a load with [Save] Recall on (L = 0).
void PlayRecallScene(CScript& main);

// True while a scene plays.
bool ScenePlaying();

}  // namespace talex
