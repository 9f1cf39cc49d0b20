/*
 * Mixes up to seven sound buffers and any extra sources into one stereo 16-bit stream at the
 * output rate. CDS::Render runs under the device lock. It zeroes a 32-bit accumulator, lets each
 * attached CDSB and then each MixSource add into it, and clamps the result to 16 bits. A CDSB
 * holds either a whole decoded sound or a ring queue of frames that FillQueue decodes on the GUI
 * thread. Its MixInto pulls source frames, widens mono to stereo, resamples through an SDL audio
 * stream when the rates differ, and applies the left and right gains. When no output is running,
 * KeepTime renders and discards the elapsed time so that playing sounds still reach their end.
 * CreateSound must make g_ds before the buffers, because each buffer attaches itself to g_ds when
 * it is built.
 */
#define SDL_MAIN_HANDLED
#include "sound/DS.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "sound/Midi.h"
#include "sound/SdlOutput.h"
#include "sound/SoundError.h"
#include "sound/Wave.h"

namespace talex {

// A buffer constructed while this is null is never attached, so Render never mixes it.
CDS* g_ds = nullptr;
CDSB* g_dsb[CDS::kBuffers] = {};

namespace {

// Reporting sites of the mixer.
enum Site {
    // Passed to ReportDsError so that a report tells which step of loading or opening failed.
    kSiteFormat = 201,
    kSiteNotPcm = 202,
    kSiteStreamLength = 203,
    kSiteResampler = 204,
    kSiteFirstChunk = 205,
    kSiteNoMemory = 206,
};

// The queue holds rate × 2 × channels samples, for example 44100 × 2 × 2 = 176400 samples for
// stereo music at 44100 Hz.
constexpr int kQueueSeconds = 2;   // decoded music kept ahead of the play position
constexpr long kFeedFrames = 1024; // source frames handed to the resampler at once
constexpr size_t kMaxName = 31;    // longer paths are not recorded as the name

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// For example, level 128 gives 1920 − 3825 = −1905, and level 2 gives −3795, which is still
// audible.
int VolumeToMillibels(int level) {
    int mb = Clamp(level, 0, 255) * 15 - 3825;
    return mb <= -3800 ? -10000 : mb;
}

// For example, pan 100 gives 1500, and pan −254 gives −3810, which becomes −10000.
int PanToMillibels(int pan) {
    int mb = Clamp(pan, -255, 255) * 15;
    if (mb < -3800) return -10000;
    if (mb >= 3800) return 10000;
    return mb;
}

// The gain is 10^(mb/2000): −2000 gives 0.1, −600 gives about 0.5, and 0 gives 1.0.
float MillibelsToGain(int mb) {
    if (mb <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, mb / 2000.0));
}

// --- CDS ---------------------------------------------------------------

CDS::CDS() = default;
CDS::~CDS() { Release(); }

// Release comes first, so calling Init again drops any earlier output before the new one starts.
bool CDS::Init(int channels, int samplesPerSecond, int bitsPerSample) {
    Release();
    if (channels != kOutputChannels || samplesPerSecond != kOutputRate || bitsPerSample != 16) {
        ReportDsError(kSiteFormat, 0x88780064);  // DSERR_BADFORMAT
        return false;
    }
    // Brings ms_ up to date so that KeepTime counts elapsed time from this moment.
    NowMs();
    keptStartMs_ = ms_;
    keptFrames_ = 0;
    output_ = audioOutput();
    if (!output_) {
        ownOutput_ = std::make_unique<SdlOutput>();
        output_ = ownOutput_.get();
    }
    // If Start fails, outputRunning_ stays false and KeepTime does the mixing instead; ready_ is
    // set either way.
    outputRunning_ = output_->Start(this);
    ready_ = true;
    return true;
}

void CDS::Release() {
    // Stopping before the output pointer is dropped and the owned output is destroyed keeps the
    // device thread from calling Render on a released mixer.
    if (output_) output_->Stop();
    output_ = nullptr;
    ownOutput_.reset();
    outputRunning_ = false;
    ready_ = false;
}

uint64_t CDS::NowMs() {
    uint32_t t = clock().Ticks();
    // The unsigned 32-bit subtraction survives wraparound of the tick counter: ticks 0xFFFFFFF0
    // followed by 0x10 add 32 ms.
    ms_ += static_cast<uint32_t>(t - lastTicks_);
    lastTicks_ = t;
    return ms_;
}

void CDS::Attach(CDSB* buffer) {
    // Locked so the device thread never walks buffers_ while it changes; Render holds the same
    // lock.
    std::lock_guard<std::mutex> g(lock_);
    buffers_.push_back(buffer);
}

void CDS::Detach(CDSB* buffer) {
    std::lock_guard<std::mutex> g(lock_);
    // Removes every copy of the pointer; once Detach returns, Render can no longer reach the
    // buffer.
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

void CDS::Attach(MixSource* source) {
    std::lock_guard<std::mutex> g(lock_);
    sources_.push_back(source);
}

void CDS::Detach(MixSource* source) {
    std::lock_guard<std::mutex> g(lock_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void CDS::Render(int16_t* out, int frames) {
    std::lock_guard<std::mutex> g(lock_);
    size_t samples = static_cast<size_t>(frames) * kOutputChannels;
    // Sums are kept in 32 bits so several full-scale buffers can add up without overflow before
    // the final clamp.
    accum_.assign(samples, 0);
    for (CDSB* b : buffers_) b->MixInto(accum_.data(), frames);
    for (MixSource* s : sources_) s->MixInto(accum_.data(), frames);
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(Clamp(accum_[i], -32768, 32767));
}

void CDS::KeepTime() {
    // Does nothing while a device pulls the mix, or before Init succeeds.
    if (!ready_ || outputRunning_) return;
    uint64_t elapsed = NowMs() - keptStartMs_;
    // For example, 500 ms elapsed at 44100 Hz makes 22050 frames due; these are rendered as five
    // chunks of 4096 and one of 1570.
    uint64_t due = elapsed * kOutputRate / 1000;
    while (keptFrames_ < due) {
        int n = static_cast<int>(std::min<uint64_t>(due - keptFrames_, 4096));
        scratch_.resize(static_cast<size_t>(n) * kOutputChannels);
        // Render takes the lock itself, so KeepTime must be called without the lock held.
        Render(scratch_.data(), n);
        keptFrames_ += n;
    }
}

// --- CDSB --------------------------------------------------------------

CDSB::CDSB() {
    if (g_ds) g_ds->Attach(this);
}

CDSB::~CDSB() {
    Release();
    // Release runs first, under the lock, so the mixer stops reading this buffer's data before it
    // is detached.
    if (g_ds) g_ds->Detach(this);
}

void CDSB::Release() {
    // The decoder is moved here and destroyed when the function returns, after the lock has been
    // let go.
    std::unique_ptr<CPcmStream> old;
    if (g_ds) {
        std::lock_guard<std::mutex> g(g_ds->Lock());
        playing_ = false;
        loaded_ = false;
        pcm_.clear();
        pcm_.shrink_to_fit();
        queue_.clear();
        queue_.shrink_to_fit();
        queueRead_ = queueCount_ = 0;
        old = std::move(decoder_);
        if (resampler_) SDL_FreeAudioStream(resampler_);
        resampler_ = nullptr;
    } else {
        loaded_ = playing_ = false;
        pcm_.clear();
        queue_.clear();
        queueRead_ = queueCount_ = 0;
        old = std::move(decoder_);
        if (resampler_) SDL_FreeAudioStream(resampler_);
        resampler_ = nullptr;
    }
    streaming_ = false;
    loop_ = false;
    decoderAtEnd_ = streamEnded_ = fedEnd_ = false;
    position_ = totalFrames_ = 0;
    resampledIn_ = resampledOut_ = resampledEnd_ = 0;
    channels_ = rate_ = 0;
    name_.clear();
    // −1 means no fade is running. Stored volume, applied volume and pan are left unchanged, so
    // they carry over to the next load.
    fadeLevel_ = -1;
    fadeStep_ = 0;
}

// Every caller holds the lock. The resampler takes stereo input because MixInto widens mono before
// feeding it.
bool CDSB::Prepare(int channels, int rate) {
    channels_ = channels;
    rate_ = rate;
    if (rate != kOutputRate) {
        resampler_ = SDL_NewAudioStream(AUDIO_S16SYS, kOutputChannels, rate, AUDIO_S16SYS,
                                        kOutputChannels, kOutputRate);
        if (!resampler_) {
            ReportDsError(kSiteResampler, 0x80004005);  // DSERR_GENERIC
            return false;
        }
    }
    // Recomputes the gains from the volume and pan that survived Release.
    ApplyGains();
    return true;
}

static bool SameName(const std::string& a, const std::string& b) {
    // An empty name never matches, so a path longer than kMaxName, or a name cleared by StartFade,
    // always loads again.
    return !a.empty() && EqualsNoCase(a, b);
}

bool CDSB::LoadStatic(const std::string& path, int rateMode) {
    if (!g_ds || !g_ds->IsReady()) return false;
    // A repeated load returns at once and does not touch the play state or position.
    if (SameName(name_, path)) return true;
    // The buffer is emptied before decoding starts, so any failure below leaves it unloaded.
    Release();
    CPcmStream decoder;
    if (!decoder.Open(path)) return false;
    std::vector<int16_t> pcm;
    if (!decoder.DecodeAll(pcm)) return false;
    if (pcm.empty()) return false;
    if (rateMode >= 1 && rateMode <= 3) {
        // Half the PCM bytes, taken from the whole by the rate mode.
        size_t bytes = pcm.size();
        // The new vector has half the sample count, rounded up: for example, 10001 samples become
        // 5001.
        std::vector<int16_t> shortened((bytes + 1) / 2, 0);
        CopyOutRate(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2,
                    reinterpret_cast<uint8_t*>(shortened.data()), bytes, rateMode);
        pcm.swap(shortened);
    }
    int channels = decoder.Channels();
    // Whole frames only.
    pcm.resize(pcm.size() / channels * channels);
    if (pcm.empty()) return false;
    {
        // PCM, length and position are installed under the lock because MixInto reads them on the
        // device thread.
        std::lock_guard<std::mutex> g(g_ds->Lock());
        if (!Prepare(channels, decoder.Rate())) {
            Release();
            return false;
        }
        pcm_.swap(pcm);
        totalFrames_ = pcm_.size() / channels_;
        position_ = 0;
        loaded_ = true;
    }
    // The name is recorded only after a successful load.
    if (path.size() <= kMaxName) name_ = path;
    return true;
}

bool CDSB::LoadStream(const std::string& path) {
    // With the AllBgm setting, music is decoded whole like an effect, with rate mode 0.
    if (g_config.allBgm) return LoadStatic(path, 0);
    if (!g_ds || !g_ds->IsReady()) return false;
    if (SameName(name_, path)) return true;
    fadeStep_ = 0;
    Release();
    auto decoder = std::make_unique<CPcmStream>();
    if (!decoder->Open(path)) return false;
    if (decoder->FullLength() == 0) {
        ReportDsError(kSiteStreamLength, kSoundErrGeneric);
        return false;
    }
    {
        std::lock_guard<std::mutex> g(g_ds->Lock());
        if (!Prepare(decoder->Channels(), decoder->Rate())) {
            Release();
            return false;
        }
        // FullLength is in bytes of 16-bit PCM: for example, 1764000 bytes of stereo make 441000
        // frames.
        totalFrames_ = decoder->FullLength() / (2 * channels_);
        queue_.assign(static_cast<size_t>(rate_) * kQueueSeconds * channels_, 0);
        queueRead_ = queueCount_ = 0;
        streaming_ = true;
        loaded_ = true;
        decoder_ = std::move(decoder);
    }
    // Decoding runs outside the lock. If not even one frame comes out, the load is reported and
    // undone.
    FillQueue();
    bool empty;
    {
        std::lock_guard<std::mutex> g(g_ds->Lock());
        empty = queueCount_ == 0;
    }
    if (empty) {
        ReportDsError(kSiteFirstChunk, kSoundErrGeneric);
        Release();
        return false;
    }
    if (path.size() <= kMaxName) name_ = path;
    return true;
}

// Decodes on the GUI thread into the free part of the queue; the device's
// thread only takes frames out under the lock.
void CDSB::FillQueue() {
    // Only the GUI thread touches decoder_ and decoderAtEnd_, so they are read without the lock.
    if (!streaming_ || !decoder_ || !g_ds) return;
    std::vector<int16_t> chunk;
    for (;;) {
        size_t capacity = queue_.size() / channels_;
        size_t room;
        bool loop;
        {
            std::lock_guard<std::mutex> g(g_ds->Lock());
            // The device thread can only lower queueCount_ while the lock is free, so the room
            // measured here never shrinks before the write below.
            room = capacity - queueCount_;
            loop = loop_;
        }
        if (room == 0) return;
        if (decoderAtEnd_) {
            // Marks the stream ended so that Pull stops padding with silence and the sound can
            // finish.
            if (!loop) {
                std::lock_guard<std::mutex> g(g_ds->Lock());
                streamEnded_ = true;
                return;
            }
            // Looping music goes on from its first frame without a gap.
            decoder_->Seek(0);
            decoderAtEnd_ = false;
        }
        long want = static_cast<long>(std::min<size_t>(room, 8192));
        chunk.resize(static_cast<size_t>(want) * channels_);
        // A result of 0 sets decoderAtEnd_ and loops again, where the next pass either seeks to
        // the start or ends the stream; a negative result ends it at once.
        long got = decoder_->Read(chunk.data(), want);
        if (got <= 0) {
            decoderAtEnd_ = true;
            if (got < 0) {
                std::lock_guard<std::mutex> g(g_ds->Lock());
                streamEnded_ = true;
                return;
            }
            continue;
        }
        std::lock_guard<std::mutex> g(g_ds->Lock());
        // Writing starts after the last queued frame, wrapping around the ring: with capacity
        // 88200, read 88100 and count 150, writing starts at frame 50.
        size_t write = (queueRead_ + queueCount_) % capacity;
        for (long i = 0; i < got; ++i) {
            std::memcpy(&queue_[((write + i) % capacity) * channels_], &chunk[i * channels_],
                        sizeof(int16_t) * channels_);
        }
        queueCount_ += got;
    }
}

// Callers only come here for a loaded stream, so decoder_ and g_ds are non-null.
void CDSB::ResetStreamAt(uint64_t frame) {
    {
        std::lock_guard<std::mutex> g(g_ds->Lock());
        queueRead_ = queueCount_ = 0;
        streamEnded_ = fedEnd_ = false;
        // The queue and resampler are emptied under the lock so the device thread plays no frames
        // from the old position.
        ClearResampler();
    }
    decoder_->Seek(frame);
    decoderAtEnd_ = false;
    FillQueue();
}

bool CDSB::Play(bool loop) {
    if (!loaded_) return false;
    bool restartStream = false;
    {
        std::lock_guard<std::mutex> g(g_ds->Lock());
        // A buffer that is already playing keeps its current loop flag.
        if (playing_) return true;
        loop_ = loop;
        playing_ = true;
        fedEnd_ = false;
        // Music whose end was already decoded starts over behind itself.
        if (streaming_ && loop && (streamEnded_ || decoderAtEnd_)) {
            streamEnded_ = false;
            restartStream = true;
        }
    }
    if (restartStream) {
        if (decoderAtEnd_) {
            decoder_->Seek(0);
            decoderAtEnd_ = false;
        }
        FillQueue();
    }
    return true;
}

bool CDSB::Stop() {
    if (!loaded_) return false;
    {
        std::lock_guard<std::mutex> g(g_ds->Lock());
        playing_ = false;
        position_ = 0;
        fedEnd_ = false;
        ClearResampler();
    }
    // Streams reseek to frame 0 and refill, so the next Play starts from a full queue.
    if (streaming_) ResetStreamAt(0);
    return true;
}

void CDSB::SetPosition(uint64_t byteOffset) {
    if (!loaded_ || playing_) return;
    // For example, byte offset 4000 in stereo is frame 1000; the result is clamped to the sound's
    // length.
    uint64_t frame = byteOffset / (2 * static_cast<uint64_t>(channels_));
    if (streaming_) {
        ResetStreamAt(std::min(frame, totalFrames_));
        return;
    }
    std::lock_guard<std::mutex> g(g_ds->Lock());
    position_ = std::min(frame, totalFrames_);
    fedEnd_ = false;
    ClearResampler();
}

void CDSB::ApplyGains() {
    float volume = MillibelsToGain(VolumeToMillibels(appliedVolume_));
    int pan = PanToMillibels(pan_);
    // A positive pan lowers the left side, a negative one the right side.
    float left = pan > 0 ? MillibelsToGain(-pan) : 1.0f;
    float right = pan < 0 ? MillibelsToGain(pan) : 1.0f;
    gainL_ = volume * left;
    gainR_ = volume * right;
}

bool CDSB::SetVolume(int level, bool store) {
    if (!loaded_) return false;
    std::lock_guard<std::mutex> g(g_ds->Lock());
    appliedVolume_ = Clamp(level, 0, 255);
    // A stored level is the target that an upward fade climbs to; fade steps call this with store
    // false.
    if (store) storedVolume_ = appliedVolume_;
    ApplyGains();
    return true;
}

bool CDSB::SetPan(int pan) {
    if (!loaded_) return false;
    std::lock_guard<std::mutex> g(g_ds->Lock());
    pan_ = Clamp(pan, -255, 255);
    ApplyGains();
    return true;
}

bool CDSB::IsPlaying() {
    if (!loaded_ || !g_ds) return false;
    // Advances the silent mixer first, so that without an output a finished sound clears playing_.
    g_ds->KeepTime();
    std::lock_guard<std::mutex> g(g_ds->Lock());
    return playing_;
}

void CDSB::StartFade(int startLevel, int step) {
    // A positive step fades up to the stored volume; a negative step fades down to 0, which
    // releases the buffer.
    fadeLevel_ = startLevel;
    fadeStep_ = step;
    fadeStartMs_ = g_ds ? g_ds->NowMs() : 0;
    fadeStepsDone_ = 0;
    // The same path may be loaded again while this sound fades.
    name_.clear();
}

bool CDSB::Service(bool decode) {
    if (!loaded_ || !g_ds) return true;
    if (fadeLevel_ != -1) {
        // One step per frame period (1/60 s) of elapsed time, however often
        // the engine gets here.
        uint64_t due = (g_ds->NowMs() - fadeStartMs_) * 60 / 1000;
        while (fadeStepsDone_ < due && fadeLevel_ != -1) {
            ++fadeStepsDone_;
            fadeLevel_ += fadeStep_;
            if (fadeStep_ > 0 && fadeLevel_ >= storedVolume_) fadeLevel_ = storedVolume_;
            if (fadeStep_ < 0 && fadeLevel_ < 0) fadeLevel_ = 0;
            SetVolume(fadeLevel_, false);
            if (fadeStep_ > 0 && fadeLevel_ == storedVolume_) {
                fadeLevel_ = -1;
                fadeStep_ = 0;
            } else if (fadeLevel_ == 0) {
                // SetVolume has already taken and released the lock, so Release can take it again
                // here.
                Release();
                return true;
            }
        }
    }
    if (decode && streaming_) FillQueue();
    return true;
}

// Static sounds wrap to frame 0 when looping: with 1000 frames, position 900 and 256 frames asked
// for, it copies 100 frames and then 156 from the start.
long CDSB::Pull(int16_t* out, long frames) {
    if (!streaming_) {
        long done = 0;
        while (done < frames) {
            if (position_ >= totalFrames_) {
                if (!loop_) break;
                position_ = 0;
            }
            long n = static_cast<long>(std::min<uint64_t>(totalFrames_ - position_, frames - done));
            std::memcpy(out + done * channels_, &pcm_[position_ * channels_],
                        sizeof(int16_t) * n * channels_);
            position_ += n;
            done += n;
        }
        return done;
    }
    size_t capacity = queue_.size() / channels_;
    long n = static_cast<long>(std::min<size_t>(queueCount_, frames));
    for (long i = 0; i < n; ++i) {
        std::memcpy(out + i * channels_, &queue_[((queueRead_ + i) % capacity) * channels_],
                    sizeof(int16_t) * channels_);
    }
    queueRead_ = (queueRead_ + n) % capacity;
    queueCount_ -= n;
    // Padding makes a stream look endless to MixInto until FillQueue sets streamEnded_.
    if (n < frames && !streamEnded_) {
        // The decoder fell behind: silence keeps the music's time.
        std::memset(out + n * channels_, 0, sizeof(int16_t) * (frames - n) * channels_);
        n = frames;
    }
    return n;
}

void CDSB::MixInto(int32_t* accum, int frames) {
    if (!playing_) return;
    size_t want = static_cast<size_t>(frames) * kOutputChannels;
    out_.resize(want);
    size_t got = 0;  // output samples ready in out_
    auto pullStereo = [&](long n) {
        // Source frames widened to stereo at the source rate.
        in_.resize(static_cast<size_t>(n) * kOutputChannels);
        long m = Pull(in_.data(), n);
        if (channels_ == 1) {
            // The widening runs backwards because sample 2i never lies before sample i, so no mono
            // sample is overwritten before it is read.
            for (long i = m - 1; i >= 0; --i) in_[2 * i] = in_[2 * i + 1] = in_[i];
        }
        return m;
    };
    if (!resampler_) {
        long m = pullStereo(frames);
        std::memcpy(out_.data(), in_.data(), sizeof(int16_t) * m * kOutputChannels);
        got = static_cast<size_t>(m) * kOutputChannels;
        // Without a resampler the source rate equals the output rate, so a short pull is the end
        // of the sound.
        if (m < frames) fedEnd_ = true;
    } else {
        int needBytes = static_cast<int>(want * sizeof(int16_t));
        // Feeds 1024-frame chunks until the resampler has a whole request ready; a short chunk
        // means the source has ended.
        while (!fedEnd_ && SDL_AudioStreamAvailable(resampler_) < needBytes) {
            long m = pullStereo(kFeedFrames);
            if (m > 0) {
                SDL_AudioStreamPut(resampler_, in_.data(),
                                   static_cast<int>(m * kOutputChannels * sizeof(int16_t)));
                resampledIn_ += static_cast<uint64_t>(m);
            }
            if (m < kFeedFrames) {
                DrainResampler();
                fedEnd_ = true;
            }
        }
        if (fedEnd_) {
            // Past the end of the sound there is only the silence that
            // pushed its tail out.
            uint64_t left = resampledEnd_ > resampledOut_ ? resampledEnd_ - resampledOut_ : 0;
            // Caps the read at the frames the real sound produces, so the silence used to drain
            // the resampler is never played.
            needBytes = static_cast<int>(std::min<uint64_t>(
                static_cast<uint64_t>(needBytes), left * kOutputChannels * sizeof(int16_t)));
        }
        int bytes = needBytes > 0 ? SDL_AudioStreamGet(resampler_, out_.data(), needBytes) : 0;
        got = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(int16_t) : 0;
        resampledOut_ += got / kOutputChannels;
    }
    // Gains are applied per channel and the rounded samples are added into the shared accumulator.
    for (size_t i = 0; i + 1 < got; i += 2) {
        accum[i] += static_cast<int32_t>(std::lrint(out_[i] * gainL_));
        accum[i + 1] += static_cast<int32_t>(std::lrint(out_[i + 1] * gainR_));
    }
    if (got < want && fedEnd_) {
        // The sound has ended: it stops and starts again from its beginning.
        playing_ = false;
        fedEnd_ = false;
        position_ = 0;
        ClearResampler();
    }
}

void CDSB::ClearResampler() {
    if (resampler_) SDL_AudioStreamClear(resampler_);
    // Zeroing the counts lets DrainResampler measure the sound's end from a fresh start.
    resampledIn_ = resampledOut_ = resampledEnd_ = 0;
}

// The resampler holds back the last few milliseconds of what it was given
// until it sees the samples after them (its filter looks ahead), and its own
// flush does not always push them out. At the end of a sound that plays once
// it is fed silence until the whole sound has come out at the output rate;
// a looping sound never comes here, so its end runs on into its beginning
// through the same filter and the loop point stays seamless.
void CDSB::DrainResampler() {
    // The output length is rounded up: 1000 frames at 32000 Hz give 44100000 / 32000 = 1378.125,
    // so 1379 output frames.
    resampledEnd_ = (resampledIn_ * kOutputRate + static_cast<uint64_t>(rate_) - 1) /
                    static_cast<uint64_t>(rate_);
    in_.assign(static_cast<size_t>(kFeedFrames) * kOutputChannels, 0);
    const int bytes = static_cast<int>(in_.size() * sizeof(int16_t));
    const uint64_t frameBytes = kOutputChannels * sizeof(int16_t);
    // The filter holds back at most a few thousand source frames (at the
    // highest rate a sound may have), so a few rounds always do.
    for (int round = 0; round < 16; ++round) {
        uint64_t ready = resampledOut_ +
                         static_cast<uint64_t>(SDL_AudioStreamAvailable(resampler_)) / frameBytes;
        if (ready >= resampledEnd_) break;
        SDL_AudioStreamPut(resampler_, in_.data(), bytes);
    }
    // The flush comes after the padding, so the stream's buffered tail is pushed out as well.
    SDL_AudioStreamFlush(resampler_);
}

// --- Start-up, title return and shutdown ---------------------------------

void CreateSound() {
    // Any earlier device and buffers are destroyed first, so calling this again does not leak
    // them.
    DestroySound();
    g_ds = new CDS;
    if (!g_ds->Init(2, 44100, 16)) {
        host().MessageBox(Sj("Direct Sound が使用できません"), "TALEX ver 2.70", MsgButtons::Ok,
                          MsgIcon::Stop, MsgResult::Ok);
    }
    // Buffers are made even when Init fails; their loads then fail because IsReady is false.
    for (CDSB*& b : g_dsb) b = new CDSB;
}

void DestroySound() {
    // The MIDI source is detached and destroyed before the mixer goes.
    StopMidi();
    if (g_ds) g_ds->Release();  // the device's thread stops before the buffers go
    for (CDSB*& b : g_dsb) {
        // Each buffer's destructor releases it and detaches it from g_ds, so the buffers must be
        // deleted while g_ds still exists.
        delete b;
        b = nullptr;
    }
    delete g_ds;
    g_ds = nullptr;
}

void ReleaseSoundBuffers() {
    // The buffers stay attached and reusable; null entries are skipped.
    for (CDSB* b : g_dsb)
        if (b) b->Release();
}

void StopAllSound() {
    ReleaseSoundBuffers();
    StopMidi();
}

}  // namespace talex
