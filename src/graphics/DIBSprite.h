// One of the 260 sprite layers: an image (loaded picture or blank box) or a
// text string, with its position, motion, fades, effects and frame animation.
// Drawing a sprite also advances it by one tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/DIBitmap.h"

namespace talex {

constexpr int kSpriteCount = 260;

// Every setter of a sprite that changes what it draws (its picture, frame,
// position, opacity, brightness, visibility, effects, text) calls
// NoteSceneChange (DIBitmap.h).

class CDIBSprite {
public:
    explicit CDIBSprite(int number = 0);
    ~CDIBSprite();
    CDIBSprite(const CDIBSprite&) = delete;
    CDIBSprite& operator=(const CDIBSprite&) = delete;

    // Frees image and text and restores the defaults (brightness and
    // opacity stay as they were).
    void Release();
    void Hide() {
        visible_ = 0;
        NoteSceneChange();
    }
    bool HasContent() const { return image_ || hasText_; }
    // An image sprite; unlike Image(), asking changes nothing.
    bool HasImage() const { return image_ != nullptr; }

    // Loads a picture through CDIBitmap::Load; the same name again (without
    // recolouring in between) keeps the decoded image. Either way the sprite
    // is made visible at (0, 0) with its display state reset.
    bool Load(const std::string& fileName);
    // A blank image that other code draws into.
    bool CreateBox(int width, int height, int frames, bool opaque);
    // A text sprite, drawn by the text renderer (see SetTextRenderer).
    bool CreateText(const std::string& text, void* font, uint32_t colour, int textSize, int width,
                    int height, uint8_t styleFlag);

    // Position in pixels; also sets the motion target there.
    bool SetPosition(int x, int y);
    bool SetVelocity(int vx, int vy);  // 16.16 pixels per tick
    bool SetTarget(int x, int y);      // pixels
    bool SetOpacityStep(int step);
    bool SetBrightnessStep(int step);
    int VelocityX() const { return vx_; }
    int VelocityY() const { return vy_; }
    int TargetX() const { return targetX_; }  // 16.16
    int TargetY() const { return targetY_; }
    int OpacityStep() const { return opacityStep_; }
    int BrightnessStep() const { return brightnessStep_; }
    // 16.16 position.
    int FixedX() const { return x_; }
    int FixedY() const { return y_; }
    // Whole pixels; 800 and 600 when empty.
    int X() const;
    int Y() const;
    int Width() const { return HasContent() ? width_ : 0; }
    int Height() const { return HasContent() ? height_ : 0; }
    int InitialX() const { return initialX_; }
    int InitialY() const { return initialY_; }

    bool SetBrightness(int v);
    int Brightness() const { return brightness_; }
    bool SetOpacity(int v);
    int Opacity() const { return opacity_; }
    bool SetMosaic(int v);
    int Mosaic() const { return mosaic_; }
    bool SetRotation(int degrees);
    int Rotation() const { return rotation_; }

    bool SetVisible(uint8_t v);
    uint8_t Visible() const { return visible_; }
    bool SetStopAtEnd(uint8_t v);
    bool StopAnimation(uint8_t stop);
    bool SetFrameDelay(int ticks);
    bool SetFrame(int n);
    int CurrentFrame() const { return HasContent() ? frame_ : -1; }
    int VisibleFrame() const { return HasContent() && visible_ ? frame_ : -1; }
    int FrameCount() const { return HasContent() ? frameCount_ : -1; }
    bool AtLastFrame() const { return frame_ == frameCount_ - 1; }

    // True when a visible image sprite covers the screen point with a pixel
    // of non-zero alpha in its current frame.
    bool HitTest(int x, int y) const;

    void SetFont(void* font) {
        font_ = font;
        NoteSceneChange();
    }
    void* Font() const { return font_; }
    // The picture for writing: whoever asks for it may change its pixels.
    CDIBitmap* Image() {
        NoteSceneChange();
        return image_.get();
    }
    const CDIBitmap* Image() const { return image_.get(); }
    bool SetUseAlpha(uint8_t v);
    uint8_t UseAlpha() const { return image_ ? image_->UseAlpha() : 0; }
    bool SetGrey(uint8_t v);
    uint8_t Grey() const { return grey_; }

    // Recolour frame 0 in place; the next Load then rereads the file.
    bool ApplyRgb(int redPercent, int greenPercent, int bluePercent);
    bool ApplyHsv(int hueDegrees, int saturationPercent, int valuePercent);
    // Copies a rectangle of a source frame into the top-left of one of the
    // sprite's frames; -1 means the sprite's width or height.
    bool CopyFrom(const CDIBitmap* source, int sx, int sy, int sourceFrame, int destFrame,
                  int width = -1, int height = -1);

    // True when the next Draw will write every pixel of a target of this
    // size without reading it (an opaque picture copied over all of it), so
    // that the target need not be cleared first.
    bool CoversTarget(int targetWidth, int targetHeight) const;

    // Draws onto the target (normally the back buffer) and advances motion,
    // fades and animation by one tick.
    bool Draw(CDIBitmap* target, bool record = false);
    // The three parts of Draw, for a screen that draws its frame in bands
    // of rows: Advance (motion, fades), Blit of the rows of each band, then
    // Animate (the next frame of an animation). Only sprites for which
    // DrawsByRows holds may be drawn so.
    struct Placement {
        bool onScreen = false;
        int dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;
    };
    bool DrawsByRows() const;
    void Advance();
    Placement Place(const CDIBitmap& target) const;
    // Where the next Draw (or Advance and Place) will put the picture: the
    // placement after this tick's motion, without moving the sprite.
    Placement PlaceNext(const CDIBitmap& target) const;
    void Blit(CDIBitmap& target, const Placement& placement, int fromRow, int toRow);
    void Animate(bool onScreen);

    // True while Draw changes the sprite by itself (motion, a fade, an
    // animation that has frames left to show): the screen must compose
    // every tick then.
    bool Active() const;

    // Text sprite state for the text renderer.
    const std::string& Text() const { return text_; }
    bool IsText() const { return hasText_; }
    uint32_t TextColour() const { return textColour_; }
    void SetTextColour(uint32_t c) {
        textColour_ = c;
        NoteSceneChange();
    }
    int TextSize() const { return textSize_; }
    uint8_t TextStyleFlag() const { return textStyleFlag_; }
    int TextState() const { return textState_; }
    void SetTextState(int s) {
        textState_ = s;
        NoteSceneChange();
    }

    int Number() const { return number_; }
    const std::string& FileName() const { return fileName_; }
    uint64_t LoadTime() const { return loadTime_; }
    uint8_t Modified() const { return modified_; }

private:
    void ResetDisplay();
    Placement PlaceAt(const CDIBitmap& target, int32_t x, int32_t y) const;

    int textState_ = 0;
    int number_ = 0;
    std::unique_ptr<CDIBitmap> image_;
    void* font_ = nullptr;
    uint8_t visible_ = 0;
    int32_t x_ = 0, y_ = 0;
    int32_t vx_ = 0, vy_ = 0;
    int32_t targetX_ = 10000, targetY_ = 10000;
    int opacityStep_ = 0, brightnessStep_ = 0;
    int brightness_ = 255;
    int opacity_ = 255;
    int rotation_ = 0;
    int mosaic_ = 0;
    int width_ = 0, height_ = 0;
    bool hasText_ = false;
    std::string text_;
    uint32_t textColour_ = 0;
    int textSize_ = 0;
    int frameCount_ = 1, frame_ = 0;
    int drawnFrame_ = 0;  // the frame the last composition drew
    uint8_t stopAtEnd_ = 0;
    uint8_t animate_ = 1;
    int frameDelay_ = 1, countdown_ = 1;
    uint64_t loadTime_ = 0;
    std::string fileName_;
    uint8_t grey_ = 0;
    uint8_t textStyleFlag_ = 0;
    int initialX_ = 0, initialY_ = 0;
    uint8_t modified_ = 0;
};

// The message renderer that draws text sprites (installed by the text
// layer); without one, text sprites draw nothing. What it draws must follow
// from the sprite's state; when it changes by itself (a timed reveal, say),
// the renderer calls g_screen->Invalidate() so that the next frame is
// composed too.
using TextRenderer = void (*)(CDIBSprite& sprite, CDIBitmap& target);
void SetTextRenderer(TextRenderer renderer);

// The 260 slots, drawn in ascending order; null before CreateSprites.
extern CDIBSprite* g_sprites[kSpriteCount];
// The sprite of slot n; null outside 0-259 and before CreateSprites.
inline CDIBSprite* Slot(int n) { return n >= 0 && n < kSpriteCount ? g_sprites[n] : nullptr; }
inline void ReleaseSlot(int n) {
    if (CDIBSprite* s = Slot(n)) s->Release();
}
// Creates the 260 empty slots (start-up).
void CreateSprites();
// Empties every slot (return to the title).
void ResetSprites();
// Deletes the slots (shutdown).
void DestroySprites();

// The scene layer numbers used by commands: 0 -> 0, 1 -> 10, 2 -> 12,
// 3 -> 14, 4 and 19 -> 16, anything else -> 0.
int SceneLayerSlot(int layer);

}  // namespace talex
