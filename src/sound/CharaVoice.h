// The character voice table: per row a display name, a three-letter voice
// prefix, and (from the settings) whether the voice is on and its volume.
// The rows belong to the game: built in, or [CharaVoice] of content.ini.
#pragma once

#include <string>
#include <vector>

namespace talex {

struct CharaVoiceRow {
    std::string name;    // CP932
    std::string prefix;  // three letters
    // The options dialog's test voice: the prefix and "0001".
    std::string TestVoice() const { return prefix + "0001"; }
};

// The game's rows: content.ini's [CharaVoice] section when the game folder
// (the current folder) has one, else the built-in rows. Read once.
const std::vector<CharaVoiceRow>& CharaVoiceTable();
// Reads the rows of a content.ini text; false when it has no such section.
bool ParseCharaVoiceSection(const std::string& text, std::vector<CharaVoiceRow>& rows);
// Forgets the rows read, so that the next call reads them again (tests).
void ResetCharaVoiceTable();

// The volume 0-255 a voice plays at by the table and the settings, or -1
// when its row's voices are switched off.
int CharaVoiceVolume(const std::string& voiceName);

}  // namespace talex
