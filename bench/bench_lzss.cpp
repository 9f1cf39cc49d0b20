// LZSS decompression of a packed 800x600 picture, beside memcpy of the same
// output bytes. Throughput is counted in bytes of output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "files/Lzss.h"

namespace {

// A 24-bit 800x600 BMP like a background: sky and ground gradients, flat
// walls, a noisy textured strip, and dithering speckles.
const std::vector<uint8_t>& Picture() {
    // Built on the first call and kept for the process. The fixed seed makes every run pack and
    // time the same bytes.
    static const std::vector<uint8_t> bmp = [] {
        const int w = 800, h = 600, row = w * 3;
        // Each row is 800 × 3 = 2400 bytes, already a multiple of four, so rows need no padding.
        // The file is 54 + 2400 × 600 = 1,440,054 bytes.
        std::vector<uint8_t> b(54 + size_t(row) * h, 0);
        // Writes v little-endian, the byte order of BMP header fields.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
        };
        b[0] = 'B';
        b[1] = 'M';
        put32(2, uint32_t(b.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, w);
        put32(22, h);
        b[26] = 1;
        b[28] = 24;
        std::mt19937 rng(2024);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &b[54 + size_t(y) * row + x * 3];
                if (y < 250) {  // sky: a vertical gradient
                    p[0] = uint8_t(255 - y / 3);
                    p[1] = uint8_t(180 - y / 4);
                    p[2] = uint8_t(90 + y / 5);
                } else if (x > 450 && x < 700 && y < 520) {  // a flat wall with a window
                    bool window = x > 520 && x < 620 && y > 300 && y < 400;
                    p[0] = window ? 200 : 120;
                    p[1] = window ? 220 : 110;
                    p[2] = window ? 230 : 100;
                } else if (y > 540) {  // gravel: noise
                    // Random values give few repeats for the packer to find, unlike the gradients
                    // and the flat wall.
                    uint8_t v = uint8_t(90 + rng() % 60);
                    p[0] = v;
                    p[1] = uint8_t(v + 5);
                    p[2] = uint8_t(v + 10);
                } else {  // ground: a diagonal gradient with speckles
                    p[0] = uint8_t(40 + (x + y) / 16);
                    p[1] = uint8_t(100 + x / 10);
                    p[2] = uint8_t(60 + y / 12);
                    if (rng() % 23 == 0) p[1] = uint8_t(p[1] + 7);
                }
            }
        return b;
    }();
    return bmp;
}

const std::vector<uint8_t>& Packed() {
    // Packed once from the picture, so compressing is never part of the decompression timing.
    static const std::vector<uint8_t> packed =
        talex::LzssCompress(Picture().data(), Picture().size());
    return packed;
}

void BM_LzssDecompress(benchmark::State& state) {
    const std::vector<uint8_t>& in = Packed();
    std::vector<uint8_t> out(Picture().size());
    for (auto _ : state) {
        size_t n = talex::LzssDecompress(in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        // Makes the writes into out count as observable, so the decompression into it cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, so comparing is not timed. The last iteration's output stands
    // for all of them.
    if (out != Picture()) state.SkipWithError("decompressed picture differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    // Packed size over picture size: 0.25 would mean the packed data is a quarter of the picture.
    state.counters["ratio"] = double(in.size()) / double(out.size());
}
BENCHMARK(BM_LzssDecompress)->Unit(benchmark::kMicrosecond);

void BM_MemcpyReference(benchmark::State& state) {
    const std::vector<uint8_t>& in = Picture();
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        // Keeps the copy from being removed, just as in the decompression loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMicrosecond);

void BM_LzssCompress(benchmark::State& state) {
    const std::vector<uint8_t>& in = Picture();
    // The returned vector goes through DoNotOptimize, so the whole compression is kept.
    for (auto _ : state) benchmark::DoNotOptimize(talex::LzssCompress(in.data(), in.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_LzssCompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
