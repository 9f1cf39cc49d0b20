// The movie player and the `movie` command.
//
// The demuxer's packets are sorted into a picture queue and a sound queue,
// so each decoder takes its packets when it needs them: the pictures as
// the engine's clock reaches them, the sound a little ahead of the mixer.
// Every value in a movie file is untrusted: sizes, timestamps and formats
// are checked or clamped before they size or place anything, and what
// FFmpeg cannot decode ends the movie with a report, never the engine.
#include "sound/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

#include "files/File.h"
#include "graphics/DIB.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "sound/SoundError.h"

namespace talex {

// Where FFmpeg reads from: a loose file or bytes in memory.
class CDSMovie::Source {
public:
    virtual ~Source() = default;
    virtual int Read(uint8_t* buf, int n) = 0;
    virtual int64_t Seek(int64_t offset, int whence) = 0;
};

namespace {

using Source = CDSMovie::Source;

// The largest picture a movie may declare (each side).
constexpr int kMaxSide = 8192;
// Sound decoded ahead of the engine's clock, so the mixer never waits.
constexpr uint64_t kSoundAheadMs = 300;
// Packets read ahead for one decoder while looking for the other's; past
// this the file is badly interleaved and the surplus is dropped.
constexpr size_t kMaxQueuedBytes = size_t(64) << 20;
// A timestamp may move a picture at most this far past the one before it,
// so that a damaged timestamp cannot hold the movie for hours.
constexpr double kMaxGapSeconds = 5.0;
constexpr int kIoBufferSize = 32768;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void QuietFfmpeg() {
    // FFmpeg's warnings go to stderr, where a headless run keeps its own
    // reports; what matters is reported by the player.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

class FileSource : public Source {
public:
    bool Open(const std::string& cp932Path) {
        if (!file_.Open(cp932Path, CFile::kRead)) return false;
        size_ = file_.Size64();
        return size_ > 0;
    }
    int Read(uint8_t* buf, int n) override {
        int got = file_.Read(buf, n);
        if (got <= 0) return AVERROR_EOF;
        pos_ += got;
        return got;
    }
    int64_t Seek(int64_t offset, int whence) override {
        if (whence == AVSEEK_SIZE) return size_;
        int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? pos_ + offset
                       : whence == SEEK_END ? size_ + offset : -1;
        if (target < 0 || target > size_ || !file_.Seek(target, CFile::kBegin)) return -1;
        pos_ = target;
        return pos_;
    }

private:
    CFile file_;
    int64_t size_ = 0;
    int64_t pos_ = 0;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int Read(uint8_t* buf, int n) override {
        size_t left = bytes_.size() - pos_;
        if (left == 0 || n <= 0) return AVERROR_EOF;
        size_t k = std::min(left, static_cast<size_t>(n));
        std::memcpy(buf, bytes_.data() + pos_, k);
        pos_ += k;
        return static_cast<int>(k);
    }
    int64_t Seek(int64_t offset, int whence) override {
        int64_t size = static_cast<int64_t>(bytes_.size());
        if (whence == AVSEEK_SIZE) return size;
        int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? int64_t(pos_) + offset
                       : whence == SEEK_END ? size + offset : -1;
        if (target < 0 || target > size) return -1;
        pos_ = static_cast<size_t>(target);
        return target;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

int ReadPacket(void* opaque, uint8_t* buf, int n) { return static_cast<Source*>(opaque)->Read(buf, n); }
int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    return static_cast<Source*>(opaque)->Seek(offset, whence & ~AVSEEK_FORCE);
}

// The movie's sound in the mixer: stereo frames placed on the movie's own
// timeline (frames at 44100 Hz since Start). The mixer plays the timeline
// as its clock goes; what arrives late is dropped, so the sound stays where
// the pictures are even when decoding fell behind.
class MovieSound : public MixSource {
public:
    // Lock held.
    void MixInto(int32_t* accum, int frames) override {
        const uint64_t from = played_, to = played_ + frames;
        const uint64_t qEnd = start_ + count_;
        uint64_t a = std::max(from, start_), b = std::min(to, qEnd);
        for (uint64_t t = a; t < b; ++t) {
            size_t q = static_cast<size_t>(t - start_ + read_) * 2;
            size_t o = static_cast<size_t>(t - from) * 2;
            accum[o] += static_cast<int32_t>(std::lrint(samples_[q] * gain_));
            accum[o + 1] += static_cast<int32_t>(std::lrint(samples_[q + 1] * gain_));
        }
        played_ = to;
        // Drop what is now behind the clock.
        if (start_ < played_) {
            uint64_t drop = std::min<uint64_t>(played_ - start_, count_);
            read_ += static_cast<size_t>(drop);
            count_ -= static_cast<size_t>(drop);
            start_ = count_ ? start_ + drop : played_;
        }
    }
    // Lock held. Appends frames that follow the ones queued (at `at` when
    // none are queued).
    void Append(uint64_t at, const int16_t* data, size_t frames) {
        if (count_ == 0) {
            start_ = std::max(at, played_);
            read_ = 0;
            samples_.clear();
        } else if (read_ > 65536) {
            samples_.erase(samples_.begin(), samples_.begin() + read_ * 2);
            read_ = 0;
        }
        samples_.insert(samples_.end(), data, data + frames * 2);
        count_ += frames;
    }
    // Lock held.
    void SetGain(float g) { gain_ = g; }
    uint64_t Played() const { return played_; }
    uint64_t QueuedEnd() const { return start_ + count_; }

private:
    std::vector<int16_t> samples_;
    size_t read_ = 0;     // frames of samples_ already played
    size_t count_ = 0;    // frames queued after read_
    uint64_t start_ = 0;  // timeline frame of the first queued frame
    uint64_t played_ = 0; // timeline frames the mixer has played
    float gain_ = 1.0f;
};

float MusicGain() {
    return g_config.bgmOn ? MillibelsToGain(VolumeToMillibels(g_config.volBgm)) : 0.0f;
}

}  // namespace

struct CDSMovie::Impl {
    std::unique_ptr<Source> source;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;  // the audio decoder's frame
    AVFrame* current = nullptr;  // the picture shown
    AVFrame* next = nullptr;     // the picture after it, once decoded
    bool haveCurrent = false, haveNext = false;
    double nextTime = 0, currentTime = 0, lastTime = -1;
    double frameSeconds = 1.0 / 25;
    double origin = 0;  // the file's start time, seconds

    std::deque<AVPacket*> videoPackets, audioPackets;
    size_t queuedBytes = 0;
    bool demuxEnded = false;
    bool videoFlushed = false;
    bool damaged = false;  // a damaged picture ended the pictures
    bool audioFlushed = false, audioDone = true;
    int lastDecodeError = 0;

    // Sound.
    MovieSound sound;
    bool soundAttached = false;
    bool soundStarted = false;     // the first frame has been placed
    uint64_t soundEnd = 0;         // timeline frame after the last decoded one
    std::vector<int16_t> converted;
    AVChannelLayout swrInLayout{};
    int swrInRate = 0, swrInFormat = -1;

    // The scaler's settings for the last picture drawn.
    int swsW = 0, swsH = 0, swsFormat = -1;

    ~Impl() {
        DetachSound();
        for (AVPacket* p : videoPackets) av_packet_free(&p);
        for (AVPacket* p : audioPackets) av_packet_free(&p);
        av_packet_free(&packet);
        av_frame_free(&decoded);
        av_frame_free(&current);
        av_frame_free(&next);
        sws_freeContext(sws);
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) avformat_close_input(&fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    void DetachSound() {
        if (soundAttached && g_ds) g_ds->Detach(&sound);
        soundAttached = false;
    }

    bool OpenCodec(int index, AVCodecContext** ctx) {
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        *ctx = avcodec_alloc_context3(codec);
        if (!*ctx || avcodec_parameters_to_context(*ctx, par) < 0) return false;
        // One thread: the same pictures at the same moments on every run.
        (*ctx)->thread_count = 1;
        return avcodec_open2(*ctx, codec, nullptr) >= 0;
    }

    // Reads one packet into its decoder's queue; false at the end of the file.
    bool ReadOne() {
        if (demuxEnded) return false;
        int r = av_read_frame(fmt, packet);
        if (r < 0) {
            // The end, or a read error: either way no more packets.
            demuxEnded = true;
            if (r != AVERROR_EOF) lastDecodeError = r;
            return false;
        }
        std::deque<AVPacket*>* queue = packet->stream_index == videoIndex ? &videoPackets
                                     : packet->stream_index == audioIndex && audio ? &audioPackets
                                                                                    : nullptr;
        if (!queue) {
            av_packet_unref(packet);
            return true;
        }
        // A badly interleaved file: the oldest sound gives way first.
        while (queuedBytes + packet->size > kMaxQueuedBytes && !audioPackets.empty()) {
            queuedBytes -= audioPackets.front()->size;
            av_packet_free(&audioPackets.front());
            audioPackets.pop_front();
        }
        if (queuedBytes + packet->size > kMaxQueuedBytes) {
            av_packet_unref(packet);
            return true;
        }
        AVPacket* copy = av_packet_alloc();
        if (!copy) {
            av_packet_unref(packet);
            return true;
        }
        av_packet_move_ref(copy, packet);
        queuedBytes += copy->size;
        queue->push_back(copy);
        return true;
    }

    // Gives the decoder its next packet (or the flush at the end); false
    // when it has had everything.
    bool Feed(AVCodecContext* ctx, std::deque<AVPacket*>& queue, bool& flushed) {
        while (queue.empty()) {
            if (!ReadOne()) {
                if (flushed) return false;
                flushed = true;
                avcodec_send_packet(ctx, nullptr);
                return true;
            }
        }
        AVPacket* p = queue.front();
        queue.pop_front();
        queuedBytes -= p->size;
        int r = avcodec_send_packet(ctx, p);
        av_packet_free(&p);
        // A damaged packet is passed over; the decoder conceals what it can.
        if (r < 0 && r != AVERROR(EAGAIN)) lastDecodeError = r;
        return true;
    }

    double StreamSeconds(int index, int64_t pts) const {
        AVRational tb = fmt->streams[index]->time_base;
        if (pts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0) return NAN;
        return pts * av_q2d(tb) - origin;
    }

    // Decodes the next picture into `next`; false when there is none left.
    bool DecodePicture() {
        for (;;) {
            int r = avcodec_receive_frame(video, next);
            if (r == 0) {
                if (next->width <= 0 || next->height <= 0 || next->width > kMaxSide ||
                    next->height > kMaxSide || next->format < 0) {
                    av_frame_unref(next);
                    continue;
                }
                // A picture the decoder had to patch up (a damaged or cut
                // file): the movie stops here with a report.
                if (next->decode_error_flags || (next->flags & AV_FRAME_FLAG_CORRUPT)) {
                    av_frame_unref(next);
                    damaged = true;
                    lastDecodeError = AVERROR_INVALIDDATA;
                    return haveNext = false;
                }
                double t = StreamSeconds(videoIndex, next->best_effort_timestamp);
                double earliest = lastTime < 0 ? 0 : lastTime;
                double expected = lastTime < 0 ? 0 : lastTime + frameSeconds;
                if (!std::isfinite(t)) t = expected;
                t = std::clamp(t, earliest, expected + kMaxGapSeconds);
                lastTime = nextTime = t;
                return haveNext = true;
            }
            if (r == AVERROR_EOF) return haveNext = false;
            if (r != AVERROR(EAGAIN)) {
                lastDecodeError = r;
                // The decoder refuses to go on: nothing more comes from it.
                if (r != AVERROR_INVALIDDATA) return haveNext = false;
            }
            if (!Feed(video, videoPackets, videoFlushed)) return haveNext = false;
        }
    }

    bool ConvertSound(AVFrame* f) {
        if (f->sample_rate <= 0 || f->sample_rate > 768000 || f->ch_layout.nb_channels <= 0 ||
            f->ch_layout.nb_channels > 64 || f->nb_samples <= 0)
            return false;
        if (!swr || f->sample_rate != swrInRate || f->format != swrInFormat ||
            av_channel_layout_compare(&f->ch_layout, &swrInLayout) != 0) {
            swr_free(&swr);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &f->ch_layout,
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(swr) < 0) {
                swr_free(&swr);
                return false;
            }
            av_channel_layout_uninit(&swrInLayout);
            if (av_channel_layout_copy(&swrInLayout, &f->ch_layout) < 0) return false;
            swrInRate = f->sample_rate;
            swrInFormat = f->format;
        }
        int room = swr_get_out_samples(swr, f->nb_samples);
        if (room <= 0) return false;
        converted.resize(static_cast<size_t>(room) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        int got = swr_convert(swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got < 0) return false;
        converted.resize(static_cast<size_t>(got) * 2);
        return true;
    }

    // Decodes sound until the timeline holds `untilFrame`, or the sound ends.
    void DecodeSound(uint64_t untilFrame) {
        while (!audioDone && soundEnd < untilFrame) {
            int r = avcodec_receive_frame(audio, decoded);
            if (r == AVERROR(EAGAIN) || r == AVERROR_INVALIDDATA) {
                if (!Feed(audio, audioPackets, audioFlushed)) audioDone = true;
                continue;
            }
            if (r < 0) {
                // The end of the sound, or a decoder that gives up: the
                // pictures go on without it.
                audioDone = true;
                break;
            }
            if (!soundStarted) {
                double t = StreamSeconds(audioIndex, decoded->best_effort_timestamp);
                if (!std::isfinite(t)) t = 0;
                t = std::clamp(t, 0.0, kMaxGapSeconds);
                soundEnd = static_cast<uint64_t>(t * kOutputRate);
                soundStarted = true;
            }
            bool ok = ConvertSound(decoded);
            av_frame_unref(decoded);
            if (!ok || converted.empty()) continue;
            size_t frames = converted.size() / 2;
            if (g_ds && soundAttached) {
                std::lock_guard<std::mutex> g(g_ds->Lock());
                sound.Append(soundEnd, converted.data(), frames);
            }
            soundEnd += frames;
        }
    }
};

CDSMovie::CDSMovie() = default;
CDSMovie::~CDSMovie() { Close(); }

bool CDSMovie::Open(const std::string& cp932Path) {
    auto file = std::make_unique<FileSource>();
    if (!file->Open(cp932Path)) {
        Close();
        error_ = "the file cannot be read";
        return false;
    }
    return OpenSource(std::move(file));
}

bool CDSMovie::OpenBytes(std::vector<uint8_t> bytes) {
    return OpenSource(std::make_unique<MemorySource>(std::move(bytes)));
}

bool CDSMovie::OpenSource(std::unique_ptr<Source> source) {
    QuietFfmpeg();
    Close();
    impl_ = std::make_unique<Impl>();
    impl_->source = std::move(source);
    Impl& m = *impl_;
    error_.clear();
    newPicture_ = false;
    auto fail = [&](const std::string& why) {
        error_ = why;
        impl_.reset();
        return false;
    };
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return fail(AvError(AVERROR(ENOMEM)));
    m.io = avio_alloc_context(buffer, kIoBufferSize, 0, m.source.get(), ReadPacket, nullptr, SeekSource);
    if (!m.io) {
        av_free(buffer);
        return fail(AvError(AVERROR(ENOMEM)));
    }
    m.fmt = avformat_alloc_context();
    if (!m.fmt) return fail(AvError(AVERROR(ENOMEM)));
    m.fmt->pb = m.io;
    m.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    int r = avformat_open_input(&m.fmt, nullptr, nullptr, nullptr);
    if (r < 0) {
        m.fmt = nullptr;  // freed by avformat_open_input
        return fail(AvError(r));
    }
    r = avformat_find_stream_info(m.fmt, nullptr);
    if (r < 0) return fail(AvError(r));
    m.videoIndex = av_find_best_stream(m.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m.videoIndex < 0) return fail("no picture in the file");
    if (!m.OpenCodec(m.videoIndex, &m.video)) return fail("the pictures cannot be decoded");
    m.audioIndex = av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, m.videoIndex, nullptr, 0);
    if (m.audioIndex >= 0 && !m.OpenCodec(m.audioIndex, &m.audio)) {
        avcodec_free_context(&m.audio);  // a movie plays without its sound
        m.audioIndex = -1;
    }
    m.audioDone = !m.audio;
    m.origin = m.fmt->start_time != AV_NOPTS_VALUE ? m.fmt->start_time / double(AV_TIME_BASE) : 0;
    if (!std::isfinite(m.origin)) m.origin = 0;
    AVRational rate = m.fmt->streams[m.videoIndex]->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        double s = av_q2d(av_inv_q(rate));
        if (s >= 0.001 && s <= 1.0) m.frameSeconds = s;
    }
    m.packet = av_packet_alloc();
    m.decoded = av_frame_alloc();
    m.current = av_frame_alloc();
    m.next = av_frame_alloc();
    if (!m.packet || !m.decoded || !m.current || !m.next) return fail(AvError(AVERROR(ENOMEM)));
    // The first picture must come, or this is no movie we can show.
    if (!m.DecodePicture())
        return fail(m.lastDecodeError ? AvError(m.lastDecodeError) : "no picture could be decoded");
    return true;
}

void CDSMovie::Start() {
    if (!impl_) return;
    Impl& m = *impl_;
    if (m.audio && g_ds && !m.soundAttached) {
        {
            std::lock_guard<std::mutex> g(g_ds->Lock());
            m.sound.SetGain(MusicGain());
        }
        g_ds->Attach(&m.sound);
        m.soundAttached = true;
    }
}

CDSMovie::State CDSMovie::Advance(uint64_t ms) {
    if (!impl_) return State::kFailed;
    Impl& m = *impl_;
    const double now = ms / 1000.0;
    // The pictures due: the newest one whose time has come becomes current.
    while (m.haveNext && m.nextTime <= now) {
        std::swap(m.current, m.next);
        m.currentTime = m.nextTime;
        m.haveCurrent = true;
        newPicture_ = true;
        av_frame_unref(m.next);
        m.DecodePicture();
    }
    if (m.audio) {
        m.DecodeSound((ms + kSoundAheadMs) * kOutputRate / 1000);
        if (g_ds && m.soundAttached) {
            std::lock_guard<std::mutex> g(g_ds->Lock());
            m.sound.SetGain(MusicGain());
        }
    }
    if (m.haveNext) return State::kPlaying;
    if (m.damaged) {
        error_ = AvError(m.lastDecodeError);
        return State::kFailed;
    }
    // Every picture has been shown: the movie ends after the last one's
    // time and once its sound has been played.
    if (now < m.currentTime + m.frameSeconds) return State::kPlaying;
    if (m.audio && m.soundAttached && g_ds) {
        if (!m.audioDone) return State::kPlaying;
        g_ds->KeepTime();
        std::lock_guard<std::mutex> g(g_ds->Lock());
        if (m.sound.Played() < m.sound.QueuedEnd()) return State::kPlaying;
    }
    return State::kEnded;
}

bool CDSMovie::Draw(uint32_t* screen) {
    if (!impl_ || !impl_->haveCurrent) return false;
    Impl& m = *impl_;
    const AVFrame* f = m.current;
    newPicture_ = false;
    // The shape on screen: the pixel aspect the stream declares, kept.
    AVRational sar = f->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = m.fmt->streams[m.videoIndex]->sample_aspect_ratio;
    double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    if (!std::isfinite(pixelAspect) || pixelAspect < 0.1 || pixelAspect > 10) pixelAspect = 1.0;
    double aspect = std::clamp(f->width * pixelAspect / f->height, 1.0 / 16, 16.0);
    int w, h;
    if (aspect >= double(kScreenWidth) / kScreenHeight) {
        w = kScreenWidth;
        h = std::clamp(static_cast<int>(std::lround(kScreenWidth / aspect)), 1, kScreenHeight);
    } else {
        h = kScreenHeight;
        w = std::clamp(static_cast<int>(std::lround(kScreenHeight * aspect)), 1, kScreenWidth);
    }
    int x = (kScreenWidth - w) / 2, y = (kScreenHeight - h) / 2;
    if (x != dstX_ || y != dstY_ || w != dstW_ || h != dstH_) {
        // A new place: the bands around it are black.
        std::memset(screen, 0, size_t(kScreenWidth) * kScreenHeight * 4);
        dstX_ = x, dstY_ = y, dstW_ = w, dstH_ = h;
    }
    m.sws = sws_getCachedContext(m.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                 w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.sws) return false;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(screen + size_t(y) * kScreenWidth + x), nullptr, nullptr, nullptr};
    int dstStride[4] = {kScreenWidth * 4, 0, 0, 0};
    return sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, dstStride) > 0;
}

void CDSMovie::Close() {
    impl_.reset();
    newPicture_ = false;
    dstX_ = dstY_ = dstW_ = dstH_ = 0;
}

}  // namespace talex
