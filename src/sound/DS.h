// The sound device and its seven buffers: `CDS` mixes the playing buffers
// into one 44100 Hz stereo 16-bit stream that the audio output pulls;
// each `CDSB` holds one sound at its own rate and channel count, with a
// volume, a pan, a loop flag and a play position. Music is decoded as it
// plays (a bounded queue of decoded frames topped up by Service); effects
// and voices are decoded whole when they load.
//
// Everything runs on the GUI thread except Render, which the device's
// thread calls; the state it reads is guarded by the device's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"

struct _SDL_AudioStream;

namespace talex {

class CDSB;
class CPcmStream;

// A sound the mixer adds beside the seven buffers: the MIDI synthesizer, a
// movie's sound. MixInto runs with the device's lock held.
class MixSource {
public:
    virtual ~MixSource() = default;
    // Adds the source's next `frames` stereo frames (44100 Hz) into `accum`.
    virtual void MixInto(int32_t* accum, int frames) = 0;
};

// Level 0-255 to hundredths of a decibel: v*15 - 3825, silence (-10000) at
// or below -3800, so levels 0 and 1 are silent and 255 is 0 dB.
int VolumeToMillibels(int level);
// Pan -255..255 to hundredths of a decibel, p*15, with -10000 (left only)
// below -3800 and 10000 (right only) at or above 3800.
int PanToMillibels(int pan);
// Hundredths of a decibel to a linear gain (-10000 and below: 0).
float MillibelsToGain(int mb);

class CDS : public AudioSource {
public:
    static constexpr int kBuffers = 7;

    CDS();
    ~CDS() override;
    // Opens the output (the host's, else the desktop's sound device). Without
    // any device the mixer runs silently on the engine's clock, so sounds
    // still take their time; only the format is checked.
    bool Init(int channels, int samplesPerSecond, int bitsPerSample);
    void Release();
    bool IsReady() const { return ready_; }
    // True while a device or the host pulls the mix.
    bool HasOutput() const { return outputRunning_; }

    void Render(int16_t* out, int frames) override;
    // Without an output: mixes the time elapsed on the engine's clock since
    // the last call and drops it, so playing sounds reach their end.
    void KeepTime();
    // The engine's clock in 64-bit milliseconds.
    uint64_t NowMs();

    std::mutex& Lock() { return lock_; }
    void Attach(CDSB* buffer);
    void Detach(CDSB* buffer);
    // Sources beside the buffers; after Detach returns the source is never
    // called again.
    void Attach(MixSource* source);
    void Detach(MixSource* source);

private:
    std::mutex lock_;
    std::vector<CDSB*> buffers_;
    std::vector<MixSource*> sources_;
    std::vector<int32_t> accum_;
    std::vector<int16_t> scratch_;
    AudioOutput* output_ = nullptr;
    std::unique_ptr<AudioOutput> ownOutput_;
    bool ready_ = false;
    bool outputRunning_ = false;
    uint32_t lastTicks_ = 0;
    uint64_t ms_ = 0;
    uint64_t keptFrames_ = 0;  // frames mixed by KeepTime since Init
    uint64_t keptStartMs_ = 0;
};

class CDSB {
public:
    CDSB();
    ~CDSB();
    CDSB(const CDSB&) = delete;
    CDSB& operator=(const CDSB&) = delete;

    // Loads and decodes a whole sound; rate modes 1-3 are the shortened
    // voice modes (half the PCM length). Loading the loaded path again (any
    // letter case) changes nothing.
    bool LoadStatic(const std::string& path, int rateMode = 0);
    // Loads music for decoding as it plays ([Bgm] AllBgm loads it whole).
    bool LoadStream(const std::string& path);
    // Plays from the current position; nothing changes when already playing.
    bool Play(bool loop);
    // Stops and rewinds.
    bool Stop();
    // Sets the play position in bytes of 16-bit PCM, only while stopped.
    void SetPosition(uint64_t byteOffset);
    bool SetVolume(int level, bool store);
    bool SetPan(int pan);
    bool IsPlaying();
    void StartFade(int startLevel, int step);
    int FadeStep() const { return fadeStep_; }
    // One fade step per 1/60 s elapsed and, with `decode`, keeps the music's
    // queue of decoded frames full. False only after an error.
    bool Service(bool decode);
    void Release();

    bool Loaded() const { return loaded_; }
    const std::string& Name() const { return name_; }
    int StoredVolume() const { return storedVolume_; }
    int FadeLevel() const { return fadeLevel_; }
    // The level last applied (stored or not), for the lowering and tests.
    int AppliedVolume() const { return appliedVolume_; }
    int Channels() const { return channels_; }
    int Rate() const { return rate_; }

    // Called by CDS::Render with the device's lock held: adds this
    // buffer's next `frames` output frames into `accum`.
    void MixInto(int32_t* accum, int frames);

private:
    bool Prepare(int channels, int rate);
    // Source frames for the mixer (lock held); answers the frames written,
    // 0 at the end of a sound that does not loop.
    long Pull(int16_t* out, long frames);
    void FillQueue();
    void ResetStreamAt(uint64_t frame);
    void ApplyGains();
    // Empties the resampler (lock held) and its counts.
    void ClearResampler();
    // Pushes the end of a sound that plays once out of the resampler.
    void DrainResampler();

    bool loaded_ = false;
    bool streaming_ = false;
    std::string name_;
    int channels_ = 0;
    int rate_ = 0;
    // Static sounds: the whole PCM. Streams: a queue of decoded frames.
    std::vector<int16_t> pcm_;
    std::vector<int16_t> queue_;
    size_t queueRead_ = 0;
    size_t queueCount_ = 0;  // frames
    std::unique_ptr<CPcmStream> decoder_;
    bool decoderAtEnd_ = false;
    bool streamEnded_ = false;
    uint64_t position_ = 0;      // static: next source frame
    uint64_t totalFrames_ = 0;
    bool playing_ = false;
    bool loop_ = false;
    bool fedEnd_ = false;
    _SDL_AudioStream* resampler_ = nullptr;
    std::vector<int16_t> in_, out_;
    // Through the resampler since it was last emptied: source frames in,
    // output frames out, and the output frames the whole sound makes once
    // its end has been fed.
    uint64_t resampledIn_ = 0;
    uint64_t resampledOut_ = 0;
    uint64_t resampledEnd_ = 0;

    int storedVolume_ = 255;
    int appliedVolume_ = 255;
    int pan_ = 0;
    float gainL_ = 1.0f, gainR_ = 1.0f;
    int fadeLevel_ = -1;
    int fadeStep_ = 0;
    uint64_t fadeStartMs_ = 0;
    uint64_t fadeStepsDone_ = 0;
};

extern CDS* g_ds;
extern CDSB* g_dsb[CDS::kBuffers];

// Creates the device and the seven buffers (start-up), and destroys them.
void CreateSound();
void DestroySound();
// Stops and releases the seven buffers; a MIDI plays on (a load).
void ReleaseSoundBuffers();
// Stops and releases every buffer and the MIDI (return to the title).
void StopAllSound();

}  // namespace talex
