// The screen object: the 800x600 back buffer, its composition from the 260
// sprite slots, and the screen-wide effects (shake, zoom, solid fill).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "record/SaveData.h"

namespace talex {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// Entries of the script's flag array that composition reads (with kFlagDim,
// the first dim level).
constexpr int kFlagDim2 = 2034;            // second dim level (signed)
constexpr int kFlagLetterboxTop = 2035;    // rows / 8 cleared at the top
constexpr int kFlagLetterboxBottom = 2036; // first row / 8 cleared at the bottom

// Composes and presents every frame, changed or not (the idle saving off;
// for comparing the two).
extern bool g_composeEveryFrame;

// A rectangle of the screen in pixels; empty when it has no area.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Meets(const ScreenRect& o) const {
        return !Empty() && !o.Empty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    // The smallest rectangle holding both.
    ScreenRect With(const ScreenRect& o) const;
    // The part inside the screen.
    ScreenRect OnScreen() const;
};

class CDIB {
public:
    CDIB() = default;
    ~CDIB() { Destroy(); }
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    // Creates the back buffer (reports "バックバッファが作れない" on failure).
    bool Create();
    // Frees the back buffer, turns the fill mode off and the zoom to 0.
    void Destroy();
    bool IsValid() const { return back_ && back_->IsValid(); }
    // The back buffer for writing: an effect that draws into it after
    // Compose has its frame presented even when nothing else changed, and
    // the next Compose rebuilds it.
    CDIBitmap* BackBuffer() {
        invalidated_ = true;
        PresentWhole();
        return back_.get();
    }
    const CDIBitmap* BackBuffer() const { return back_.get(); }
    bool IsBackBuffer(const CDIBitmap* b) const { return b && b == back_.get(); }

    void SetWindowed(bool w) { windowed_ = w; }
    bool Windowed() const { return windowed_; }
    void SetShakeY(int v) {
        if (v != shakeY_) PresentWhole();
        shakeY_ = v;
    }
    int ShakeY() const { return shakeY_; }
    void SetShakeX(int v) {
        if (v != shakeX_) PresentWhole();
        shakeX_ = v;
    }
    int ShakeX() const { return shakeX_; }
    // Clamped to 0..255; fails without a back buffer.
    bool SetZoom(int level);
    int Zoom() const { return zoom_; }
    // On: the screen shows only this colour; off keeps the colour.
    bool SetFill(bool on, int r, int g, int b);
    bool Fill() const { return fill_; }

    // Rebuilds the back buffer: the scene slots 0-29 (letterboxed and
    // dimmed by the flags above), then the overlay slots 30-259. When
    // nothing drawn changed since the last composition (no sprite or
    // screen setter, no sprite in motion, the same flags, no Invalidate),
    // the back buffer already holds this frame and is left alone; when
    // only sprites that change by themselves did (an animation, a motion,
    // a fade step), only the rectangle they cover is rebuilt.
    bool Compose();
    // The part of the back buffer the last Compose rebuilt: empty when it
    // kept the frame, the whole screen when it composed all of it.
    const ScreenRect& Composed() const { return composed_; }
    // Hands the finished back buffer to the window (a synchronous repaint)
    // with the part that changed since the last present; a frame already
    // shown only keeps the pace of the display.
    void Present();
    // Something drawn changed outside the sprite and screen setters (pixels
    // written straight into a sprite's picture, say): the next redraw must
    // compose again even if no setter was called.
    void Invalidate() {
        invalidated_ = true;
        PresentWhole();
    }

    // An area that its owner draws over every composed frame (the read
    // ratio of debug mode). A composition that rebuilds part of it rebuilds
    // all of it, and the owner draws again, with DrawOverComposed, whenever
    // Composed() meets it. Empty: none.
    void SetOverlayArea(const ScreenRect& area) { overlay_ = area.OnScreen(); }
    // Draws over the frame just composed, inside the overlay area: what
    // `draw` writes into the back buffer is part of that frame, and neither
    // makes the next Compose start again nor counts as a change.
    void DrawOverComposed(const std::function<void(CDIBitmap&)>& draw);

private:
    // Rebuilds only the rectangle of the sprites that change by themselves;
    // false (nothing done) when the frame must be composed whole.
    bool ComposeChanged();
    void PresentWhole() { presentPending_ = pendingWhole_ = true; }

    std::unique_ptr<CDIBitmap> back_;
    bool windowed_ = true;
    int shakeX_ = 0, shakeY_ = 0;
    bool fill_ = false;
    int fillR_ = 0, fillG_ = 0, fillB_ = 0;
    int zoom_ = 0;
    bool invalidated_ = true;
    bool presentPending_ = true;
    bool pendingWhole_ = true;    // the whole frame is to be presented
    ScreenRect pendingRect_;      // else this part of it
    ScreenRect composed_;
    ScreenRect overlay_;
    // Where each slot's sprite was drawn by the compositions that made the
    // back buffer (empty: not on screen); valid after a whole composition.
    ScreenRect drawn_[kSpriteCount];
    bool drawnValid_ = false;
    // What the last composition was made from, besides the sprites.
    struct Inputs {
        uint64_t generation = 0;
        uint8_t letterboxTop = 0, letterboxBottom = 0, dim = 0, dim2 = 0;
        bool fast = false;
        bool operator==(const Inputs& o) const {
            return generation == o.generation && letterboxTop == o.letterboxTop &&
                   letterboxBottom == o.letterboxBottom && dim == o.dim && dim2 == o.dim2 &&
                   fast == o.fast;
        }
    };
    Inputs composedFrom_;
};

extern CDIB* g_screen;

}  // namespace talex
