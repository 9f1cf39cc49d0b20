// The `midi` command: a loose file of the game folder handed to the MIDI
// player, and the reports when it cannot play, apart from the synthesizer,
// which a build may leave out.
#include "files/GameFile.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "sound/Midi.h"
#include "sound/SoundError.h"

namespace talex {

namespace {

// Reporting sites of the `midi` command: opening the file, starting it.
constexpr int kSiteOpen = 8809;
constexpr int kSitePlay = 8817;

bool g_noSoundFontReported = false;

}  // namespace

// The `midi` command: the name with ".mid" appended (always: "bgm01.mid"
// looks for "bgm01.mid.mid"), a loose file of the game folder.
bool CScript::CmdMidi(const CommandRow&) {
    SkipWord();
    std::string name = TakeToken();
    if (fastForward_) return true;
    std::string path = name + ".mid";
    if (!ResourceExists(path, false)) return true;
    std::vector<uint8_t> bytes;
    if (LoadGameFile(path, nullptr, bytes) != GameFileStatus::kOk || !LooksLikeMidi(bytes)) {
        ReportMciError(kSiteOpen, "not a Standard MIDI File");
        return true;
    }
    std::string error;
    switch (StartMidi(bytes, &error)) {
        case MidiStatus::kOk:
            break;
        case MidiStatus::kNoSoundFont:
            // Once a run: the game goes on without its MIDI music.
            if (!g_noSoundFontReported) {
                g_noSoundFontReported = true;
                host().MessageBox(
                    Sj("MIDI の音色ファイル (SoundFont) が見つからないため、MIDI は鳴りません。\n"
                       "探した場所: ") + Utf8ToCp932(error) +
                        Sj("\ntimgm6mb-soundfont を入れるか、設定 [Midi] SoundFont で .sf2 ファイルを指定してください。"),
                    "MIDI", MsgButtons::Ok, MsgIcon::Warning, MsgResult::Ok);
            }
            break;
        case MidiStatus::kNotMidi:
            ReportMciError(kSiteOpen, error);
            break;
        case MidiStatus::kSynthFailed:
            ReportMciError(kSitePlay, Utf8ToCp932(error));
            break;
    }
    return true;
}

}  // namespace talex
