/*
 * Reads and writes the game's settings file through tables that tie each INI section and key to a
 * Config field by member pointer, so one table drives both directions. ReadConfig and WriteConfig
 * walk the same sequence: [Display] Window, kKeys, the font, the user names, kKeysAfterUser, the
 * CharaVoice and CharaVolume rows, then kKeysAfterChara. A key missing from the file takes the
 * value of a default-built Config. The font is kept in g_main rather than in Config. The window
 * flag is returned and passed in rather than stored.
 */
#include "app/ConfigFile.h"

#include <algorithm>

#include "app/IniFile.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "sound/CharaVoice.h"

namespace talex {

namespace {

enum class Kind { Int, Bool, String };

// One entry of a table: kind says which of the three member pointers is set, and the other two are
// null.
struct Key {
    const char* section;
    const char* key;
    Kind kind;
    int Config::*intField;
    bool Config::*boolField;
    std::string Config::*stringField;
};

// The tables build every Key through I, B or S, so a kind never comes with the wrong pointer set.
constexpr Key I(const char* s, const char* k, int Config::*f) {
    return {s, k, Kind::Int, f, nullptr, nullptr};
}
constexpr Key B(const char* s, const char* k, bool Config::*f) {
    return {s, k, Kind::Bool, nullptr, f, nullptr};
}
constexpr Key S(const char* s, const char* k, std::string Config::*f) {
    return {s, k, Kind::String, nullptr, nullptr, f};
}

// The keys after [Display] Window and the font, in the order they are written.
const Key kKeys[] = {
    I("Display", "Refresh", &Config::refresh),   I("Display", "Time", &Config::timeDisplay),
    B("Display", "Date", &Config::date),         I("Display", "TimeTop", &Config::timeTop),
    I("Display", "DrawWait", &Config::drawWait),
    B("Display", "IntegerScale", &Config::integerScale),
    S("Help", "HomePage", &Config::homePage),
    B("Speech", "Enable", &Config::speech),
};
const Key kKeysAfterUser[] = {
    I("Message", "Speed", &Config::messageSpeed),
    B("Message", "Readed", &Config::readed),
    I("Message", "ReadedLumi", &Config::readedLumi),
    I("Message", "ReadedLumi2", &Config::readedLumi2),
    I("Message", "MojiType", &Config::mojiType),
    I("Message", "RetPosi", &Config::retPosi),
    B("Skip2", "Cancel", &Config::skip2Cancel),
    B("Skip2", "Unread", &Config::skip2Unread),
    I("Skip2", "Wait", &Config::skip2Wait),
    I("Skip", "Wait", &Config::skipWait),
    B("Skip", "Voice", &Config::skipVoice),
    B("Skip", "Effect", &Config::skipEffect),
    B("Skip", "Cancel", &Config::skipCancel),
    B("Skip", "Unread", &Config::skipUnread),
    B("SkipSelect", "Unread", &Config::skipSelectUnread),
    I("Window", "Red", &Config::windowRed),
    I("Window", "Green", &Config::windowGreen),
    I("Window", "Blue", &Config::windowBlue),
    I("Window", "Alpha", &Config::windowAlpha),
    B("Window", "Guide", &Config::windowGuide),
    I("Window", "Drag", &Config::windowDrag),
    B("Window", "Window", &Config::windowFrame),
    B("Window", "Board", &Config::windowBoard),
    B("Window", "Icon", &Config::windowIcon),
    I("Volume", "Bgm", &Config::volBgm),
    I("Volume", "Se", &Config::volSe),
    I("Volume", "Voice", &Config::volVoice),
    I("Volume", "Pan", &Config::volPan),
    I("Volume", "SeX", &Config::volSeX),
    B("Volume", "BgmOn", &Config::bgmOn),
    B("Volume", "SeOn", &Config::seOn),
    B("Volume", "VoOn", &Config::voOn),
    B("Volume", "SeXOn", &Config::seXOn),
    B("Save", "OverWriteCheck", &Config::overWriteCheck),
    B("Save", "Recall", &Config::recall),
    B("Save", "SamWin", &Config::samWin),
    B("Save", "SamSaveBig", &Config::samSaveBig),
    I("Effect", "Speed", &Config::effectSpeed),
    B("Effect", "ClickCancel", &Config::clickCancel),
    B("Effect", "WaitCancel", &Config::waitCancel),
    B("Voice", "Next", &Config::voiceNext),
    I("Voice", "Rate", &Config::voiceRate),
    B("Voice", "Guide", &Config::voiceGuide),
    I("Voice", "GuideNo", &Config::voiceGuideNo),
    B("Bgm", "AllBgm", &Config::allBgm),
    B("Bgm", "BgmDown", &Config::bgmDown),
    I("Bgm", "BgmDownRate", &Config::bgmDownRate),
    I("Key", "Repeat", &Config::keyRepeat),
    B("Key", "Context", &Config::keyContext),
    I("Log", "Lumi", &Config::logLumi),
    B("Log", "Exit", &Config::logExit),
    B("Log", "Cg", &Config::logCg),
    B("Log", "Bgm", &Config::logBgm),
    B("Log", "Voice", &Config::logVoice),
    I("Log", "Icon", &Config::logIcon),
    I("Log", "Wheel", &Config::logWheel),
    I("Movie", "Play", &Config::moviePlay),
    B("System", "NoActive", &Config::noActive),
    I("Koukando", "Alpha", &Config::koukandoAlpha),
    I("Mouse", "Type", &Config::mouseType),
    S("Mouse", "Name", &Config::mouseName),
};
const Key kKeysAfterChara[] = {
    I("Novel", "NovelRate", &Config::novelRate),
    I("Novel", "NovelSpd", &Config::novelSpd),
    B("Novel", "NovelDisp", &Config::novelDisp),
    B("Novel", "NovelMoji", &Config::novelMoji),
    B("Novel", "NovelPage", &Config::novelPage),
    B("Niji", "Rain1", &Config::rain1),
    B("Niji", "Rain2", &Config::rain2),
    S("Editor", "Path", &Config::editorPath),
    S("Editor", "Scr Path", &Config::editorScrPath),
    S("Editor", "Jump Option", &Config::editorJumpOption),
    S("Midi", "SoundFont", &Config::midiSoundFont),
};

// Defaults come from one function-static, default-built Config. A key absent from the file
// therefore sets the field to that Config's value instead of keeping what c held. The array is
// taken by reference so that N is the table's length.
template <size_t N>
void ReadKeys(const IniFile& ini, const Key (&keys)[N], Config& c) {
    static const Config defaults;
    for (const Key& k : keys) {
        switch (k.kind) {
            case Kind::Int:
                c.*k.intField = ini.ReadInteger(k.section, k.key, defaults.*k.intField);
                break;
            case Kind::Bool:
                c.*k.boolField = ini.ReadBool(k.section, k.key, defaults.*k.boolField);
                break;
            case Kind::String:
                c.*k.stringField = ini.ReadString(k.section, k.key, defaults.*k.stringField);
                break;
        }
    }
}

// Writes every key of the table, including those equal to their defaults.
template <size_t N>
void WriteKeys(IniFile& ini, const Key (&keys)[N], const Config& c) {
    for (const Key& k : keys) {
        switch (k.kind) {
            case Kind::Int:
                ini.WriteInteger(k.section, k.key, c.*k.intField);
                break;
            case Kind::Bool:
                ini.WriteBool(k.section, k.key, c.*k.boolField);
                break;
            case Kind::String:
                ini.WriteString(k.section, k.key, c.*k.stringField);
                break;
        }
    }
}

// Cuts a CP932 text to at most `max` bytes without splitting a character.
std::string CutName(const std::string& s, size_t max) {
    // A lead byte counts as two bytes, and the loop stops before any character that would pass
    // max. With max 11, ten one-byte characters followed by a two-byte one are cut to ten bytes.
    size_t i = 0;
    while (i < s.size()) {
        size_t n = IsLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + n > max) break;
        i += n;
    }
    return s.substr(0, i);
}

// The rows of the character voice table that the settings keep: every row
// of the game's table (content.ini may give it more than the built-in
// eleven), at most twenty.
int CharaRows() {
    // Bounds the row loops of ReadConfig and WriteConfig, so row indexes stay below kMaxCharaRows.
    return static_cast<int>(std::min<size_t>(CharaVoiceTable().size(), kMaxCharaRows));
}

}  // namespace

// Maps values from 1 up onto the steps 0 to -11 by thresholds: for example, 20 gives -3 and 100
// gives 0. Zero and negative values come back unchanged, so a value already converted converts to
// itself.
int ConvertEffectSpeed(int v) {
    if (v >= 65) return 0;
    if (v >= 33) return -1;
    if (v >= 25) return -2;
    if (v >= 17) return -3;
    if (v >= 13) return -4;
    if (v >= 9) return -5;
    if (v >= 7) return -6;
    if (v >= 5) return -7;
    if (v == 4) return -8;
    if (v == 3) return -9;
    if (v == 2) return -10;
    if (v == 1) return -11;
    return v;
}

bool ReadConfig(const std::string& path, Config& c) {
    IniFile ini;
    ini.Load(path);
    // Read before the tables and returned to the caller, not stored in c.
    bool windowed = ini.ReadBool("Display", "Window", true);
    ReadKeys(ini, kKeys, c);
    g_main.fontName = ini.ReadString("Font", "Name", Sj("ＭＳ ゴシック"));
    g_main.fontStyle = ini.ReadInteger("Font", "Style", 0);
    // Both names are cut to at most eleven bytes of CP932 text before they reach c.
    c.userName = CutName(ini.ReadString("User", "Name", Sj("名無")), 11);
    c.userFamily = CutName(ini.ReadString("User", "Family", ""), 11);
    ReadKeys(ini, kKeysAfterUser, c);
    // Rows are keyed "0", "1" and so on; a missing row has its voice on and its volume at 127.
    for (int i = 0; i < CharaRows(); ++i) {
        std::string row = std::to_string(i);
        c.charaVoice[i] = ini.ReadBool("CharaVoice", row, true);
        c.charaVolume[i] = ini.ReadInteger("CharaVolume", row, 127);
    }
    ReadKeys(ini, kKeysAfterChara, c);
    // Converted after reading, and WriteConfig writes the converted value. Since converted values
    // are zero or negative, they read back unchanged.
    c.effectSpeed = ConvertEffectSpeed(c.effectSpeed);
    // refreshIndex is the position of refresh in refreshList, or 0 when it is absent: a list of 60
    // and 75 with refresh 75 gives 1.
    c.refreshIndex = 0;
    for (size_t i = 0; i < c.refreshList.size(); ++i)
        if (c.refreshList[i] == c.refresh) {
            c.refreshIndex = static_cast<int>(i);
            break;
        }
    return windowed;
}

void WriteConfig(const std::string& path, const Config& c, bool windowed) {
    IniFile ini;
    // Starts from the file's current contents, then sets each known key in the same sequence that
    // ReadConfig reads them.
    ini.Load(path);
    ini.WriteBool("Display", "Window", windowed);
    WriteKeys(ini, kKeys, c);
    ini.WriteString("Font", "Name", g_main.fontName);
    ini.WriteInteger("Font", "Style", g_main.fontStyle);
    ini.WriteString("User", "Name", c.userName);
    ini.WriteString("User", "Family", c.userFamily);
    WriteKeys(ini, kKeysAfterUser, c);
    // Two loops, so all CharaVoice rows are set before any CharaVolume row.
    for (int i = 0; i < CharaRows(); ++i)
        ini.WriteBool("CharaVoice", std::to_string(i), c.charaVoice[i]);
    for (int i = 0; i < CharaRows(); ++i)
        ini.WriteInteger("CharaVolume", std::to_string(i), c.charaVolume[i]);
    WriteKeys(ini, kKeysAfterChara, c);
    ini.Save(path);  // write failures are not reported
}

}  // namespace talex
