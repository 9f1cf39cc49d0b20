// MIDI through FluidSynth. The synthesizer renders inside the mixer, under
// the device's lock, and its player keeps time by the samples rendered
// ("player.timing-source" = "sample"): a file sounds the same at the same
// moment of a headless run every time, and the notes follow the mixer's
// clock whatever the device's thread does.
#include "sound/Midi.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "files/GameFile.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "sound/SoundError.h"

namespace talex {

namespace {

// Larger files are not MIDI music a game ships (the largest are some 100 KB).
constexpr size_t kMaxMidiBytes = size_t(16) << 20;
// The synthesizer's own gain: full-scale notes, so that the music volume
// alone sets the level, as for a WAVE file on channel 0.
constexpr double kSynthGain = 1.0;
constexpr int kRenderChunk = 1024;

std::vector<std::string> g_searchList;

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Quiet(int, const char*, void*) {}

// FluidSynth writes its warnings to stderr, where a headless run keeps its
// own reports; the engine reports what matters itself.
void SilenceFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, Quiet, nullptr);
    });
}

// One synthesizer with a SoundFont loaded and, while a file plays, its player.
class Synth {
public:
    ~Synth() {
        if (player_) delete_fluid_player(player_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool Create(const std::string& soundFont, std::string* error) {
        SilenceFluidLog();
        settings_ = new_fluid_settings();
        if (!settings_) return Fail(error, "FluidSynth settings could not be made");
        fluid_settings_setnum(settings_, "synth.sample-rate", kOutputRate);
        fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return Fail(error, "FluidSynth could not be started");
        if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED)
            return Fail(error, "the SoundFont " + soundFont + " could not be loaded");
        return true;
    }

    // A new file in place of the one playing (if any).
    bool Play(const std::vector<uint8_t>& bytes, std::string* error) {
        StopPlayer();
        fluid_synth_system_reset(synth_);
        player_ = new_fluid_player(synth_);
        if (!player_) return Fail(error, "FluidSynth's player could not be made");
        if (fluid_player_add_mem(player_, bytes.data(), bytes.size()) != FLUID_OK) {
            StopPlayer();
            return Fail(error, "the MIDI file could not be read");
        }
        if (fluid_player_play(player_) != FLUID_OK) {
            StopPlayer();
            return Fail(error, "the MIDI file could not be started");
        }
        return true;
    }

    void StopPlayer() {
        if (!player_) return;
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
        fluid_synth_all_sounds_off(synth_, -1);
    }

    // The player reached the end and every note has died away.
    bool Finished() {
        return !player_ || (fluid_player_get_status(player_) == FLUID_PLAYER_DONE &&
                            fluid_synth_get_active_voice_count(synth_) == 0);
    }

    // Renders `frames` frames into the two float channels.
    void Render(float* left, float* right, int frames) {
        fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
    }

private:
    static bool Fail(std::string* error, const std::string& why) {
        if (error) *error = why;
        return false;
    }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
};

// The mixer's MIDI source.
class MidiSource : public MixSource {
public:
    explicit MidiSource(std::unique_ptr<Synth> synth) : synth_(std::move(synth)) {}
    Synth& synth() { return *synth_; }

    // Lock held.
    void MixInto(int32_t* accum, int frames) override {
        if (!playing_) return;
        for (int done = 0; done < frames;) {
            int n = std::min(kRenderChunk, frames - done);
            synth_->Render(left_, right_, n);
            for (int i = 0; i < n; ++i) {
                accum[2 * (done + i)] += static_cast<int32_t>(std::lrint(left_[i] * 32767.0f * gain_));
                accum[2 * (done + i) + 1] += static_cast<int32_t>(std::lrint(right_[i] * 32767.0f * gain_));
            }
            done += n;
        }
        if (synth_->Finished()) playing_ = false;
    }

    // Lock held.
    void SetGain(float g) { gain_ = g; }
    bool Playing() const { return playing_; }
    void SetPlaying(bool on) { playing_ = on; }

private:
    std::unique_ptr<Synth> synth_;
    float gain_ = 0.0f;
    bool playing_ = false;
    float left_[kRenderChunk];
    float right_[kRenderChunk];
};

std::unique_ptr<MidiSource> g_midi;

float MusicGain() {
    return g_config.bgmOn ? MillibelsToGain(VolumeToMillibels(g_config.volBgm)) : 0.0f;
}

std::string FsPath(const std::string& setting) {
    if (!setting.empty() && setting[0] == '/') return Cp932ToUtf8(setting);
    return ResolveGamePath(setting);
}

}  // namespace

std::vector<std::string> DefaultSoundFonts() {
    if (!g_searchList.empty()) return g_searchList;
    return {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",
    };
}

void SetSoundFontSearchList(const std::vector<std::string>& paths) { g_searchList = paths; }

std::string FindSoundFont(const std::string& setting, std::string* tried) {
    if (!setting.empty()) {
        // The player chose this one: no other sound stands in for it.
        std::string path = FsPath(setting);
        if (tried) *tried = path.empty() ? Cp932ToUtf8(setting) : path;
        return IsRegularFile(path) ? path : std::string();
    }
    std::string list;
    for (const std::string& p : DefaultSoundFonts()) {
        if (IsRegularFile(p)) return p;
        list += (list.empty() ? "" : ", ") + p;
    }
    if (tried) *tried = list;
    return {};
}

bool LooksLikeMidi(const std::vector<uint8_t>& b) {
    return b.size() >= 14 && b.size() <= kMaxMidiBytes && std::memcmp(b.data(), "MThd", 4) == 0 &&
           b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] >= 6;
}

MidiStatus StartMidi(const std::vector<uint8_t>& bytes, std::string* error) {
    if (!LooksLikeMidi(bytes)) {
        if (error) *error = "not a Standard MIDI File";
        return MidiStatus::kNotMidi;
    }
    if (!g_ds) return MidiStatus::kSynthFailed;
    if (!g_midi) {
        std::string tried;
        std::string soundFont = FindSoundFont(g_config.midiSoundFont, &tried);
        if (soundFont.empty()) {
            if (error) *error = tried;
            return MidiStatus::kNoSoundFont;
        }
        auto synth = std::make_unique<Synth>();
        if (!synth->Create(soundFont, error)) return MidiStatus::kSynthFailed;
        g_midi = std::make_unique<MidiSource>(std::move(synth));
        g_ds->Attach(g_midi.get());
    }
    std::lock_guard<std::mutex> g(g_ds->Lock());
    g_midi->SetGain(MusicGain());
    bool ok = g_midi->synth().Play(bytes, error);
    g_midi->SetPlaying(ok);
    return ok ? MidiStatus::kOk : MidiStatus::kSynthFailed;
}

void StopMidi() {
    if (!g_midi) return;
    if (g_ds) g_ds->Detach(g_midi.get());
    g_midi.reset();
}

void ServiceMidi() {
    if (!g_midi || !g_ds) return;
    std::lock_guard<std::mutex> g(g_ds->Lock());
    g_midi->SetGain(MusicGain());
}

bool MidiPlaying() {
    if (!g_midi || !g_ds) return false;
    g_ds->KeepTime();
    std::lock_guard<std::mutex> g(g_ds->Lock());
    return g_midi->Playing();
}

bool RenderMidiFile(const std::vector<uint8_t>& bytes, const std::string& soundFont,
                    double maxSeconds, std::vector<int16_t>& out, std::string* error) {
    out.clear();
    if (!LooksLikeMidi(bytes)) {
        if (error) *error = "not a Standard MIDI File";
        return false;
    }
    Synth synth;
    if (!synth.Create(soundFont, error) || !synth.Play(bytes, error)) return false;
    float left[kRenderChunk], right[kRenderChunk];
    const uint64_t limit = static_cast<uint64_t>(std::max(0.0, maxSeconds) * kOutputRate);
    uint64_t frames = 0;
    while (!synth.Finished() && frames < limit) {
        int n = static_cast<int>(std::min<uint64_t>(kRenderChunk, limit - frames));
        synth.Render(left, right, n);
        for (int i = 0; i < n; ++i) {
            out.push_back(static_cast<int16_t>(std::clamp(std::lrint(left[i] * 32767.0f), -32768L, 32767L)));
            out.push_back(static_cast<int16_t>(std::clamp(std::lrint(right[i] * 32767.0f), -32768L, 32767L)));
        }
        frames += n;
    }
    return true;
}

}  // namespace talex
