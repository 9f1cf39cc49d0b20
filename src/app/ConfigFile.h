// The .ini file behind the player's settings: read at start-up and written on
// a confirmed close and by the options dialog.
#pragma once

#include <string>

#include "platform/Config.h"

namespace talex {

// Reads every key (a missing file, section or key gives the default) and
// answers [Display] Window. Font and windowed flag are returned to their
// owners by the caller: the font goes to the main window's state.
bool ReadConfig(const std::string& path, Config& config);
// Writes every key in the table's order; `windowed` comes from the screen object.
void WriteConfig(const std::string& path, const Config& config, bool windowed);

// [Effect] Speed as stored by older versions (a positive frame count) to the
// slider's scale (0 fastest, more negative slower).
int ConvertEffectSpeed(int v);

}  // namespace talex
