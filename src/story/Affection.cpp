// The affection display (`koukando_disp`, and the refresh at every
// end-of-message wait).
#include "story/Affection.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "platform/Config.h"
#include "record/SaveData.h"
#include "script/Commands.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "story/MessageWindow.h"

namespace talex {

namespace {

const char* const kPlateFiles[4] = {"cg\\_KoNa.psd", "cg\\_KoCu.psd", "cg\\_KoYu.psd",
                                    "cg\\_KoSh.psd"};
const char kGaugeFile[] = "cg\\_KoPara.psd";
const char kDimGaugeFile[] = "cg\\_KoPara2.psd";
const char kCloseFile[] = "cg\\_KoClose.psd";
const char kSoundFile[] = "wav\\se1000.wav";
constexpr int kEffectChannel = 2;

// The opacity the bar and the button rest at after the last update.
int g_restingOpacity = 255;

// What the bar was last drawn from.
struct DrawnState {
    int flags[5] = {};
    int value = 0;
    bool valid = false;
    bool operator==(const DrawnState& o) const {
        return value == o.value && std::equal(flags, flags + 5, o.flags);
    }
};
DrawnState g_drawn;

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// A picture of the display, or null when the game has none: a game without
// the display's pictures simply shows less of it, without a report at
// every message.
std::unique_ptr<CDIBitmap> LoadPicture(CScript& s, const char* path) {
    if (!s.ResourceExists(path, true)) return nullptr;
    auto bmp = std::make_unique<CDIBitmap>();
    if (!bmp->Load(path)) return nullptr;
    return bmp;
}

// Draws `width` columns (at most) of a frame of `src` onto the bar at
// (x, y), mixing by the source's alpha; everything outside the bar is
// left out.
void DrawOnto(CDIBitmap& bar, const CDIBitmap& src, int frame, int x, int y, int width) {
    frame = std::clamp(frame, 0, std::max(0, src.FrameCount() - 1));
    const uint32_t* from = src.Pixels(frame);
    uint32_t* to = bar.Pixels(0);
    if (!from || !to) return;
    const int sw = src.Width(), sh = src.Height();
    const int bw = bar.Width(), bh = bar.Height();
    width = std::min(width, sw);
    const int x0 = std::max(0, -x), x1 = std::min(width, bw - x);
    const int y0 = std::max(0, -y), y1 = std::min(sh, bh - y);
    for (int row = y0; row < y1; ++row) {
        const uint32_t* sp = from + size_t(row) * sw;
        uint32_t* dp = to + size_t(row + y) * bw + x;
        for (int col = x0; col < x1; ++col) {
            const uint32_t s = sp[col];
            const uint32_t a = s >> 24;
            if (a == 0) continue;
            if (a == 255) {
                dp[col] = s;
                continue;
            }
            const uint32_t d = dp[col];
            const uint32_t da = d >> 24;
            const uint32_t outA = a + da * (255 - a) / 255;
            uint32_t out = outA << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                // Straight alpha: mix the colours by their weights.
                const uint32_t num = sc * a * 255 + dc * da * (255 - a);
                const uint32_t c = outA ? num / (outA * 255) : 0;
                out |= std::min<uint32_t>(c, 255) << shift;
            }
            dp[col] = out;
        }
    }
}

bool Inside(const CDIBSprite* s, int x, int y) {
    if (!s || !s->HasContent() || !s->Visible()) return false;
    const int sx = s->X(), sy = s->Y();
    return x >= sx && y >= sy && x < sx + s->Width() && y < sy + s->Height();
}

// A sprite made while the player hides the window, or while `window_off`
// holds, stays hidden and comes back with the rest of the window.
void KeepWithWindow(CScript& s, int slot) {
    CDIBSprite* sprite = Slot(slot);
    if (!sprite) return;
    if (g_message.hiddenByPlayer || s.Record()->flags[kFlagWindowOff]) {
        g_message.savedVisible[slot] = 1;
        sprite->Hide();
    }
}

}  // namespace

int AffectionPlateFrame(int character, int highlight, int value) {
    if (value == character) return 3;
    return highlight == 0 || highlight == character ? 2 : 0;
}

AffectionHit AffectionAt(int x, int y) {
    if (Inside(Slot(kSlotAffectionClose), x, y)) return AffectionHit::kClose;
    if (Inside(Slot(kSlotAffectionBar), x, y)) return AffectionHit::kBar;
    return AffectionHit::kNone;
}

bool PointAtAffection(bool over) {
    const int level = over ? 255 : g_restingOpacity;
    bool changed = false;
    for (int slot : {kSlotAffectionBar, kSlotAffectionClose}) {
        CDIBSprite* s = Slot(slot);
        if (s && s->HasContent() && s->Opacity() != level) {
            s->SetOpacity(level);
            changed = true;
        }
    }
    if (changed && g_screen) g_screen->Invalidate();
    return changed;
}

void CScript::UpdateAffectionDisplay(int value) {
    const uint8_t* f = record_->flags;
    const int mode = f[kFlagAffectionMode];
    if (mode == 0) return;
    if (mode == 2) {
        ReleaseSlot(kSlotAffectionBar);
        ReleaseSlot(kSlotAffectionClose);
        if (g_screen) g_screen->Invalidate();
        return;
    }
    if (value != 0) {
        if (CDSB* se = g_dsb[kEffectChannel]; se && ResourceExists(kSoundFile, true) &&
                                              se->LoadStatic(kSoundFile, 0)) {
            se->SetVolume(g_config.seOn ? Clamp255(g_config.volSe) : 0, true);
            se->Play(false);
        }
    }
    g_restingOpacity = value != 0 ? 255 : Clamp255(g_config.koukandoAlpha);

    CDIBSprite* bar = Slot(kSlotAffectionBar);
    if (!bar) return;
    // Every message refreshes the display: it is drawn again only when
    // what it shows has changed (fast-forwarding passes many messages).
    DrawnState state;
    for (int i = 0; i < 5; ++i) state.flags[i] = f[kFlagAffectionFirst + i];
    state.value = value;
    if (bar->HasImage() && g_drawn.valid && g_drawn == state) {
        PointAtAffection(false);
        return;
    }
    g_drawn = state;
    g_drawn.valid = false;
    if (!bar->CreateBox(kAffectionBarWidth, kAffectionBarHeight, 1, false)) return;
    g_drawn.valid = true;
    CDIBitmap& surface = *bar->Image();
    std::unique_ptr<CDIBitmap> gauges[2];  // bright (plates in frame 2, 3), dim
    const int highlight = f[kFlagAffectionHighlight];
    // The plates first, then the gauges over them, so that a long gauge is
    // never covered by the next plate.
    for (int i = 0; i < 4; ++i) {
        const int frame = AffectionPlateFrame(i + 1, highlight, value);
        if (auto plate = LoadPicture(*this, kPlateFiles[i]))
            DrawOnto(surface, *plate, frame, kAffectionGaugeX[i] - kAffectionPlateToGauge, 0,
                     plate->Width());
    }
    for (int i = 0; i < 4; ++i) {
        const int frame = AffectionPlateFrame(i + 1, highlight, value);
        const int gaugeX = kAffectionGaugeX[i];
        const int amount = f[kFlagAffectionFirst + i];
        if (amount <= 0) continue;
        const int which = frame >= 2 ? 0 : 1;
        if (!gauges[which]) gauges[which] = LoadPicture(*this, which == 0 ? kGaugeFile : kDimGaugeFile);
        if (const CDIBitmap* gauge = gauges[which].get()) {
            const int y = std::max(0, (kAffectionBarHeight - gauge->Height()) / 2);
            // The gauge is as long as the value, in pixels of its picture.
            DrawOnto(surface, *gauge, 0, gaugeX, y, amount);
        }
    }
    bar->SetPosition(0, 0);
    bar->SetOpacity(g_restingOpacity);
    KeepWithWindow(*this, kSlotAffectionBar);

    if (CDIBSprite* close = Slot(kSlotAffectionClose)) {
        if (ResourceExists(kCloseFile, true) && close->Load(kCloseFile)) {
            close->SetPosition(kAffectionBarWidth - close->Width(),
                               std::max(0, (kAffectionBarHeight - close->Height()) / 2));
            close->SetOpacity(g_restingOpacity);
            KeepWithWindow(*this, kSlotAffectionClose);
        } else {
            close->Release();
        }
    }
    if (g_screen) g_screen->Invalidate();
}

bool CScript::CmdKoukandoDisp(const CommandRow&) {
    SkipWord();
    const int32_t value = Evaluate(TakeToken());
    UpdateAffectionDisplay(value == INT32_MIN ? 0 : value);
    if (!fastForward_) Redraw();
    return true;
}

}  // namespace talex
