// Saving and loading a slot, as the player waits for them.
//
// Save: the record (1,930,924 bytes with its checksum) and both thumbnails
// (the scene composed, dimmed and shrunk to 320x240, and the 800x600
// picture), each written through a temporary file that is flushed to the
// disk and renamed. Beside it, in the same run: the same bytes written to
// one file with fwrite and fsync, the least any safe save can cost.
//
// Load: the file read and checked, the script positioned at the saved
// message, the scene, window and page rebuilt, and the screen composed and
// presented. Beside it: reading the same bytes with fread.
//
// The counter "frame_share" is the share of a 16.7 ms display frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "platform/Encoding.h"
#include "platform/QuietHost.h"
#include "script/Script.h"
#include "story/Fonts.h"
#include "story/MessageWindow.h"
#include "record/SaveData.h"
#include "story/SaveLoad.h"
#include "story/Thumbnail.h"

namespace {

using namespace talex;

constexpr double kFrameSeconds = 1.0 / 60;

struct Game {
    QuietHost host;
    CDIB screen;
    CScript script;
    std::string dir;
    uint8_t visibility[kSpriteCount] = {};

    Game() {
        host.Install();
        CpuInfo info;
        DetectCpu(info);
        char tmpl[] = "/tmp/talex-bench-save-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directory(dir + "/scr");
        if (chdir(dir.c_str()) != 0) std::abort();
        std::string text = "N" + Sj("auto_ret_off\r\nwindow 0 20 400 0 0 16 20 26 3 NULL 0 0\r\n"
                                    "vo t001\r\n「保存と読み込みの時間を測る」\r\nret\r\n");
        std::ofstream("scr/open.scr", std::ios::binary) << text;
        FreshRecord(g_saveData);
        screen.Create();
        g_screen = &screen;
        CreateSprites();
        MakeFonts();
        g_script = &script;
        script.LoadScript("scr\\open.scr", &g_saveData, true);
        // A full-screen background and the first message.
        std::mt19937 rng(5);
        CDIBSprite& bg = *g_sprites[0];
        bg.CreateBox(800, 600, 1, true);
        for (int i = 0; i < 800 * 600; ++i) bg.Image()->Pixels(0)[i] = 0xFF000000u | (rng() & 0xFFFFFF);
        for (int i = 0; i < 4; ++i) script.Step();
        for (int i = 0; i < kSpriteCount; ++i) visibility[i] = g_sprites[i]->Visible();
    }
    ~Game() {
        g_script = nullptr;
        std::filesystem::remove_all(dir);
    }
};

Game& TheGame() {
    static Game* g = new Game;
    return *g;
}

void BM_SaveWithThumbnails(benchmark::State& state) {
    Game& g = TheGame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveSlot(1));
        benchmark::DoNotOptimize(WriteThumbnails(1, g.visibility));
    }
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveWithThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSameBytesReference(benchmark::State& state) {
    TheGame();
    const size_t bytes = sizeof(tagSAVE_DATA) + (54 + 800 * 600 * 3) + (54 + 320 * 240 * 3);
    std::vector<char> data(bytes, 7);
    for (auto _ : state) {
        FILE* f = std::fopen("reference.bin", "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteSameBytesReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadUntilRedrawn(benchmark::State& state) {
    Game& g = TheGame();
    SaveSlot(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadSlot(2, false));
        g.screen.Compose();
        g.screen.Present();
    }
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadUntilRedrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSameBytesReference(benchmark::State& state) {
    TheGame();
    SaveSlot(3);
    std::vector<char> data(sizeof(tagSAVE_DATA));
    for (auto _ : state) {
        FILE* f = std::fopen("Save003.dat", "rb");
        benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
    }
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadSameBytesReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
