// The screen object: the 800x600 back buffer, its composition from the 260
// sprite slots, and the screen-wide effects (shake, zoom, solid fill).
#pragma once

#include <memory>

#include "graphics/DIBitmap.h"

namespace talex {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// Entries of the script's flag array that composition reads.
constexpr int kFlagDim = 2021;             // dim level (unsigned)
constexpr int kFlagDim2 = 2034;            // second dim level (signed)
constexpr int kFlagLetterboxTop = 2035;    // rows / 8 cleared at the top
constexpr int kFlagLetterboxBottom = 2036; // first row / 8 cleared at the bottom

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
    CDIBitmap* BackBuffer() { return back_.get(); }

    void SetWindowed(bool w) { windowed_ = w; }
    bool Windowed() const { return windowed_; }
    void SetShakeY(int v) { shakeY_ = v; }
    int ShakeY() const { return shakeY_; }
    void SetShakeX(int v) { shakeX_ = v; }
    int ShakeX() const { return shakeX_; }
    // Clamped to 0..255; fails without a back buffer.
    bool SetZoom(int level);
    int Zoom() const { return zoom_; }
    // On: the screen shows only this colour; off keeps the colour.
    bool SetFill(bool on, int r, int g, int b);
    bool Fill() const { return fill_; }

    // Rebuilds the back buffer: the scene slots 0-29 (letterboxed and
    // dimmed by the flags above), then the overlay slots 30-259.
    bool Compose();
    // Hands the finished back buffer to the window (a synchronous repaint).
    void Present();
    // Something drawn changed outside the sprite and screen setters (pixels
    // written straight into a sprite's picture, say): the next redraw must
    // compose again even if no setter was called.
    void Invalidate() { invalidated_ = true; }

private:
    std::unique_ptr<CDIBitmap> back_;
    bool windowed_ = true;
    int shakeX_ = 0, shakeY_ = 0;
    bool fill_ = false;
    int fillR_ = 0, fillG_ = 0, fillB_ = 0;
    int zoom_ = 0;
    bool invalidated_ = true;
};

extern CDIB* g_screen;

}  // namespace talex
