// Movie and MIDI costs.
//
// Movie: a 20-second 640x480 MPEG-1 movie at 30 pictures a second (made by
// ffmpeg when the benchmark starts, from a moving test picture), played by
// our player: every picture decoded, scaled to 800x600 and converted to the
// back buffer's 32-bit format. Beside it, the ffmpeg command-line program on
// the same file with the same work (one thread, bilinear scale to 800x600,
// BGRA, no output), its processor time taken from the child's usage. The
// counter "ms_per_frame" is processor milliseconds per 800x600 picture and
// "frame_share_pct" its share of one 16.7 ms display frame. The "WithSound"
// run plays the same pictures with an MPEG audio track through the mixer.
//
// MIDI: a General MIDI file of five instruments and drums, rendered by the
// engine's synthesizer into the mixer in device-sized pieces; "core_pct" is
// the share of one core it takes (processor time per second of sound).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"
#include "platform/QuietHost.h"
#include "sound/DS.h"
#include "sound/Midi.h"
#include "sound/Movie.h"

namespace {

using namespace talex;

constexpr int kFrames = 600;  // 20 s at 30 pictures a second

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double ChildCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

const std::string& MovieFile(bool sound) {
    static std::string paths[2];
    std::string& p = paths[sound];
    if (p.empty()) {
        p = "/tmp/talex-bench-movie-" + std::to_string(getpid()) + (sound ? "-a" : "") + ".mpg";
        std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=30:d=20 ";
        if (sound) cmd += "-f lavfi -i sine=frequency=440:d=20 -c:a mp2 -b:a 192k ";
        cmd += "-c:v mpeg1video -b:v 4M -f mpeg " + p;
        if (std::system(cmd.c_str()) != 0) p = "-";
    }
    return p;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class PullOutput : public AudioOutput {
public:
    bool Start(AudioSource*) override { return true; }
    void Stop() override {}
};

void SetUpMixer() {
    static QuietHost host;
    static PullOutput output;
    host.Install();
    SetAudioOutput(&output);
    if (!g_ds) CreateSound();
}

// Plays the whole movie as fast as it decodes; answers the pictures shown.
int PlayMovie(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& screen, bool mix) {
    CDSMovie movie;
    if (!movie.OpenBytes(bytes)) return 0;
    movie.Start();
    std::vector<int16_t> out(735 * 2);
    int shown = 0;
    for (uint64_t ms = 0;; ms += 1000 / 60) {
        CDSMovie::State s = movie.Advance(ms);
        if (movie.HasNewPicture() && movie.Draw(screen.data())) ++shown;
        if (mix) g_ds->Render(out.data(), 735);
        if (s != CDSMovie::State::kPlaying || ms > 25000) break;
    }
    return shown;
}

double g_oursMs = 0, g_ffmpegMs = 0;

void MovieOurs(benchmark::State& state, bool sound) {
    const std::string& path = MovieFile(sound);
    if (path == "-") {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    SetUpMixer();
    const std::vector<uint8_t> bytes = ReadAll(path);
    std::vector<uint32_t> screen(800 * 600);
    int frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        double t0 = ProcessCpuSeconds();
        frames += PlayMovie(bytes, screen, sound);
        cpu += ProcessCpuSeconds() - t0;
    }
    const double ms = frames ? cpu * 1000 / frames : 0;
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["frame_share_pct"] = ms / 16.667 * 100;
    if (!sound) g_oursMs = ms;
}

void BM_MovieOurs(benchmark::State& state) { MovieOurs(state, false); }
void BM_MovieOursWithSound(benchmark::State& state) { MovieOurs(state, true); }

void BM_MovieFfmpegCommandLine(benchmark::State& state) {
    const std::string& path = MovieFile(false);
    if (path == "-") {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const std::string cmd = "ffmpeg -nostdin -loglevel error -threads 1 -i " + path +
                            " -filter_threads 1 -vf scale=800:600:flags=bilinear,format=bgra -f null -";
    double cpu = 0;
    for (auto _ : state) {
        double t0 = ChildCpuSeconds();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        cpu += ChildCpuSeconds() - t0;
    }
    const double ms = cpu * 1000 / (kFrames * double(state.iterations()));
    state.counters["ms_per_frame"] = ms;
    state.counters["frame_share_pct"] = ms / 16.667 * 100;
    g_ffmpegMs = ms;
}

// A General MIDI piece: piano chords, a bass line, strings, a flute melody,
// a guitar and drums on channel 10, sixteen bars at 120 beats a minute.
std::vector<uint8_t> TypicalMidi() {
    struct Event {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    std::vector<Event> events;
    auto note = [&](uint32_t at, int ch, int key, uint32_t len, int vel) {
        events.push_back({at, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}});
        events.push_back({at + len, {uint8_t(0x80 | ch), uint8_t(key), 0}});
    };
    const int programs[6] = {0, 33, 48, 73, 25, 0};
    for (int ch = 0; ch < 5; ++ch) events.push_back({0, {uint8_t(0xC0 | ch), uint8_t(programs[ch])}});
    const int roots[4] = {60, 57, 53, 55};
    for (int bar = 0; bar < 16; ++bar) {
        const uint32_t t = bar * 1920;
        const int r = roots[bar % 4];
        for (int b = 0; b < 4; ++b) {
            for (int k : {r, r + 4, r + 7}) note(t + b * 480, 0, k, 440, 70);
            note(t + b * 480, 1, r - 24, 400, 90);
            note(t + b * 480, 9, b % 2 ? 38 : 36, 100, 100);
            for (int e = 0; e < 2; ++e) note(t + b * 480 + e * 240, 9, 42, 60, 70);
            for (int e = 0; e < 2; ++e) note(t + b * 480 + e * 240, 4, r + 12 + (e ? 7 : 4), 200, 60);
            note(t + b * 480, 3, r + 12 + (b * 2) % 7, 440, 80);
        }
        for (int k : {r, r + 4, r + 7, r + 12}) note(t, 2, k, 1900, 50);
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    uint32_t last = 0;
    for (const Event& e : events) {
        uint32_t d = e.tick - last;
        last = e.tick;
        uint8_t v[5];
        int n = 0;
        v[n++] = d & 0x7F;
        while (d >>= 7) v[n++] = 0x80 | (d & 0x7F);
        while (n) track.push_back(v[--n]);
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(b);
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(track.size() >> s));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void BM_MidiIntoTheMixer(benchmark::State& state) {
    SetUpMixer();
    if (FindSoundFont("").empty()) {
        state.SkipWithError("no General MIDI SoundFont");
        return;
    }
    const std::vector<uint8_t> midi = TypicalMidi();
    std::vector<int16_t> out(1024 * 2);
    if (StartMidi(midi, nullptr) != MidiStatus::kOk) {
        state.SkipWithError("the MIDI did not start");
        return;
    }
    double seconds = 0, played = 0, cpu = 0;
    for (auto _ : state) {
        if (played > 30) {  // the piece lasts 32 seconds: start it again
            state.PauseTiming();
            StartMidi(midi, nullptr);
            played = 0;
            state.ResumeTiming();
        }
        double t0 = ProcessCpuSeconds();
        for (int i = 0; i < 43; ++i) g_ds->Render(out.data(), 1024);  // one second
        cpu += ProcessCpuSeconds() - t0;
        seconds += 43 * 1024 / 44100.0;
        played += 43 * 1024 / 44100.0;
    }
    state.counters["core_pct"] = seconds > 0 ? 100 * cpu / seconds : 0;
    StopMidi();
}

}  // namespace

BENCHMARK(BM_MovieOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MovieOursWithSound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MovieFfmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MidiIntoTheMixer)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_oursMs > 0 && g_ffmpegMs > 0)
        std::printf("ratio %-28s / %-24s = %.3f\n", "BM_MovieOurs", "BM_MovieFfmpegCommandLine",
                    g_oursMs / g_ffmpegMs);
    benchmark::Shutdown();
    for (bool sound : {false, true})
        if (MovieFile(sound) != "-") std::remove(MovieFile(sound).c_str());
    return 0;
}
