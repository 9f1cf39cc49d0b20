/*
 * Implements the sprite slots: loading or creating a sprite's content, the setters that change
 * what it draws, and the per-tick drawing that also advances motion, fades and animation.
 * Positions, velocities and targets are 16.16 fixed point, and X(), Y() and placement truncate
 * them to whole pixels. Each change to drawn state calls NoteSceneChange so that the screen
 * composes again. Draw runs Advance, Place, Blit and Animate in that order; a screen drawing in
 * row bands calls those parts itself, while CoversTarget, PlaceNext and Active predict the next
 * Draw without changing the sprite. CreateSprites fills the global slot array, ResetSprites
 * empties its sprites and DestroySprites deletes them.
 */
#include "graphics/DIBSprite.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/PixelOps.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/SystemError.h"

namespace talex {

// Every slot stays null until CreateSprites, which is why Slot() and the loops below check for
// null.
CDIBSprite* g_sprites[kSpriteCount] = {};

namespace {

// While this is null, Draw returns true for a text sprite without drawing anything.
TextRenderer g_textRenderer = nullptr;

// Reported by X() and Y() for a sprite with no content, which puts it just off the right and
// bottom edges.
constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

// The shift is done on the unsigned value so that negative pixels convert too: -1 becomes
// 0xFFFF0000, which is -65536 read back as int32.
int32_t ToFixed(int pixels) { return static_cast<int32_t>(static_cast<uint32_t>(pixels) << 16); }

// Motion sums are formed in 64 bits and clamped, so a position pinned at the int32 limit stays
// there rather than wrapping to the other side.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Installing or changing the renderer changes how every text sprite looks, so the scene is marked
// changed.
void SetTextRenderer(TextRenderer renderer) {
    g_textRenderer = renderer;
    NoteSceneChange();
}

CDIBSprite::CDIBSprite(int number) : number_(number) {}

CDIBSprite::~CDIBSprite() { NoteSceneChange(); }

// Brightness, opacity, position and size are left alone; Load and CreateBox set them again. The
// fileName_ is cleared, so Load must store the new name after calling this.
void CDIBSprite::Release() {
    NoteSceneChange();
    image_.reset();
    hasText_ = false;
    std::string().swap(text_);
    visible_ = 0;
    vx_ = vy_ = 0;
    targetX_ = targetY_ = 10000;
    opacityStep_ = brightnessStep_ = 0;
    frameCount_ = 1;
    frame_ = 0;
    stopAtEnd_ = 0;
    animate_ = 1;
    frameDelay_ = 1;
    countdown_ = 1;
    rotation_ = 0;
    mosaic_ = 0;
    grey_ = 0;
    initialX_ = initialY_ = 0;
    modified_ = 0;
    fileName_.clear();
}

// Shared by every Load, even one that keeps the decoded image, so that reloading the same file
// still restarts the sprite at (0, 0), fully lit and opaque, on frame 0.
void CDIBSprite::ResetDisplay() {
    NoteSceneChange();
    loadTime_ = clock().Ticks();
    visible_ = 1;
    x_ = y_ = 0;
    vx_ = vy_ = 0;
    opacityStep_ = brightnessStep_ = 0;
    targetX_ = targetY_ = 10000;
    brightness_ = opacity_ = 255;
    rotation_ = 0;
    frame_ = 0;
    stopAtEnd_ = 0;
    animate_ = 1;
    frameDelay_ = 1;
    grey_ = 0;
    modified_ = 0;
}

bool CDIBSprite::Load(const std::string& fileName) {
    NoteSceneChange();
    // The file is decoded again when the picture was recoloured (modified_), when there is no
    // image, or when the name differs ignoring case; otherwise only the frame count and display
    // state are refreshed.
    if (modified_ || !image_ || !EqualsNoCase(fileName, fileName_)) {
        Release();
        fileName_ = fileName.substr(0, 255);
        image_.reset(new (std::nothrow) CDIBitmap);
        if (!image_) {
            ShowSystemError("SCRIPT", 236, Sj("メモリが足りません"), fileName);
            // A failed load leaves the sprite empty, so HasContent is false and the content
            // setters refuse it.
            Release();
            return false;
        }
        if (!image_->Load(fileName)) {
            ShowSystemError("SCRIPT", 242, Sj("ファイルが開けません"), fileName);
            Release();
            return false;
        }
        width_ = image_->Width();
        height_ = image_->Height();
    }
    frameCount_ = image_->FrameCount();
    ResetDisplay();
    return true;
}

bool CDIBSprite::CreateBox(int width, int height, int frames, bool opaque) {
    NoteSceneChange();
    // Release runs before allocating, so a failed creation leaves an empty sprite rather than the
    // old picture.
    Release();
    image_.reset(new (std::nothrow) CDIBitmap);
    if (!image_ || !image_->Create(width, height, frames, opaque)) {
        image_.reset();
        ShowSystemError("SCRIPT", 307, Sj("ボックスが作れません"), "");
        return false;
    }
    visible_ = 1;
    opacity_ = brightness_ = 255;
    width_ = width;
    height_ = height;
    x_ = y_ = 0;
    frameCount_ = frames;
    return true;
}

bool CDIBSprite::CreateText(const std::string& text, void* font, uint32_t colour, int textSize,
                            int width, int height, uint8_t styleFlag) {
    NoteSceneChange();
    Release();
    text_ = text;
    hasText_ = true;
    font_ = font;
    textColour_ = colour;
    textSize_ = textSize;
    width_ = width;
    height_ = height;
    textStyleFlag_ = styleFlag;
    brightness_ = 255;
    visible_ = 1;
    vx_ = vy_ = 0;
    // -1 marks a text sprite the renderer has not yet processed; SetTextState is how the renderer
    // records its progress.
    textState_ = -1;
    return true;
}

// Unlike the other setters this works on an empty sprite. Because the target is moved to the new
// position, any velocity stops on the next Advance: at x=100 with vx=65536 the step goes past the
// target and snaps back, with vx set to 0.
bool CDIBSprite::SetPosition(int x, int y) {
    NoteSceneChange();
    x_ = targetX_ = ToFixed(x);
    y_ = targetY_ = ToFixed(y);
    initialX_ = x;
    initialY_ = y;
    return true;
}

bool CDIBSprite::SetVelocity(int vx, int vy) {
    if (!HasContent()) return false;
    NoteSceneChange();
    vx_ = vx;
    vy_ = vy;
    return true;
}

bool CDIBSprite::SetTarget(int x, int y) {
    if (!HasContent()) return false;
    NoteSceneChange();
    // The int16_t cast wraps the pixel value first, so 40000 becomes -25536 before it is shifted
    // into 16.16.
    targetX_ = ToFixed(static_cast<int16_t>(x));
    targetY_ = ToFixed(static_cast<int16_t>(y));
    return true;
}

bool CDIBSprite::SetOpacityStep(int step) {
    if (!HasContent()) return false;
    NoteSceneChange();
    opacityStep_ = step;
    return true;
}

bool CDIBSprite::SetBrightnessStep(int step) {
    if (!HasContent()) return false;
    NoteSceneChange();
    brightnessStep_ = step;
    return true;
}

// Division truncates toward zero: a position of -1.5 pixels (-98304) gives -1, not -2.
int CDIBSprite::X() const { return HasContent() ? x_ / 65536 : kScreenW; }
int CDIBSprite::Y() const { return HasContent() ? y_ / 65536 : kScreenH; }

bool CDIBSprite::SetBrightness(int v) {
    if (!HasContent()) return false;
    NoteSceneChange();
    brightness_ = std::clamp(v, 0, 255);
    return true;
}

bool CDIBSprite::SetOpacity(int v) {
    if (!HasContent()) return false;
    NoteSceneChange();
    opacity_ = std::clamp(v, 0, 255);
    return true;
}

bool CDIBSprite::SetMosaic(int v) {
    if (!HasContent()) return false;
    NoteSceneChange();
    mosaic_ = std::clamp(v, 0, 255);
    return true;
}

bool CDIBSprite::SetRotation(int degrees) {
    if (!HasContent()) return false;
    NoteSceneChange();
    rotation_ = degrees;
    return true;
}

bool CDIBSprite::SetVisible(uint8_t v) {
    if (!HasContent()) return false;
    NoteSceneChange();
    visible_ = v;
    return true;
}

bool CDIBSprite::SetStopAtEnd(uint8_t v) {
    if (!HasContent()) return false;
    NoteSceneChange();
    stopAtEnd_ = v;
    return true;
}

bool CDIBSprite::StopAnimation(uint8_t stop) {
    if (!HasContent()) return false;
    NoteSceneChange();
    animate_ = stop ? 0 : 1;
    return true;
}

bool CDIBSprite::SetFrameDelay(int ticks) {
    if (!HasContent()) return false;
    NoteSceneChange();
    frameDelay_ = countdown_ = ticks;
    return true;
}

bool CDIBSprite::SetFrame(int n) {
    if (!HasContent()) return false;
    NoteSceneChange();
    // Values past the end select the last frame; with a frame count of 0 the min gives -1, which
    // the next line raises to 0.
    frame_ = n > 0 ? std::min(n, frameCount_ - 1) : 0;
    if (frame_ < 0) frame_ = 0;
    return true;
}

bool CDIBSprite::SetUseAlpha(uint8_t v) {
    if (!image_) return false;
    NoteSceneChange();
    image_->SetUseAlpha(v);
    return true;
}

bool CDIBSprite::SetGrey(uint8_t v) {
    if (!HasContent()) return false;
    NoteSceneChange();
    grey_ = v;
    return true;
}

bool CDIBSprite::HitTest(int x, int y) const {
    if (!visible_ || !image_) return false;
    const int lx = x - X(), ly = y - Y();
    // The screen point is first made local to the sprite's top-left corner and checked against the
    // sprite's own size. The alpha byte of the current frame then decides the hit.
    if (lx < 0 || ly < 0 || lx >= width_ || ly >= height_) return false;
    const uint32_t* px = static_cast<const CDIBitmap&>(*image_).Pixels(frame_);
    if (!px || lx >= image_->Width() || ly >= image_->Height()) return false;
    return (px[size_t(ly) * image_->Width() + lx] >> 24) != 0;
}

bool CDIBSprite::ApplyRgb(int redPercent, int greenPercent, int bluePercent) {
    if (!image_ || !image_->Pixels(0)) return false;
    // Only frame 0 is recoloured, width times height pixels. modified_ makes the next Load of the
    // same name decode the file again rather than keep this picture.
    ScaleRgb(image_->Pixels(0), size_t(image_->Width()) * image_->Height(), redPercent,
             greenPercent, bluePercent);
    modified_ = 1;
    NoteSceneChange();
    return true;
}

bool CDIBSprite::ApplyHsv(int hueDegrees, int saturationPercent, int valuePercent) {
    if (!image_ || !image_->Pixels(0)) return false;
    ShiftHsv(image_->Pixels(0), size_t(image_->Width()) * image_->Height(), hueDegrees,
             saturationPercent, valuePercent);
    modified_ = 1;
    NoteSceneChange();
    return true;
}

bool CDIBSprite::CopyFrom(const CDIBitmap* source, int sx, int sy, int sourceFrame, int destFrame,
                          int width, int height) {
    const uint32_t* src = source ? source->Pixels(sourceFrame) : nullptr;
    if (!src) {
        ShowSystemError("SCRIPT", 1455, Sj("ソースのデータがありません"), "");
        return false;
    }
    uint32_t* dst = image_ ? image_->Pixels(destFrame) : nullptr;
    if (!dst) return false;
    const int dw = image_->Width(), dh = image_->Height();
    const int sw = source->Width(), shh = source->Height();
    if (width < 0) width = dw;
    if (height < 0) height = dh;
    NoteSceneChange();
    // Only pixels that exist on both sides are copied.
    const int x0 = std::max(0, -sx), y0 = std::max(0, -sy);
    const int x1 = std::min({width, dw, sw - sx});
    const int y1 = std::min({height, dh, shh - sy});
    for (int y = y0; y < y1; ++y) {
        if (x1 <= x0) break;
        std::memcpy(dst + size_t(y) * dw + x0, src + size_t(sy + y) * sw + sx + x0,
                    size_t(x1 - x0) * 4);
    }
    return true;
}

namespace {

// One tick of motion along one axis: stop at the target once it has been passed.
int32_t Moved(int32_t pos, int32_t v, int32_t target) {
    const int32_t next = Saturate(int64_t(pos) + v);
    return (v > 0 && next > target) || (v < 0 && next < target) ? target : next;
}

}  // namespace

bool CDIBSprite::CoversTarget(int targetWidth, int targetHeight) const {
    // Excluded are sprites whose next draw reads the target (transparency, opacity below 255), the
    // grey, mosaic and rotated paths, text, and invisible sprites. A brightness below 255 still
    // writes every pixel.
    if (!visible_ || hasText_ || !image_ || image_->UseAlpha() || grey_ || mosaic_ >= 16 ||
        rotation_ != 0 || opacity_ < 255 || !static_cast<const CDIBitmap&>(*image_).Pixels(frame_))
        return false;
    FrameBounds b = image_->Bounds(frame_);
    const int iw = image_->Width(), ih = image_->Height();
    b.left = std::clamp(b.left, 0, iw);
    b.top = std::clamp(b.top, 0, ih);
    b.width = std::clamp(b.width, 0, iw - b.left);
    b.height = std::clamp(b.height, 0, ih - b.top);
    // The predicted position is used because Draw advances the sprite before placing it.
    const int64_t dx = int64_t(Moved(x_, vx_, targetX_) / 65536) + b.left;
    const int64_t dy = int64_t(Moved(y_, vy_, targetY_) / 65536) + b.top;
    return dx <= 0 && dy <= 0 && dx + b.width >= targetWidth && dy + b.height >= targetHeight;
}

bool CDIBSprite::Draw(CDIBitmap* target, bool record) {
    // Returning here skips Advance and Animate, so a hidden sprite's motion, fades and animation
    // pause until it is shown again.
    if (!visible_) return true;
    if (!target || !UncountedPixels(*target, 0)) return false;
    if (hasText_) {
        if (g_textRenderer) g_textRenderer(*this, *target);
        return true;
    }
    if (!image_) return true;
    // Advance must come before Place so that the picture lands at this tick's position. Animate
    // comes after Blit so that the frame just drawn is the one recorded in drawnFrame_.
    Advance();
    const Placement p = Place(*target);
    if (p.onScreen) Blit(*target, p, 0, target->Height());
    Animate(p.onScreen);
    return true;
}

bool CDIBSprite::DrawsByRows() const {
    if (!visible_) return true;
    if (hasText_) return false;
    if (!image_) return true;
    // A mosaic block takes its colour from the block's first row, a turned
    // picture fills the whole target: those draw whole.
    return mosaic_ < 16 && (image_->UseAlpha() || grey_ || rotation_ == 0);
}

void CDIBSprite::Advance() {
    // Motion: stop at the target once it has been passed.
    x_ = Saturate(int64_t(x_) + vx_);
    y_ = Saturate(int64_t(y_) + vy_);
    if ((vx_ > 0 && x_ > targetX_) || (vx_ < 0 && x_ < targetX_)) {
        x_ = targetX_;
        vx_ = 0;
    }
    if ((vy_ > 0 && y_ > targetY_) || (vy_ < 0 && y_ < targetY_)) {
        y_ = targetY_;
        vy_ = 0;
    }
    // Fades.
    auto fade = [](int& level, int& step) {
        if (!step) return;
        const int64_t v = int64_t(level) + step;
        if (v >= 256) {
            level = 255;
            step = 0;
        } else if (v < 0) {
            level = 0;
            step = 0;
        } else {
            level = int(v);
        }
    };
    fade(brightness_, brightnessStep_);
    fade(opacity_, opacityStep_);
}

CDIBSprite::Placement CDIBSprite::Place(const CDIBitmap& target) const { return PlaceAt(target, x_, y_); }

CDIBSprite::Placement CDIBSprite::PlaceNext(const CDIBitmap& target) const {
    return PlaceAt(target, Moved(x_, vx_, targetX_), Moved(y_, vy_, targetY_));
}

CDIBSprite::Placement CDIBSprite::PlaceAt(const CDIBitmap& target, int32_t x, int32_t y) const {
    // Placement of the frame's opaque bounds, clipped to the target.
    Placement p;
    if (!image_ || !static_cast<const CDIBitmap&>(*image_).Pixels(frame_)) return p;
    const int tw = target.Width(), th = target.Height();
    FrameBounds b = image_->Bounds(frame_);
    const int iw = image_->Width(), ih = image_->Height();
    // Bounds set from outside are kept inside the picture.
    b.left = std::clamp(b.left, 0, iw);
    b.top = std::clamp(b.top, 0, ih);
    b.width = std::clamp(b.width, 0, iw - b.left);
    b.height = std::clamp(b.height, 0, ih - b.top);
    // Example: at x=-5 with bounds starting at 0 and 20 wide, dx becomes 0, sx 5 and w 15. At
    // dx=790 on an 800-wide target, w is cut to 10.
    int64_t dx = int64_t(x / 65536) + b.left, dy = int64_t(y / 65536) + b.top;
    int64_t sx = b.left, sy = b.top, w = b.width, h = b.height;
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    w = std::min<int64_t>(w, tw - dx);
    h = std::min<int64_t>(h, th - dy);
    p.onScreen = w > 0 && h > 0;
    p.dx = int(dx);
    p.dy = int(dy);
    p.sx = int(sx);
    p.sy = int(sy);
    p.w = int(std::max<int64_t>(w, 0));
    p.h = int(std::max<int64_t>(h, 0));
    return p;
}

void CDIBSprite::Blit(CDIBitmap& target, const Placement& p, int fromRow, int toRow) {
    const uint32_t* pixels = image_ ? static_cast<const CDIBitmap&>(*image_).Pixels(frame_) : nullptr;
    if (!pixels || !p.onScreen) return;
    const int tw = target.Width(), th = target.Height();
    const int iw = image_->Width(), ih = image_->Height();
    // This path fills the whole target from the turned picture over the size both have in common,
    // ignoring the placement and the band rows. It is why DrawsByRows rejects these sprites.
    if (rotation_ != 0 && !image_->UseAlpha() && !grey_ && mosaic_ < 16) {
        // The whole target is filled from the picture turned about its
        // centre; only the part both have in common is used.
        CopyRotated(UncountedPixels(target, 0), tw, pixels, iw, std::min(tw, iw), std::min(th, ih), rotation_);
        return;
    }
    // The rows of the placement that fall in fromRow..toRow-1.
    const int y0 = std::max(p.dy, fromRow), y1 = std::min(p.dy + p.h, toRow);
    if (y1 <= y0) return;
    uint32_t* dst = UncountedPixels(target, 0) + size_t(y0) * tw + p.dx;
    // The source starts as many rows into the placement as y0 is below its top, so consecutive
    // bands continue the same picture.
    const uint32_t* src = pixels + size_t(p.sy + (y0 - p.dy)) * iw + p.sx;
    const int cw = p.w, ch = y1 - y0;
    // Mosaic blocks are an even number of pixels: 16 and 32 give 2, 48 gives 4.
    const int n = ((mosaic_ >> 4) + 1) & ~1;
    // With transparency the order is mosaic, then full opacity (with or without brightness), then
    // partial opacity; an opacity of 0 draws nothing. Without transparency, grey comes first and
    // ignores opacity and brightness.
    if (image_->UseAlpha()) {
        if (mosaic_ >= 16) {
            CopyMosaic(dst, tw, src, cw, ch, iw, n);
        } else if (opacity_ == 255) {
            if (brightness_ == 255)
                BlendAlpha(dst, tw, src, cw, ch, iw);
            else
                BlendAlphaBright(dst, tw, src, cw, ch, iw, brightness_);
        } else if (opacity_ > 0) {
            BlendAlphaOpacity(dst, tw, src, cw, ch, iw, opacity_);
        }
    } else if (grey_) {
        CopyGrey(dst, tw, src, cw, ch, iw);
    } else if (mosaic_ >= 16) {
        CopyMosaic(dst, tw, src, cw, ch, iw, n);
    } else if (opacity_ < 255) {
        // A picture without transparency fades as a whole (a background
        // cross-fade from one BMP to another); brightness is not applied,
        // as for a picture with transparency at an opacity.
        if (opacity_ > 0) BlendOpacity(dst, tw, src, cw, ch, iw, opacity_);
    } else if (brightness_ == 255) {
        CopyPlain(dst, tw, src, cw, ch, iw);
    } else {
        CopyBright(dst, tw, src, cw, ch, iw, brightness_);
    }
}

void CDIBSprite::Animate(bool onScreen) {
    // The frame this composition drew; a frame chosen after it has yet to
    // be drawn by the next one.
    drawnFrame_ = frame_;
    // Animation advances only while the sprite is on screen.
    if (onScreen && animate_ && countdown_ > 0 && --countdown_ == 0) {
        countdown_ = frameDelay_;
        // At the end the frame holds on the last one or wraps to 0; with a frame count of 0, the
        // -1 is raised to 0 on the next line.
        if (++frame_ >= frameCount_) frame_ = stopAtEnd_ ? frameCount_ - 1 : 0;
        if (frame_ < 0) frame_ = 0;
    }
}

bool CDIBSprite::Active() const {
    if (!visible_ || !image_ || hasText_) return false;
    if (vx_ || vy_ || opacityStep_ || brightnessStep_) return true;
    // A frame that the animation moved on to after the last composition
    // (its last one, say, where it stops) is still to be shown.
    if (frame_ != drawnFrame_) return true;
    // An animation shows a new frame from time to time unless it stopped
    // on its last one.
    return animate_ && countdown_ > 0 && frameCount_ > 1 && !(stopAtEnd_ && frame_ == frameCount_ - 1);
}

void CreateSprites() {
    NoteSceneChange();
    // Slots that already exist are kept, so calling this again only fills the empty ones, each
    // numbered by its slot.
    for (int i = 0; i < kSpriteCount; ++i)
        if (!g_sprites[i]) g_sprites[i] = new CDIBSprite(i);
}

void ResetSprites() {
    // Each Release notes the scene change itself. The sprites stay allocated, so the slots remain
    // usable afterwards.
    for (CDIBSprite* s : g_sprites)
        if (s) s->Release();
}

void DestroySprites() {
    NoteSceneChange();
    for (CDIBSprite*& s : g_sprites) {
        // The destructor notes a scene change for each sprite. Nulling the slot lets a later
        // CreateSprites allocate it again.
        delete s;
        s = nullptr;
    }
}

int SceneLayerSlot(int layer) {
    switch (layer) {
    case 1: return 10;
    case 2: return 12;
    case 3: return 14;
    case 4:
    case 19: return 16;
    default: return 0;
    }
}

}  // namespace talex
