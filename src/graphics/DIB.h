// The screen object: the 800x600 back buffer and the screen-wide effects.
#pragma once

#include <memory>

#include "graphics/DIBitmap.h"

namespace talex {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

class CDIB {
public:
    bool Create();
    void Destroy();
    bool IsValid() const { return back_ && back_->IsValid(); }
    CDIBitmap* BackBuffer() { return back_.get(); }

    void SetWindowed(bool w) { windowed_ = w; }
    bool Windowed() const { return windowed_; }
    void SetShakeY(int v) { shakeY_ = v; }
    int ShakeY() const { return shakeY_; }
    void SetShakeX(int v) { shakeX_ = v; }
    int ShakeX() const { return shakeX_; }
    bool SetZoom(int level);
    int Zoom() const { return zoom_; }
    bool SetFill(bool on, int r, int g, int b);

    // Rebuilds the back buffer from the sprite slots.
    void Compose();
    // Hands the finished back buffer to the window (a synchronous repaint).
    void Present();

private:
    std::unique_ptr<CDIBitmap> back_;
    bool windowed_ = true;
    int shakeX_ = 0, shakeY_ = 0;
    bool fill_ = false;
    int fillR_ = 0, fillG_ = 0, fillB_ = 0;
    int zoom_ = 0;
};

extern CDIB* g_screen;

}  // namespace talex
