// The player's settings, read by every subsystem. The .ini file that keeps
// them is read and written by the engine's main window (app/ConfigFile.h).
#pragma once

#include <string>
#include <vector>

namespace talex {

constexpr int kMaxCharaRows = 20;
// Rows of this game's character voice table (ten characters and the row
// for all other voices).
constexpr int kCharaRows = 11;

struct Config {
    // [Display]
    int refresh = 60;
    // Full screen: the picture scaled by a whole factor (sharp pixels) rather
    // than to fit with its aspect kept.
    bool integerScale = false;
    // [Help] The home page opened from the help menu; the item is hidden
    // while it is empty.
    std::string homePage;
    // [Speech] Enable: messages and choices said aloud (platform/Speech.h).
    bool speech = false;
    int timeDisplay = 0;
    bool date = false;
    int timeTop = 0;
    int drawWait = 0;
    // [User] (CP932; at most 11 bytes each)
    std::string userName;
    std::string userFamily;
    // [Message]
    int messageSpeed = 0;
    bool readed = true;
    int readedLumi = 128;
    int readedLumi2 = 128;
    int mojiType = 0;
    int retPosi = 0;
    // [Skip2] skip mode
    bool skip2Cancel = true;
    bool skip2Unread = true;
    int skip2Wait = 5;
    // [Skip] auto-play
    int skipWait = 5;
    bool skipVoice = false;
    bool skipEffect = false;
    bool skipCancel = true;
    bool skipUnread = true;
    // [SkipSelect]
    bool skipSelectUnread = true;
    // [Window]
    int windowRed = 0, windowGreen = 0, windowBlue = 0;
    int windowAlpha = 128;
    bool windowGuide = true;
    int windowDrag = 1;
    bool windowFrame = true;
    bool windowBoard = true;
    bool windowIcon = true;
    // [Volume]
    int volBgm = 100, volSe = 100, volVoice = 100;
    int volPan = 10;
    int volSeX = 100;
    bool bgmOn = true, seOn = true, voOn = true, seXOn = true;
    // [Save]
    bool overWriteCheck = true;
    bool recall = false;
    bool samWin = true;
    bool samSaveBig = true;
    // [Effect]
    int effectSpeed = -4;
    bool clickCancel = false;
    bool waitCancel = false;
    // [Voice]
    bool voiceNext = false;
    int voiceRate = 0;
    bool voiceGuide = true;
    int voiceGuideNo = 0;
    // [Bgm]
    bool allBgm = false;
    bool bgmDown = true;
    int bgmDownRate = 2;
    // [Key]
    int keyRepeat = 2;
    bool keyContext = true;
    // [Log]
    int logLumi = 160;
    bool logExit = true;
    bool logCg = true;
    bool logBgm = true;
    bool logVoice = true;
    int logIcon = 0;
    int logWheel = 1;
    // [Movie]
    int moviePlay = 1;
    // [Midi] The SoundFont for MIDI music (CP932 path, relative to the game
    // folder unless absolute); empty: the system's General MIDI SoundFont.
    std::string midiSoundFont;
    // [System]
    bool noActive = false;
    // [Koukando]
    int koukandoAlpha = 128;
    // [Mouse]
    int mouseType = 0;
    std::string mouseName;
    // [CharaVoice], [CharaVolume]
    bool charaVoice[kMaxCharaRows];
    int charaVolume[kMaxCharaRows];
    // [Novel]
    int novelRate = 128;
    int novelSpd = 3;
    bool novelDisp = true;
    bool novelMoji = true;
    bool novelPage = false;
    // [Niji]
    bool rain1 = true;
    bool rain2 = false;
    // [Editor] (the debug window's editor fields)
    std::string editorPath;
    std::string editorScrPath;
    std::string editorJumpOption;

    // The full-screen refresh rates offered and the one selected.
    std::vector<int> refreshList{60};
    int refreshIndex = 0;

    Config();
};

extern Config g_config;

}  // namespace talex
