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
#include "story/SaveData.h"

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
    uint32_t* px = back_->Pixels(0);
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
    if (!covered) std::memset(px, 0, count * 4);
    for (int i = 0; i < 30; ++i)
        if (g_sprites[i]) g_sprites[i]->Draw(back_.get(), false);

    // Letterbox, in units of 8 rows; the bottom band only with a top band.
    const int top = g_saveData.flags[kFlagLetterboxTop];
    if (top != 0) {
        const int topRows = std::min(top * 8, kScreenHeight);
        std::memset(px, 0, size_t(topRows) * kScreenWidth * 4);
        const int bottomRow = g_saveData.flags[kFlagLetterboxBottom] * 8;
        if (bottomRow < kScreenHeight)
            std::memset(px + size_t(bottomRow) * kScreenWidth, 0,
                        size_t(kScreenHeight - bottomRow) * kScreenWidth * 4);
    }
    // Dimming belongs to the fast path only.
    if (g_mmxAvailable) {
        const int dim = g_saveData.flags[kFlagDim];
        const int dim2 = static_cast<int8_t>(g_saveData.flags[kFlagDim2]);
        if (dim != 0) ScaleBrightness(px, kScreenWidth, kScreenHeight, -dim);
        if (dim2 != 0) ScaleBrightness(px, kScreenWidth, kScreenHeight, 2 * dim2);
    }
    for (int i = 30; i < kSpriteCount; ++i)
        if (g_sprites[i]) g_sprites[i]->Draw(back_.get(), false);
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
    f.pixels = back_->Pixels(0);
    f.width = kScreenWidth;
    f.height = kScreenHeight;
    f.dx = shakeX_;
    f.dy = shakeY_;
    f.zoom = zoom_;
    host().Present(f);
}

}  // namespace talex
