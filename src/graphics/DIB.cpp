#include "graphics/DIB.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/SystemError.h"
#include "record/SaveData.h"

namespace talex {

CDIB* g_screen = nullptr;
bool g_composeEveryFrame = false;

bool CDIB::Create() {
    back_.reset(new (std::nothrow) CDIBitmap);
    if (!back_) {
        ShowSystemError("SCRIPT", 92, Sj("バックバッファが作れない"), "");
        return false;
    }
    if (!back_->Create(kScreenWidth, kScreenHeight, 1, false)) {
        back_.reset();
        ShowSystemError("SCRIPT", 98, Sj("バックバッファが作れない"), "");
        return false;
    }
    invalidated_ = presentPending_ = true;
    return true;
}

void CDIB::Destroy() {
    back_.reset();
    fill_ = false;
    zoom_ = 0;
}

bool CDIB::SetZoom(int level) {
    if (!IsValid()) return false;
    const int z = std::clamp(level, 0, 255);
    presentPending_ |= z != zoom_;
    zoom_ = z;
    return true;
}

bool CDIB::SetFill(bool on, int r, int g, int b) {
    if (!IsValid()) return false;
    invalidated_ = true;
    fill_ = on;
    if (on) {
        fillR_ = r;
        fillG_ = g;
        fillB_ = b;
    }
    return true;
}

bool CDIB::Compose() {
    if (!IsValid()) return false;
    // The flags are compared, not trusted to be reported: scripts write
    // them straight into the record.
    Inputs now;
    now.generation = SceneGeneration();
    now.letterboxTop = g_saveData.flags[kFlagLetterboxTop];
    now.letterboxBottom = g_saveData.flags[kFlagLetterboxBottom];
    now.dim = g_saveData.flags[kFlagDim];
    now.dim2 = g_saveData.flags[kFlagDim2];
    now.fast = g_mmxAvailable;
    bool changed = g_composeEveryFrame || invalidated_ || !(now == composedFrom_);
    for (int i = 0; i < kSpriteCount && !changed; ++i) changed = g_sprites[i] && g_sprites[i]->Active();
    if (!changed) return true;
    composedFrom_ = now;
    invalidated_ = false;
    presentPending_ = true;
    // Drawing itself writes pixels (a text renderer into the back buffer,
    // say): what is counted while the frame is drawn is part of this frame.
    // Something that changes by itself while drawing calls Invalidate.
    struct CountAfterDrawing {
        Inputs& inputs;
        ~CountAfterDrawing() { inputs.generation = SceneGeneration(); }
    } countAfterDrawing{composedFrom_};
    uint32_t* px = UncountedPixels(*back_, 0);
    const size_t count = size_t(kScreenWidth) * kScreenHeight;
    if (fill_) {
        talex::Fill(px, fillR_, fillG_, fillB_, 0, count);
        return true;
    }
    // The first picture drawn usually covers the whole screen opaquely;
    // only when it does not is the screen cleared before the scene.
    bool covered = false;
    for (int i = 0; i < 30 && g_sprites[i]; ++i) {
        if (!g_sprites[i]->Visible() || !g_sprites[i]->HasContent()) continue;
        covered = g_sprites[i]->CoversTarget(kScreenWidth, kScreenHeight);
        break;
    }
    // Letterbox, in units of 8 rows; the bottom band only with a top band.
    const int top = g_saveData.flags[kFlagLetterboxTop];
    const int topRows = top != 0 ? std::min(top * 8, kScreenHeight) : 0;
    const int bottomRow = top != 0 ? g_saveData.flags[kFlagLetterboxBottom] * 8 : kScreenHeight;
    // Dimming belongs to the fast path only.
    const int dim = g_mmxAvailable ? g_saveData.flags[kFlagDim] : 0;
    const int dim2 = g_mmxAvailable ? static_cast<int8_t>(g_saveData.flags[kFlagDim2]) : 0;
    auto clearRows = [&](int y0, int y1) {
        if (y1 > y0) std::memset(px + size_t(y0) * kScreenWidth, 0, size_t(y1 - y0) * kScreenWidth * 4);
    };
    // What lies between the scene and the overlay, for rows y0..y1-1.
    auto betweenRows = [&](int y0, int y1) {
        clearRows(y0, std::min(y1, topRows));
        clearRows(std::max(y0, bottomRow), y1);
        uint32_t* rows = px + size_t(y0) * kScreenWidth;
        if (dim != 0) ScaleBrightness(rows, kScreenWidth, y1 - y0, -dim);
        if (dim2 != 0) ScaleBrightness(rows, kScreenWidth, y1 - y0, 2 * dim2);
    };

    bool byRows = true;
    for (int i = 0; i < kSpriteCount && byRows; ++i) byRows = !g_sprites[i] || g_sprites[i]->DrawsByRows();
    if (!byRows) {
        if (!covered) clearRows(0, kScreenHeight);
        for (int i = 0; i < 30; ++i)
            if (g_sprites[i]) g_sprites[i]->Draw(back_.get(), false);
        betweenRows(0, kScreenHeight);
        for (int i = 30; i < kSpriteCount; ++i)
            if (g_sprites[i]) g_sprites[i]->Draw(back_.get(), false);
        return true;
    }

    // The frame in bands of rows, every layer of a band before the next
    // band: a band of the back buffer stays in the processor's cache while
    // all its layers are drawn, instead of going to memory once per layer.
    // Every kernel works row by row, so the pixels are those of drawing
    // layer after layer over the whole screen.
    struct Item {
        CDIBSprite* sprite;
        CDIBSprite::Placement placement;
    };
    Item items[kSpriteCount];
    int count30 = 0, itemCount = 0;
    for (int i = 0; i < kSpriteCount; ++i) {
        CDIBSprite* s = g_sprites[i];
        if (s && s->Visible() && s->HasContent()) {
            s->Advance();
            items[itemCount++] = Item{s, s->Place(*back_)};
        }
        if (i == 29) count30 = itemCount;
    }
    constexpr int kBandRows = 16;
    for (int y0 = 0; y0 < kScreenHeight; y0 += kBandRows) {
        const int y1 = std::min(y0 + kBandRows, kScreenHeight);
        if (!covered) clearRows(y0, y1);
        for (int k = 0; k < count30; ++k) items[k].sprite->Blit(*back_, items[k].placement, y0, y1);
        betweenRows(y0, y1);
        for (int k = count30; k < itemCount; ++k) items[k].sprite->Blit(*back_, items[k].placement, y0, y1);
    }
    for (int k = 0; k < itemCount; ++k) items[k].sprite->Animate(items[k].placement.onScreen);
    return true;
}

void CDIB::Present() {
    if (!IsValid()) return;
    if (!presentPending_ && !g_composeEveryFrame) {
        host().PresentUnchanged();
        return;
    }
    presentPending_ = false;
    PresentFrame f;
    f.pixels = UncountedPixels(*back_, 0);
    f.width = kScreenWidth;
    f.height = kScreenHeight;
    f.dx = shakeX_;
    f.dy = shakeY_;
    f.zoom = zoom_;
    host().Present(f);
}

}  // namespace talex
