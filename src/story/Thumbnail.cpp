/*
 * Composes a save's thumbnail from the live sprites and writes it as BMP files. WriteThumbnails
 * gives the sprites the save's visibility and draws the scene slots into an off-screen canvas. It
 * mosaics the scene when MosaicTable names the background, dims it, draws the window and upper
 * slots, and then puts the visibility back. SmallThumbnail shrinks the frame and BmpFile encodes
 * it. MosaicTable is built once on first use and kept until ResetMosaicTable frees it, so the next
 * lookup reads the content again.
 */
#include "story/Thumbnail.h"

#include <cctype>
#include <cstring>

#include "files/ContentFile.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "graphics/PixelOps.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/PlayerFiles.h"
#include "platform/SafeWrite.h"
#include "record/SaveData.h"
#include "story/SaveLoad.h"

namespace talex {

namespace {

constexpr int kMosaicBlock = 16;

std::vector<std::string>* g_mosaic = nullptr;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const std::vector<std::string>& MosaicTable() {
    if (!g_mosaic) {
        g_mosaic = new std::vector<std::string>;
        // Names from content.ini are converted to CP932 and lowercased so that InMosaicTable can
        // compare them with a lowercased background name. Rows with an empty first field are
        // skipped.
        if (const auto* rows = GameContent().Section("Mosaic")) {
            for (const auto& row : *rows)
                if (!row.empty() && !row[0].empty()) g_mosaic->push_back(Lower(Utf8ToCp932(row[0])));
        } else {
            *g_mosaic = {"ehas0301", "ehho0101", "ehwa0904"};
        }
    }
    return *g_mosaic;
}

void ResetMosaicTable() {
    delete g_mosaic;
    g_mosaic = nullptr;
}

bool InMosaicTable(const std::string& name) {
    // Names not starting with E or e are rejected before the table is built or searched.
    if (name.empty() || (name[0] != 'E' && name[0] != 'e')) return false;
    std::string lower = Lower(name);
    for (const std::string& n : MosaicTable())
        if (n == lower) return true;
    return false;
}

std::string BmpFile(const uint32_t* px, int width, int height) {
    // Each BMP row is padded to a multiple of 4 bytes: a width of 800 gives 2400 bytes, and a
    // width of 321 gives 963, rounded up to 964.
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t imageBytes = static_cast<uint32_t>(rowBytes) * height;
    std::string out;
    out.reserve(54 + imageBytes);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    // This is a 14-byte file header and a 40-byte info header, which together make the 54-byte
    // pixel offset. A positive height marks the rows as stored bottom-up.
    out += "BM";
    u32(54 + imageBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(imageBytes);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // Rows go out last first because of the bottom-up order. Each pixel keeps its low three bytes,
    // and the top byte is dropped.
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = px + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            out += static_cast<char>(row[x] & 0xFF);
            out += static_cast<char>((row[x] >> 8) & 0xFF);
            out += static_cast<char>((row[x] >> 16) & 0xFF);
        }
        for (int pad = width * 3; pad < rowBytes; ++pad) out += '\0';
    }
    return out;
}

std::vector<uint32_t> SmallThumbnail(std::vector<uint32_t> s) {
    const int w = kScreenWidth, h = kScreenHeight;
    // Every 2x2 block gets the per-byte mean of its four pixels: bytes 10, 11, 12 and 13 sum to
    // 46, and 46/4 gives 11. The top-left pixel of each block then carries that block's average.
    for (int y = 0; y + 1 < h; y += 2)
        for (int x = 0; x + 1 < w; x += 2) {
            uint32_t* p[4] = {&s[size_t(y) * w + x], &s[size_t(y) * w + x + 1],
                              &s[size_t(y + 1) * w + x], &s[size_t(y + 1) * w + x + 1]};
            uint32_t mean = 0;
            for (int c = 0; c < 32; c += 8) {
                uint32_t sum = 0;
                for (uint32_t* q : p) sum += (*q >> c) & 0xFF;
                mean |= (sum / 4) << c;
            }
            for (uint32_t* q : p) *q = mean;
        }
    std::vector<uint32_t> out;
    out.reserve(320 * 240);
    for (int y = 0; y < h; ++y) {
        // Of 600 rows, 300 are even and 60 of those are multiples of 10, which leaves 240. Of 800
        // columns, the same rule leaves 400 − 80 = 320.
        if (y % 2 != 0 || y % 10 == 0) continue;
        for (int x = 0; x < w; ++x)
            if (x % 2 == 0 && x % 10 != 0) out.push_back(s[size_t(y) * w + x]);
    }
    return out;
}

bool WriteThumbnails(int slot, const uint8_t* visibility) {
    CDIBitmap canvas;
    if (!canvas.Create(kScreenWidth, kScreenHeight, 1, true)) return false;
    uint32_t* px = canvas.Pixels(0);
    const size_t count = size_t(kScreenWidth) * kScreenHeight;
    std::memset(px, 0, count * 4);
    // 1. The scene as it was before the screen opened.
    uint8_t now[190];
    // The current visibility is kept only for slots that hold a sprite, and only those are
    // restored later.
    for (int i = 0; i < 190; ++i)
        if (CDIBSprite* sp = g_sprites[i]) {
            now[i] = sp->Visible();
            sp->SetVisible(visibility[i]);
        }
    for (int i = 0; i < 30; ++i)
        if (g_sprites[i]) g_sprites[i]->Draw(&canvas, false);
    // 2. Pictures the game keeps from small views are mosaicked.
    std::string background(g_saveData.layerNames[0], strnlen(g_saveData.layerNames[0], 64));
    if (InMosaicTable(background)) {
        // The mosaic reads from a copy so that it can write its output over the canvas.
        std::vector<uint32_t> copy(px, px + count);
        CopyMosaic(px, kScreenWidth, copy.data(), kScreenWidth, kScreenHeight, kScreenWidth,
                   kMosaicBlock);
    }
    // 3.
    const int dim = g_saveData.flags[kFlagDim];
    if (dim != 0) ScaleBrightness(px, kScreenWidth, kScreenHeight, -dim);
    // The window slots and the upper slots are drawn after the dimming, so the dimming leaves them
    // untouched.
    for (int i = 30; i < 80; ++i)
        if (g_sprites[i]) g_sprites[i]->Draw(&canvas, false);
    for (int i = 130; i < 190; ++i)
        if (g_sprites[i]) g_sprites[i]->Draw(&canvas, false);
    // 6. Hidden again.
    for (int i = 0; i < 190; ++i)
        if (CDIBSprite* sp = g_sprites[i]) sp->SetVisible(now[i]);
    bool ok = true;
    // 4.
    if (g_config.samSaveBig) {
        std::string path = PlayerFileWritePath(ThumbnailName(slot, true));
        // A failed large file still lets the small one be written, and either failure makes the
        // result false.
        ok &= !path.empty() && WriteFileAtomic(path, BmpFile(px, kScreenWidth, kScreenHeight));
    }
    // 5.
    std::vector<uint32_t> small = SmallThumbnail(std::vector<uint32_t>(px, px + count));
    std::string path = PlayerFileWritePath(ThumbnailName(slot, false));
    ok &= !path.empty() && WriteFileAtomic(path, BmpFile(small.data(), 320, 240));
    return ok;
}

}  // namespace talex
