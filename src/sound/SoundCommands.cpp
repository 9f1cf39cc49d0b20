// The sound commands: music on channel 0, effects on 2, 5 and 6, the waits
// on a channel, the voice commands, the voice of a message on channel 4,
// and the lowering of music and effect loops while a voice plays.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/Backlog.h"
#include "record/List.h"
#include "sound/CharaVoice.h"
#include "sound/DS.h"
#include "sound/Midi.h"
#include "sound/SoundService.h"

namespace talex {

namespace {

// Channel numbers in g_dsb: music 0, single effects 2, voice 4, effect loops 5 and extra effects
// 6.
constexpr int kMusic = 0;
constexpr int kEffect = 2;
constexpr int kVoice = 4;
constexpr int kEffectLoop = 5;
constexpr int kExtraEffect = 6;
// Start offsets are turned into bytes at this rate, for example 2 seconds give 352800 bytes.
constexpr int64_t kBytesPerSecond = 176400;  // 44100 Hz, 2 channels, 16 bits

// These make the line-limit errors of vo and voice selection appear at most once per run each.
bool g_voiceLimitReported = false;
bool g_voiceSelLimitReported = false;

std::string WavPath(const std::string& name) { return "wav\\" + name + ".wav"; }

// Parses in the "C" locale, created once, so that "1.5" reads as one and a half whatever the
// process locale's decimal mark is; if newlocale fails, plain strtod is used.
double ParseSecondsC(const std::string& text) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
}

// Out-of-range channel numbers give null, and every caller treats null as nothing to do.
CDSB* Channel(int n) { return n >= 0 && n < CDS::kBuffers ? g_dsb[n] : nullptr; }

}  // namespace

// Runs each pump: the mixer's clock is kept first, then music is serviced with true and the other
// channels with false. The lowering comes after the buffers, so it sees this frame's playing
// state.
void ServiceSound() {
    if (g_ds) g_ds->KeepTime();
    if (CDSB* b = Channel(kMusic)) b->Service(true);
    for (int n : {kEffect, kVoice, kEffectLoop, kExtraEffect})
        if (CDSB* b = Channel(n)) b->Service(false);
    LowerWhileVoicePlays();
    ServiceMidi();
}

// Any channel in a fade (FadeStep not 0) is skipped, so the lowering never cuts a fade short. The
// levels are set again on every call. For example, with bgmDownRate 3 and volBgm 200, the music
// drops to 200 - 78 = 122 while a voice plays, and returns to 200 afterwards.
void LowerWhileVoicePlays() {
    CDSB* voice = Channel(kVoice);
    CDSB* music = Channel(kMusic);
    CDSB* loop = Channel(kEffectLoop);
    CDSB* extra = Channel(kExtraEffect);
    if (!voice || !music || !loop || !extra) return;
    const Config& c = g_config;
    if (voice->IsPlaying()) {
        // Extra effects are silenced outright while a voice plays, not just lowered.
        if (c.seXOn && extra->FadeStep() == 0) extra->SetVolume(0, true);
        if (c.bgmDown) {
            int d = c.bgmDownRate * 26;
            if (c.bgmOn && music->FadeStep() == 0) music->SetVolume(c.volBgm - d, true);
            if (c.seOn && loop->FadeStep() == 0) loop->SetVolume(c.volSe - d, true);
        }
    } else {
        if (c.seXOn && extra->FadeStep() == 0) extra->SetVolume(c.volSeX, true);
        if (c.bgmOn && music->FadeStep() == 0) music->SetVolume(c.volBgm, true);
        if (c.seOn && loop->FadeStep() == 0) loop->SetVolume(c.volSe, true);
    }
}

void FadeOutVoice() {
    CDSB* voice = Channel(kVoice);
    if (!voice || voice->FadeStep() != 0 || !voice->IsPlaying()) return;
    // The fade starts from [Volume] Voice, but never above the level the
    // voice plays at: a character's voice played softer than the setting
    // would otherwise jump louder before it fades.
    int from = std::min(std::clamp(g_config.volVoice, 0, 255), voice->AppliedVolume());
    voice->StartFade(from, -20);
}

// Start offsets: an integer expression of seconds, or seconds with ".".
int64_t CScript::SoundStartBytes(const std::string& start) {
    // Without a dot the text is a script expression of whole seconds, for example "3" gives 529200
    // bytes. With a dot, "1.5" gives 264600; fractional bytes are truncated toward zero.
    if (start.find('.') == std::string::npos)
        return static_cast<int64_t>(Evaluate(start)) * kBytesPerSecond;
    return static_cast<int64_t>(ParseSecondsC(start) * kBytesPerSecond);
}

// An empty name stops the music and clears the recorded name: FADE_OUT fades from the music volume
// by 2 per step, and any other mode releases the buffer at once.
bool CScript::StartMusic(const std::string& name, const std::string& mode,
                         const std::string& start) {
    if (name.empty()) {
        record_->bgmName[0] = 0;
        CDSB* music = Channel(kMusic);
        if (!music) return true;
        if (mode == "FADE_OUT")
            music->StartFade(g_config.volBgm, -2);
        else
            music->Release();
        return true;
    }
    // The name is recorded only for LOOP, and before the file is checked, so a looping track that
    // is missing stays recorded for restarts.
    if (mode == "LOOP")
        SetFieldText(record_->bgmName, sizeof record_->bgmName, name);
    else
        record_->bgmName[0] = 0;
    std::string path = WavPath(name);
    if (!ResourceExists(path, false)) return true;
    bool loop;
    if (mode == "LOOP")
        loop = true;
    else if (mode == "LOOP_NONE")
        loop = false;
    else
        return ReportParameterError(mode);
    int64_t offset = SoundStartBytes(start);
    CDSB* music = Channel(kMusic);
    if (!music || !music->LoadStream(path)) return true;
    // The offset is in bytes at 176400 per second, and SetPosition receives it as that count.
    if (offset > 0) music->SetPosition(static_cast<uint64_t>(offset));
    music->SetVolume(g_config.volBgm, true);
    // The stream is loaded and its volume set even when music is switched off; it is simply not
    // played.
    if (g_config.bgmOn) music->Play(loop);
    return true;
}

bool CScript::CmdBgm(const CommandRow& row) {
    SkipWord();
    std::string name, mode = row.fixed, start = "0";
    const char* args = row.args;
    // The optional arguments come in a fixed order, name, mode and start, and each letter of
    // row.args says the next token is present. The mode defaults to row.fixed.
    if (*args == 'n') name = TakeToken(), ++args;
    if (*args == 'w') mode = TakeToken(), ++args;
    if (*args == 'v') start = TakeToken(), ++args;
    if (!name.empty()) RecordUnlock(name);
    // While fast-forwarding, only the record changes, whatever the mode, and an empty name clears
    // it; nothing is played or stopped.
    if (fastForward_) {
        SetFieldText(record_->bgmName, sizeof record_->bgmName, name);
        return true;
    }
    return StartMusic(name, mode, start);
}

// An empty name stops the channel. Channel 2 is released unless the mode is FADE_OUT, while
// channels 5 and 6 always fade by 5 per step, starting from the extra-effect volume on 6 and the
// effect volume otherwise.
bool CScript::StartEffect(int channel, const std::string& name, const std::string& mode) {
    CDSB* b = Channel(channel);
    if (name.empty()) {
        if (!b) return true;
        if (channel == kEffect && mode != "FADE_OUT")
            b->Release();
        else
            b->StartFade(channel == kExtraEffect ? g_config.volSeX : g_config.volSe, -5);
        return true;
    }
    std::string path = WavPath(name);
    if (!ResourceExists(path, false)) return true;
    bool loop;
    if (mode == "LOOP")
        loop = true;
    else if (mode == "LOOP_NONE")
        loop = false;
    else
        return ReportParameterError(mode);
    // When the channel's setting is off, the effect still loads and plays, at volume 0.
    int volume = channel == kExtraEffect ? (g_config.seXOn ? g_config.volSeX : 0)
                                         : (g_config.seOn ? g_config.volSe : 0);
    if (!b || !b->LoadStatic(path, 0)) return true;
    b->SetVolume(volume, true);
    b->Play(loop);
    return true;
}

bool CScript::CmdSe(const CommandRow& row) {
    SkipWord();
    std::string name, mode = row.fixed;
    const char* args = row.args;
    if (*args == 'n') name = TakeToken(), ++args;
    if (*args == 'w') mode = TakeToken(), ++args;
    ExpandDefine(name);
    // The record's name and loop flag for channels 2, 5 and 6 are written before the fast-forward
    // check. RestartRecordedSounds and SwitchRecordedSound can then bring back what the script
    // asked for even while it was skipped.
    int channel = row.p1;
    auto record = [&](char* field, size_t size, int32_t& loopField) {
        SetFieldText(field, size, name);
        loopField = !name.empty() && mode == "LOOP";
    };
    if (channel == kEffect) record(record_->se2Name, sizeof record_->se2Name, record_->se2Loop);
    if (channel == kEffectLoop) record(record_->se5Name, sizeof record_->se5Name, record_->se5Loop);
    if (channel == kExtraEffect) record(record_->se6Name, sizeof record_->se6Name, record_->se6Loop);
    // An empty name is not skipped in fast-forward, so stopping an effect still takes effect.
    if (!name.empty() && fastForward_) return true;
    if (!StartEffect(channel, name, mode)) return false;
    if (row.p2 && !name.empty()) return WaitOnChannel(kEffect, false);
    return true;
}

// The wait ends when Poll returns true, the channel stops playing, or Ctrl is held. A clickable
// wait ends on a click and sets variable C to 1. In skip mode the wait ends at once. Otherwise a
// click also turns auto and skip off, and ends the wait only when clickCancel is set.
bool CScript::WaitOnChannel(int channel, bool clickable) {
    if (fastForward_) return true;
    CDSB* b = Channel(channel);
    if (!b) return true;
    while (!Poll(true) && b->IsPlaying() && !(g_inputHeld & kInputCtrl)) {
        bool decide = g_inputPressed & kInputDecide;
        if (clickable && decide) {
            g_inputPressed = 0;
            Var('C') = 1;
            break;
        }
        if (skipMode_) break;
        if (decide) {
            g_inputPressed = 0;
            Var('C') = 1;
            SetAutoMode(false);
            SetSkipMode(false);
            if (g_config.clickCancel) break;
        }
    }
    return true;
}

bool CScript::CmdSoundWait(const CommandRow& row) {
    SkipWord();
    return WaitOnChannel(row.p1, row.p2 != 0);
}

// Returns 0 outside the top-level script and in read mode. When the read list has no id for this
// position, the limit error is shown once per flag and 0 is returned.
int CScript::VoiceOrdinal(int position, bool& reported) {
    if (!topLevel_) return 0;
    // In read mode (a scene replayed from the extras) no line is tracked.
    if (record_->flags[kFlagReadMode]) return 0;
    int id = g_readList.FindId(path_, position);
    if (id < 0) {
        if (!reported)
            ReportError(Sj("vo が１スクリプト中の制限 4096 を越えました\nファイルを分割して下さい"), "");
        reported = true;
        return 0;
    }
    return id;
}

bool CScript::CmdVoice(const CommandRow& row) {
    // The position before the keyword is what identifies the line in the read list.
    int at = pos_;
    SkipWord();
    // "vo2" neither records a line id or voice name nor takes a backlog snapshot; the name is
    // still checked for length.
    bool record = std::strcmp(row.keyword, "vo2") != 0;
    if (record) record_->lineId = VoiceOrdinal(at, g_voiceLimitReported);
    std::string name = TakeToken(kLineSize);
    // A name of 64 characters or more clears voiceName even for vo2.
    if (name.size() >= 64) {
        ReportError(Sj("音声ファイル名の長さは６３文字までです。"), name);
        record_->voiceName[0] = 0;
    } else if (record) {
        SetFieldText(record_->voiceName, sizeof record_->voiceName, name);
    }
    // Read tracking (auto-play and skip stopping at unread voices) joins here
    // when it exists. The backlog keeps the state at the start of the message.
    if (record) BacklogSnapshot(*this);
    return true;
}

bool CScript::CmdVoiceSel(const CommandRow&) {
    int at = pos_;
    SkipWord();
    // The count token is only checked for length, and any voice name from an earlier command is
    // cleared.
    record_->lineId = VoiceOrdinal(at, g_voiceSelLimitReported);
    std::string count = TakeToken(kLineSize);
    if (count.size() >= 64) ReportError(Sj("パラメータが長すぎます。"), count);
    record_->voiceName[0] = 0;
    return true;
}

bool CScript::PlayVoice(bool fromBacklog, const tagBACKLOG_ENTRY* entry, bool forced) {
    // At most 64 bytes are read, so a name field without a terminator still gives a bounded
    // string.
    std::string name = fromBacklog && entry
                           ? std::string(entry->voiceName, strnlen(entry->voiceName, 64))
                           : std::string(record_->voiceName, strnlen(record_->voiceName, 64));
    if (g_debugMode && !fromBacklog && !name.empty()) ResourceExists(WavPath(name), false);
    const Config& c = g_config;
    // Holding Ctrl, skip mode, auto mode with skipVoice, a zero voice volume or voices switched
    // off all decline. A backlog replay also declines when logVoice is off, unless forced.
    if ((g_inputHeld & kInputCtrl) || skipMode_ || (autoMode_ && c.skipVoice) ||
        c.volVoice == 0 || !c.voOn || (fromBacklog && !c.logVoice && !forced))
        return false;
    if (name.empty()) return false;
    int volume = CharaVoiceVolume(name);
    // A negative value from CharaVoiceVolume declines playback.
    if (volume < 0) return false;
    std::string path = WavPath(name);
    if (!ResourceExists(path, true)) return false;
    CDSB* voice = Channel(kVoice);
    // Backlog replays load at rate 0; only a message's own voice uses the configured voiceRate.
    if (!voice || !voice->LoadStatic(path, fromBacklog ? 0 : c.voiceRate)) return false;
    // The character's level scales the voice setting, for example 255 at volVoice 200 gives 200,
    // and 127 gives 100.
    voice->SetVolume((volume + 1) * c.volVoice / 256, true);
    voice->SetPan(0);
    voice->Play(false);
    return true;
}

// Music comes back as a loop from the start. Each effect channel comes back with its recorded loop
// flag, through the same paths as the commands.
void CScript::RestartRecordedSounds() {
    std::string bgm(record_->bgmName, strnlen(record_->bgmName, 64));
    if (!bgm.empty()) StartMusic(bgm, "LOOP", "0");
    struct { int channel; const char* name; int32_t loop; } rows[] = {
        {kEffect, record_->se2Name, record_->se2Loop},
        {kEffectLoop, record_->se5Name, record_->se5Loop},
        {kExtraEffect, record_->se6Name, record_->se6Loop},
    };
    for (auto& r : rows) {
        std::string name(r.name, strnlen(r.name, 64));
        if (!name.empty()) StartEffect(r.channel, name, r.loop ? "LOOP" : "LOOP_NONE");
    }
}

void CScript::SwitchRecordedSound(int channel, bool on) {
    CDSB* b = Channel(channel);
    if (!b || !record_) return;
    if (!on) {
        b->Release();
        return;
    }
    if (b->IsPlaying()) {
        // A playing effect only has its level reset to the setting; playing music is left alone.
        if (channel != kMusic)
            b->SetVolume(channel == kExtraEffect ? g_config.volSeX : g_config.volSe, true);
        return;
    }
    // Only a loop is brought back: a single effect recorded long ago has
    // had its moment.
    if (channel == kMusic) {
        std::string bgm(record_->bgmName, strnlen(record_->bgmName, 64));
        if (!bgm.empty()) StartMusic(bgm, "LOOP", "0");
        return;
    }
    // Any channel other than 0, 2 or 5 reads the channel-6 fields.
    const char* name = channel == kEffect       ? record_->se2Name
                       : channel == kEffectLoop ? record_->se5Name
                                                : record_->se6Name;
    int32_t loop = channel == kEffect       ? record_->se2Loop
                   : channel == kEffectLoop ? record_->se5Loop
                                            : record_->se6Loop;
    std::string n(name, strnlen(name, 64));
    if (!n.empty() && loop) StartEffect(channel, n, "LOOP");
}

void CScript::StopSoundBuffers() { StopAllSound(); }

// The voice channel is used at the plain voice volume, with no character scaling and at rate 0.
void PlayDroppedSound(const std::string& path) {
    CDSB* voice = Channel(kVoice);
    if (!voice || !voice->LoadStatic(path, 0)) return;
    voice->SetVolume(g_config.volVoice, true);
    voice->Play(false);
}

}  // namespace talex
