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

ScreenRect ScreenRect::With(const ScreenRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const int x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

ScreenRect ScreenRect::OnScreen() const {
    if (Empty()) return ScreenRect{};
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, kScreenWidth), y1 = std::min(y + h, kScreenHeight);
    return x1 > x0 && y1 > y0 ? ScreenRect{x0, y0, x1 - x0, y1 - y0} : ScreenRect{};
}

namespace {

constexpr ScreenRect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};

ScreenRect RectOf(const CDIBSprite::Placement& p) {
    return p.onScreen ? ScreenRect{p.dx, p.dy, p.w, p.h} : ScreenRect{};
}

// The part of a placement that lies in columns x0..x1-1.
CDIBSprite::Placement ClipColumns(CDIBSprite::Placement p, int x0, int x1) {
    if (p.dx < x0) {
        p.sx += x0 - p.dx;
        p.w -= x0 - p.dx;
        p.dx = x0;
    }
    p.w = std::min(p.w, x1 - p.dx);
    p.onScreen = p.onScreen && p.w > 0;
    return p;
}

// Where a sprite that cannot be drawn in part may write: a text anywhere in
// the rows of its box and a line more on each side (ruby, hanging
// punctuation), a turned picture over the whole target, a mosaic where it
// was placed.
ScreenRect ReachOf(const CDIBSprite& s, const ScreenRect& placed) {
    if (s.IsText()) {
        const int pitch = std::max(s.TextSize(), 28);
        return ScreenRect{0, s.Y() - 2 * pitch, kScreenWidth, s.Height() + 4 * pitch};
    }
    if (s.Rotation() != 0) return kWholeScreen;
    return placed;
}

// True when the first scene picture drawn covers the whole screen opaquely.
bool SceneCoversScreen() {
    for (int i = 0; i < 30 && g_sprites[i]; ++i) {
        if (!g_sprites[i]->Visible() || !g_sprites[i]->HasContent()) continue;
        return g_sprites[i]->CoversTarget(kScreenWidth, kScreenHeight);
    }
    return false;
}

}  // namespace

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
    invalidated_ = true;
    PresentWhole();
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
    if (z != zoom_) PresentWhole();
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
    composed_ = ScreenRect{};
    if (!g_composeEveryFrame && !invalidated_ && now == composedFrom_) {
        bool active = false;
        for (int i = 0; i < kSpriteCount && !active; ++i) active = g_sprites[i] && g_sprites[i]->Active();
        if (!active || ComposeChanged()) return true;
    }
    composedFrom_ = now;
    invalidated_ = false;
    PresentWhole();
    composed_ = kWholeScreen;
    drawnValid_ = !fill_;
    for (ScreenRect& r : drawn_) r = ScreenRect{};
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
    const bool covered = SceneCoversScreen();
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
        // Layer by layer, each as its Draw would, keeping where it went.
        auto draw = [&](int i) {
            CDIBSprite* s = g_sprites[i];
            if (!s || !s->Visible() || !s->HasContent()) return;
            if (s->IsText()) {
                s->Draw(back_.get(), false);
                return;
            }
            s->Advance();
            const CDIBSprite::Placement p = s->Place(*back_);
            if (p.onScreen) s->Blit(*back_, p, 0, kScreenHeight);
            drawn_[i] = RectOf(p);
            s->Animate(p.onScreen);
        };
        if (!covered) clearRows(0, kScreenHeight);
        for (int i = 0; i < 30; ++i) draw(i);
        betweenRows(0, kScreenHeight);
        for (int i = 30; i < kSpriteCount; ++i) draw(i);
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
            drawn_[i] = RectOf(items[itemCount - 1].placement);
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

void CDIB::DrawOverComposed(const std::function<void(CDIBitmap&)>& draw) {
    if (!IsValid()) return;
    // Pixels asked for count as a change of the scene; these belong to the
    // frame, so the frame stays the one composed.
    const bool current = composedFrom_.generation == SceneGeneration();
    draw(*back_);
    if (current) composedFrom_.generation = SceneGeneration();
}

bool CDIB::ComposeChanged() {
    if (fill_ || !drawnValid_) return false;
    // Where the changing sprites were and where they go.
    ScreenRect dirty;
    for (int i = 0; i < kSpriteCount; ++i) {
        const CDIBSprite* s = g_sprites[i];
        if (!s || !s->Active()) continue;
        if (!s->DrawsByRows()) return false;
        dirty = dirty.With(drawn_[i]).With(RectOf(s->PlaceNext(*back_)));
    }
    dirty = dirty.OnScreen();
    if (dirty.Meets(overlay_)) dirty = dirty.With(overlay_);
    // Everything that is drawn whole keeps out of the rectangle.
    for (int i = 0; i < kSpriteCount && !dirty.Empty(); ++i) {
        const CDIBSprite* s = g_sprites[i];
        if (s && s->Visible() && s->HasContent() && !s->DrawsByRows() && ReachOf(*s, drawn_[i]).Meets(dirty))
            return false;
    }

    // The same drawing as a whole composition, in the rectangle's rows and
    // columns only; every sprite ticks as it would.
    uint32_t* px = UncountedPixels(*back_, 0);
    const bool covered = SceneCoversScreen();
    struct Item {
        CDIBSprite* sprite;
        CDIBSprite::Placement placement;
        bool inside;
    };
    Item items[kSpriteCount];
    int count30 = 0, itemCount = 0;
    const int x0 = dirty.x, x1 = dirty.x + dirty.w;
    for (int i = 0; i < kSpriteCount; ++i) {
        CDIBSprite* s = g_sprites[i];
        if (s && s->Visible() && s->HasContent() && !s->IsText()) {
            s->Advance();
            const CDIBSprite::Placement p = s->Place(*back_);
            drawn_[i] = RectOf(p);
            items[itemCount++] = Item{s, p, drawn_[i].Meets(dirty)};
        }
        if (i == 29) count30 = itemCount;
    }
    const int top = g_saveData.flags[kFlagLetterboxTop];
    const int topRows = top != 0 ? std::min(top * 8, kScreenHeight) : 0;
    const int bottomRow = top != 0 ? g_saveData.flags[kFlagLetterboxBottom] * 8 : kScreenHeight;
    const int dim = g_mmxAvailable ? g_saveData.flags[kFlagDim] : 0;
    const int dim2 = g_mmxAvailable ? static_cast<int8_t>(g_saveData.flags[kFlagDim2]) : 0;
    auto clearRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) std::memset(px + size_t(y) * kScreenWidth + x0, 0, size_t(x1 - x0) * 4);
    };
    auto blit = [&](const Item& item, int y0, int y1) {
        if (!item.inside) return;
        const CDIBSprite::Placement p = ClipColumns(item.placement, x0, x1);
        if (p.onScreen) item.sprite->Blit(*back_, p, y0, y1);
    };
    constexpr int kBandRows = 16;
    for (int y0 = dirty.y; y0 < dirty.y + dirty.h; y0 += kBandRows) {
        const int y1 = std::min(y0 + kBandRows, dirty.y + dirty.h);
        if (!covered) clearRows(y0, y1);
        for (int k = 0; k < count30; ++k) blit(items[k], y0, y1);
        clearRows(y0, std::min(y1, topRows));
        clearRows(std::max(y0, bottomRow), y1);
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = px + size_t(y) * kScreenWidth + x0;
            if (dim != 0) ScaleBrightness(row, x1 - x0, 1, -dim);
            if (dim2 != 0) ScaleBrightness(row, x1 - x0, 1, 2 * dim2);
        }
        for (int k = count30; k < itemCount; ++k) blit(items[k], y0, y1);
    }
    for (int k = 0; k < itemCount; ++k) items[k].sprite->Animate(items[k].placement.onScreen);
    composed_ = dirty;
    if (!dirty.Empty()) {
        presentPending_ = true;
        pendingRect_ = pendingRect_.With(dirty);
    }
    return true;
}

void CDIB::Present() {
    if (!IsValid()) return;
    if (!presentPending_ && !g_composeEveryFrame) {
        host().PresentUnchanged();
        return;
    }
    PresentFrame f;
    f.pixels = UncountedPixels(*back_, 0);
    f.width = kScreenWidth;
    f.height = kScreenHeight;
    f.dx = shakeX_;
    f.dy = shakeY_;
    f.zoom = zoom_;
    // A part of the picture only when it is shown as it is.
    if (!pendingWhole_ && !g_composeEveryFrame && shakeX_ == 0 && shakeY_ == 0 && zoom_ == 0) {
        f.changedX = pendingRect_.x;
        f.changedY = pendingRect_.y;
        f.changedW = pendingRect_.w;
        f.changedH = pendingRect_.h;
    }
    presentPending_ = pendingWhole_ = false;
    pendingRect_ = ScreenRect{};
    host().Present(f);
}

}  // namespace talex
