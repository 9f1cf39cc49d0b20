#include "graphics/DIB.h"

#include "platform/Host.h"

namespace talex {

CDIB* g_screen = nullptr;

bool CDIB::Create() {
    back_ = std::make_unique<CDIBitmap>();
    if (!back_->Create(kScreenWidth, kScreenHeight, 1, true)) {
        back_.reset();
        return false;
    }
    return true;
}

void CDIB::Destroy() {
    back_.reset();
    fill_ = false;
    zoom_ = 0;
}

bool CDIB::SetZoom(int level) {
    if (!IsValid()) return false;
    zoom_ = level < 0 ? 0 : level > 255 ? 255 : level;
    return true;
}

bool CDIB::SetFill(bool on, int r, int g, int b) {
    if (!IsValid()) return false;
    fill_ = on;
    if (on) {
        fillR_ = r;
        fillG_ = g;
        fillB_ = b;
    }
    return true;
}

void CDIB::Compose() {
    if (!IsValid()) return;
    // Sprite composition arrives with the sprite layers; until then the
    // screen shows the fill colour or black.
    uint32_t c = 0xFF000000u;
    if (fill_) c |= (fillR_ & 255) << 16 | (fillG_ & 255) << 8 | (fillB_ & 255);
    back_->Clear(c);
}

void CDIB::Present() {
    if (!IsValid()) return;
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
