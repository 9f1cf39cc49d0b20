// Decoding PSD documents from memory: an 800x600 three-channel RLE
// document beside stb_image reading the same bytes, and a layered
// four-channel document (four 400x600 layers with transparency), which
// stb_image cannot read layer by layer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#include <stb_image.h>

#include "RatioMain.h"
#include "graphics/DIBitmap.h"
#include "platform/QuietHost.h"

namespace {

using namespace talex;
using Bytes = std::vector<uint8_t>;


// Big-endian, the byte order of every PSD field.
void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}

// PackBits as Photoshop writes it: runs of 3 or more repeat, the rest literal.
Bytes PackRow(const uint8_t* p, int n) {
    Bytes out;
    int i = 0;
    while (i < n) {
        // Counts the bytes from i that equal p[i], up to 128, the longest run one header can give.
        int run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        if (run >= 3) {
            // The header is 1 - run as a signed byte, from -2 for a run of 3 to -127 for 128. For
            // example, A A A A B C packs to FD A 01 B C.
            out.push_back(uint8_t(1 - run));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        int lit = 0;
        while (i + lit < n && lit < 128) {
            // A literal stops just before three equal bytes, so the next pass packs them as a run.
            // Pairs stay literal.
            if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]) break;
            ++lit;
        }
        // The header is lit - 1, from 0 for one byte to 127 for 128.
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), p + i, p + i + lit);
        i += lit;
    }
    return out;
}

// Planes of w x h bytes, RLE-packed with their row byte-count table.
Bytes PackPlanes(const std::vector<Bytes>& planes, int w, int h, bool withCompression) {
    // The row byte counts of every plane come first in one table, then all packed rows in the same
    // order, plane by plane.
    Bytes table, rows;
    for (const Bytes& plane : planes)
        for (int y = 0; y < h; ++y) {
            Bytes r = PackRow(plane.data() + size_t(y) * w, w);
            Be16(table, uint32_t(r.size()));
            rows.insert(rows.end(), r.begin(), r.end());
        }
    Bytes out;
    // Compression code 1 marks RLE data. Each layer channel carries its own code, so the layered
    // file calls this once per channel.
    if (withCompression) Be16(out, 1);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

Bytes Header(int channels, int w, int h) {
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Be16(b, channels);
    // Height is written before width, the PSD order.
    Be32(b, h);
    Be32(b, w);
    Be16(b, 8);
    Be16(b, 3);
    // The colour-mode data and image resources sections are empty: only their zero lengths.
    Be32(b, 0);
    Be32(b, 0);
    return b;
}

// A background-like picture: smooth gradients with flat areas and noise.
std::vector<Bytes> Background(int w, int h) {
    std::mt19937 rng(3);
    std::vector<Bytes> planes(3, Bytes(size_t(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The top third is one flat colour that packs into long runs. Below it, up to 11 of
            // noise is added before masking to 255, so at x 799 the value 254 + 11 wraps to 9.
            const bool sky = y < h / 3;
            const int noise = sky ? 0 : int(rng() % 12);
            planes[0][y * w + x] = uint8_t(sky ? 90 : (x * 255 / w + noise) & 255);
            planes[1][y * w + x] = uint8_t(sky ? 140 : (y * 255 / h + noise) & 255);
            planes[2][y * w + x] = uint8_t(sky ? 220 : ((x + y) / 6 + noise) & 255);
        }
    return planes;
}

Bytes CompositePsd() {
    const int w = 800, h = 600;
    Bytes b = Header(3, w, h);
    Be32(b, 0);  // no layers
    Bytes data = PackPlanes(Background(w, h), w, h, true);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes LayeredPsd() {
    // Four 400-wide, full-height layers placed 130 apart at left 0, 130, 260 and 390. The last
    // ends at 790, inside the 800 canvas.
    const int w = 800, h = 600, lw = 400, layers = 4;
    std::mt19937 rng(5);
    std::vector<Bytes> channelData;  // per layer, 4 channels
    Bytes records;
    for (int l = 0; l < layers; ++l) {
        std::vector<Bytes> planes(4, Bytes(size_t(lw) * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < lw; ++x) {
                const double dx = (x - 200) / 130.0, dy = (y - 340) / 280.0;
                const double d = std::sqrt(dx * dx + dy * dy);
                // Alpha is solid inside d 0.97, zero past 1.0 and ramped between them. For
                // example, d 0.985 gives 0.015 / 0.03 × 255 = 127.
                const int a = d < 0.97 ? 255 : d > 1.0 ? 0 : int((1.0 - d) / 0.03 * 255);
                const size_t i = size_t(y) * lw + x;
                planes[0][i] = uint8_t(a ? 200 + (x / 40) : 0);
                planes[1][i] = uint8_t(a ? 150 + (y / 60) : 0);
                planes[2][i] = uint8_t(a ? 120 + rng() % 4 : 0);
                planes[3][i] = uint8_t(a);
            }
        const int left = l * 130;
        Be32(records, 0);
        Be32(records, uint32_t(left));
        Be32(records, h);
        Be32(records, uint32_t(left + lw));
        Be16(records, 4);
        // Channel -1 is the layer's transparency. Channel ids are written as 16-bit values.
        const int ids[4] = {0, 1, 2, -1};
        std::vector<Bytes> packed;
        for (int c = 0; c < 4; ++c) packed.push_back(PackPlanes({planes[c]}, lw, h, true));
        for (int c = 0; c < 4; ++c) {
            Be16(records, uint16_t(ids[c]));
            // The length given for each channel includes its own compression word.
            Be32(records, uint32_t(packed[c].size()));
        }
        // Blend signature and normal mode, opacity 255, then zero clipping, flags and filler.
        records.insert(records.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        Be32(records, 0);
        for (Bytes& p : packed) channelData.push_back(std::move(p));
    }
    Bytes info;
    // The layer count is written negated, 0xFFFC for four layers.
    Be16(info, uint16_t(-layers));
    info.insert(info.end(), records.begin(), records.end());
    for (const Bytes& c : channelData) info.insert(info.end(), c.begin(), c.end());
    Bytes b = Header(4, w, h);
    // The section length counts the layer-info length word and the global mask length word written
    // after it: 4 + 4 = 8 bytes beyond info.
    Be32(b, uint32_t(info.size() + 8));
    Be32(b, uint32_t(info.size()));
    b.insert(b.end(), info.begin(), info.end());
    Be32(b, 0);  // global mask info
    // The merged image (not read by the engine for layered documents).
    std::vector<Bytes> flat = Background(w, h);
    // A fully opaque fourth plane makes the merged image match the header's four channels.
    flat.push_back(Bytes(size_t(w) * h, 255));
    Bytes data = PackPlanes(flat, w, h, true);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Installed with SetHost at the start of each of our benchmarks; the stb_image ones never use it.
QuietHost g_host;

void BM_PsdCompositeOurs(benchmark::State& state) {
    SetHost(&g_host);
    // Built outside the timed loop, so only decoding is measured.
    const Bytes file = CompositePsd();
    for (auto _ : state) {
        CDIBitmap bmp;
        if (!bmp.LoadPsdFromMemory(file.data(), file.size(), "bench.psd")) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bmp.Pixels(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["file_kB"] = double(file.size()) / 1024;
}
BENCHMARK(BM_PsdCompositeOurs)->Unit(benchmark::kMicrosecond);

void BM_PsdCompositeStb(benchmark::State& state) {
    const Bytes file = CompositePsd();
    for (auto _ : state) {
        int w, h, n;
        // Asks for four channels, so stb_image returns RGBA whatever the file holds.
        stbi_uc* px = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        if (!px) state.SkipWithError("stb could not decode");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_PsdCompositeStb)->Unit(benchmark::kMicrosecond);

void BM_PsdLayeredOurs(benchmark::State& state) {
    SetHost(&g_host);
    const Bytes file = LayeredPsd();
    for (auto _ : state) {
        CDIBitmap bmp;
        // One frame per layer is expected, and any other count is reported as a failure.
        if (!bmp.LoadPsdFromMemory(file.data(), file.size(), "layers.psd") || bmp.FrameCount() != 4)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bmp.Pixels(3));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["file_kB"] = double(file.size()) / 1024;
}
BENCHMARK(BM_PsdLayeredOurs)->Unit(benchmark::kMicrosecond);

// stb_image on the same layered file reads only the merged image.
void BM_PsdLayeredMergedStb(benchmark::State& state) {
    const Bytes file = LayeredPsd();
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* px = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        if (!px) state.SkipWithError("stb could not decode");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
}
BENCHMARK(BM_PsdLayeredMergedStb)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Only the composite pair is compared, because there both sides decode the same merged
    // picture.
    return talex::bench::RunWithRatios(argc, argv, {{"BM_PsdCompositeOurs", "BM_PsdCompositeStb"}});
}
