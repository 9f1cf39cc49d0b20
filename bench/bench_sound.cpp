// The sound path's costs.
//
// Mixer: all seven buffers playing looped sounds (four 22050 Hz mono, three
// 44100 Hz stereo, so four go through the resampler), each at its own volume
// and pan; one second of 44100 Hz stereo output pulled in device-sized
// pieces of 1024 frames. The counter "core_percent" is the share of one core
// that mixing takes: processor time per second of output, in percent. Beside it, in
// the same run: SDL_MixAudioFormat adding seven streams that are already at
// the device's rate and format (no resampling, no pan), the least any mixer
// over SDL must do.
//
// Vorbis: decoding a 20-second 44100 Hz stereo Ogg Vorbis file (made by
// ffmpeg when the benchmark starts) to 16-bit PCM through our decoder
// (CPcmStream, as the music stream and the sound loads use it), beside
// libvorbisfile reading the same bytes from memory straight into one buffer.
// The counter "x_realtime" is seconds of sound decoded per second.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AudioOutput.h"
#include "platform/QuietHost.h"
#include "sound/DS.h"
#include "sound/Wave.h"

namespace {

using namespace talex;

constexpr int kPiece = 1024;
constexpr double kOggSeconds = 20.0;

std::string Le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A PCM WAVE file of a sine tone.
std::string SineWave(int channels, int rate, double seconds, double hz) {
    const int frames = static_cast<int>(rate * seconds);
    std::string data;
    data.reserve(size_t(frames) * channels * 2);
    for (int f = 0; f < frames; ++f) {
        const int16_t v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * f / rate));
        for (int c = 0; c < channels; ++c) data += Le(static_cast<uint16_t>(v), 2);
    }
    const std::string fmt = Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * 2, 4) +
                            Le(channels * 2, 2) + Le(16, 2);
    const std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "data" +
                             Le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

// A folder of sounds that the engine finds as loose "wav\" files.
struct SoundFolder {
    std::string dir;
    std::string oldDir;
    bool ogg = false;
    SoundFolder() {
        char tmpl[] = "/tmp/talex-bench-sound-XXXXXX";
        dir = mkdtemp(tmpl);
        std::string wav = dir + "/wav";
        mkdir(wav.c_str(), 0700);
        for (int i = 0; i < 4; ++i)
            std::ofstream(wav + "/mono" + std::to_string(i) + ".wav", std::ios::binary)
                << SineWave(1, 22050, 3.0, 220.0 * (i + 1));
        for (int i = 0; i < 3; ++i)
            std::ofstream(wav + "/stereo" + std::to_string(i) + ".wav", std::ios::binary)
                << SineWave(2, 44100, 3.0, 330.0 * (i + 1));
        const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                "\"sine=frequency=440:duration=" + std::to_string(kOggSeconds) +
                                ",aformat=channel_layouts=stereo\" -ar 44100 -c:a libvorbis -q:a 4 " +
                                wav + "/music.ogg";
        ogg = std::system(cmd.c_str()) == 0;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) oldDir = cwd;
        if (chdir(dir.c_str()) != 0) dir.clear();
    }
    ~SoundFolder() {
        if (!oldDir.empty() && chdir(oldDir.c_str()) != 0) return;
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::vector<uint8_t> Bytes(const std::string& name) const {
        std::ifstream in(dir + "/wav/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }
};

SoundFolder& Folder() {
    static SoundFolder folder;
    return folder;
}

// Processor time of this thread: the machine may be shared, and the share
// of one core is what the mixer takes from it.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class PullOutput : public AudioOutput {
public:
    bool Start(AudioSource*) override { return true; }
    void Stop() override {}
};

void BM_MixSevenChannels(benchmark::State& state) {
    Folder();
    static QuietHost host;
    host.Install();
    PullOutput output;
    SetAudioOutput(&output);
    CreateSound();
    const char* names[CDS::kBuffers] = {"wav\\stereo0.wav", "wav\\mono0.wav",  "wav\\stereo1.wav",
                                        "wav\\mono1.wav",   "wav\\stereo2.wav", "wav\\mono2.wav",
                                        "wav\\mono3.wav"};
    for (int i = 0; i < CDS::kBuffers; ++i) {
        if (!g_dsb[i]->LoadStatic(names[i])) {
            state.SkipWithError("a sound did not load");
            break;
        }
        g_dsb[i]->SetVolume(200 + i * 5, true);
        g_dsb[i]->SetPan(i * 60 - 180);
        g_dsb[i]->Play(true);
    }
    std::vector<int16_t> out(size_t(kPiece) * 2);
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        for (int done = 0; done < kOutputRate; done += kPiece) {
            g_ds->Render(out.data(), std::min(kPiece, kOutputRate - done));
            benchmark::DoNotOptimize(out.data());
        }
        cpu += ThreadCpuSeconds() - t0;
    }
    state.counters["core_percent"] = 100.0 * cpu / double(state.iterations());
    DestroySound();
    SetAudioOutput(nullptr);
}
BENCHMARK(BM_MixSevenChannels)->Unit(benchmark::kMillisecond);

// Reference: seven streams already at 44100 Hz stereo summed by SDL.
void BM_SdlMixSevenReadyStreams(benchmark::State& state) {
    std::vector<std::vector<int16_t>> streams(CDS::kBuffers, std::vector<int16_t>(size_t(kOutputRate) * 2));
    for (int s = 0; s < CDS::kBuffers; ++s)
        for (int f = 0; f < kOutputRate; ++f)
            streams[s][size_t(f) * 2] = streams[s][size_t(f) * 2 + 1] =
                static_cast<int16_t>(12000 * std::sin(2 * M_PI * 220.0 * (s + 1) * f / kOutputRate));
    std::vector<int16_t> out(size_t(kPiece) * 2);
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        for (int done = 0; done < kOutputRate; done += kPiece) {
            const int n = std::min(kPiece, kOutputRate - done);
            std::memset(out.data(), 0, size_t(n) * 4);
            for (int s = 0; s < CDS::kBuffers; ++s)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                                   reinterpret_cast<const Uint8*>(streams[s].data() + size_t(done) * 2),
                                   AUDIO_S16SYS, Uint32(n) * 4, 100);
            benchmark::DoNotOptimize(out.data());
        }
        cpu += ThreadCpuSeconds() - t0;
    }
    state.counters["core_percent"] = 100.0 * cpu / double(state.iterations());
}
BENCHMARK(BM_SdlMixSevenReadyStreams)->Unit(benchmark::kMillisecond);

void BM_VorbisOurs(benchmark::State& state) {
    if (!Folder().ogg) return state.SkipWithError("ffmpeg could not make the Ogg file");
    const std::vector<uint8_t> bytes = Folder().Bytes("music.ogg");
    size_t frames = 0;
    for (auto _ : state) {
        CPcmStream stream;
        if (!stream.OpenBytes(bytes)) return state.SkipWithError("our decoder refused the file");
        std::vector<int16_t> pcm;
        stream.DecodeAll(pcm);
        frames = pcm.size() / 2;
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()) * frames / kOutputRate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisOurs)->Unit(benchmark::kMillisecond);

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

size_t MemRead(void* ptr, size_t size, size_t count, void* src) {
    Memory* m = static_cast<Memory*>(src);
    const size_t n = std::min(size * count, m->bytes->size() - m->pos);
    std::memcpy(ptr, m->bytes->data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}

int MemSeek(void* src, ogg_int64_t offset, int whence) {
    Memory* m = static_cast<Memory*>(src);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(m->bytes->size())) return -1;
    m->pos = size_t(to);
    return 0;
}

long MemTell(void* src) { return long(static_cast<Memory*>(src)->pos); }

// Reference: libvorbisfile from memory into one growing buffer.
void BM_VorbisLibvorbisfile(benchmark::State& state) {
    if (!Folder().ogg) return state.SkipWithError("ffmpeg could not make the Ogg file");
    const std::vector<uint8_t> bytes = Folder().Bytes("music.ogg");
    size_t frames = 0;
    for (auto _ : state) {
        Memory m{&bytes};
        OggVorbis_File vf;
        ov_callbacks cb{MemRead, MemSeek, nullptr, MemTell};
        if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return state.SkipWithError("libvorbisfile refused");
        const int channels = ov_info(&vf, -1)->channels;
        std::vector<int16_t> pcm(size_t(ov_pcm_total(&vf, -1)) * channels);
        size_t at = 0;
        int section = 0;
        for (;;) {
            const size_t room = (pcm.size() - at) * 2;
            if (room == 0) break;
            const long n = ov_read(&vf, reinterpret_cast<char*>(pcm.data() + at), int(std::min<size_t>(room, 65536)),
                                   0, 2, 1, &section);
            if (n <= 0) break;
            at += size_t(n) / 2;
        }
        frames = at / channels;
        ov_clear(&vf);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()) * frames / kOutputRate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisLibvorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
