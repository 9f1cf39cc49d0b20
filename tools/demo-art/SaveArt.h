#pragma once

#include <string>

// The save and load screen, the backlog window and buttons, the icons of
// the log, load, save and last-choice commands, and a voiced line.
bool DrawSaveArt(const std::string& outDir);
