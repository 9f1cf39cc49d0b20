// The ending roll: the song "wav\ED_TV.wav" plays once while the timeline's
// pictures cross-fade in at their times; a click, the Ctrl key, the title
// or the close, or the song's end finish it.
#include "story/EndingRoll.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/Scene.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "record/SaveData.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "story/MessageWindow.h"

namespace talex {

namespace {

const char kSongFile[] = "wav\\ED_TV.wav";
constexpr int kMusicChannel = 0;
constexpr int kPictureNameBytes = 63;
constexpr int kFrameMs = 16;
// The longest the fade of the music before the song may take (frames).
constexpr int kMusicFadeFrames = 120;

std::unique_ptr<std::vector<EndingStep>> g_timeline;

// An integer field: false when it is not a whole number; clamped.
bool ParseInt(const std::string& field, int lo, int hi, int& out) {
    if (field.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    if (end == field.c_str() || *end) return false;
    // An overflowing number is as far out as it can be: clamp it too.
    out = static_cast<int>(std::clamp<long long>(v, lo, hi));
    return true;
}

bool PictureField(const std::string& utf8, std::string& out) {
    out = Utf8ToCp932(utf8);
    return out.size() <= size_t(kPictureNameBytes);
}

std::vector<EndingStep> BuiltInTimeline() {
    std::vector<EndingStep> steps;
    EndingStep first;
    first.background = "_EdBk1";
    first.sprites[0].name = "T01A";
    steps.push_back(first);
    for (int i = 0; i < 8; ++i) {
        EndingStep roll;
        roll.timeMs = 26900 + 3360 * i;
        roll.background = "_EdRoll" + std::to_string(i + 1);
        steps.push_back(roll);
    }
    return steps;
}

}  // namespace

std::vector<EndingStep> ParseEndingRows(const std::vector<ContentFile::Row>& rows) {
    std::vector<EndingStep> steps;
    for (const ContentFile::Row& row : rows) {
        if (steps.size() >= size_t(kMaxEndingSteps)) break;
        auto field = [&](size_t i) { return i < row.size() ? row[i] : std::string(); };
        EndingStep step;
        if (!ParseInt(field(0), 0, kMaxEndingTimeMs, step.timeMs)) continue;
        if (!PictureField(field(1), step.background) || step.background.empty()) continue;
        bool usable = true;
        for (int k = 0; k < 2 && usable; ++k) {
            EndingSprite& sp = step.sprites[k];
            const size_t at = 2 + 3 * size_t(k);
            usable = PictureField(field(at), sp.name);
            if (!usable || sp.name.empty()) continue;
            if (!field(at + 1).empty()) {
                sp.centred = false;
                usable = ParseInt(field(at + 1), -kMaxEndingX, kMaxEndingX, sp.x);
            }
            if (usable && !field(at + 2).empty())
                usable = ParseInt(field(at + 2), -kMaxEndingMove, kMaxEndingMove, sp.move);
        }
        if (usable) steps.push_back(step);
    }
    return steps;
}

const std::vector<EndingStep>& EndingTimeline() {
    if (!g_timeline) {
        const auto* rows = GameContent().Section("EndingRoll");
        g_timeline = std::make_unique<std::vector<EndingStep>>(rows ? ParseEndingRows(*rows)
                                                                    : BuiltInTimeline());
    }
    return *g_timeline;
}

void ReloadEndingTimeline() { g_timeline.reset(); }

namespace {

// One of the roll's three layers (the background and two sprites). Each
// has two slots that take turns: the incoming picture goes into the free
// one and cross-fades against the one on screen.
struct RollLayer {
    RollLayer(int first, bool isBackground) : slots{first, first + 1}, background(isBackground) {}
    int slots[2];
    bool background;
    int current = 0;  // index of the slot on screen
    bool shown = false;
    std::string name;
    EndingSprite look;
};

// Where a slot's picture stands and how it moves.
struct Motion {
    int x = 0, y0 = 0, move = 0;
    uint64_t since = 0;
};

class EndingRoll {
public:
    explicit EndingRoll(CScript& s) : s_(s) {}
    // Plays the roll; false when the title or the close ended it.
    bool Run();

private:
    bool Frame();
    bool Finished();
    bool ShowStep(const EndingStep& step);
    bool Same(const RollLayer& layer, const std::string& name, const EndingSprite* look) const;
    void Place(int slot, uint64_t now);
    void FadeMusicOut();
    void End(bool fade);

    CScript& s_;
    RollLayer layers_[3] = {{0, true}, {12, false}, {14, false}};
    Motion motion_[kSpriteCount];
    uint8_t windowVisible_[80] = {};
    CDSB* music_ = nullptr;
    bool song_ = false;
    uint64_t start_ = 0;
    uint64_t endWithoutSong_ = 0;
    bool quit_ = false;
    bool over_ = false;
};

uint64_t Now() { return clock().Ticks(); }

void EndingRoll::Place(int slot, uint64_t now) {
    CDIBSprite* sp = Slot(slot);
    if (!sp || !sp->HasContent()) return;
    const Motion& m = motion_[slot];
    const int64_t dy = m.move * int64_t(now - m.since) / 1000;
    const int64_t y = std::clamp<int64_t>(m.y0 + dy, -30000, 30000);
    if (sp->X() != m.x || sp->Y() != y) sp->SetPosition(m.x, int(y));
}

// One frame: the moving pictures move, the screen is shown, the player is
// asked; true when the roll must stop.
bool EndingRoll::Frame() {
    const uint64_t begun = Now();
    for (const RollLayer& layer : layers_)
        if (!layer.background)
            for (int slot : layer.slots) Place(slot, begun);
    if (g_screen) g_screen->Invalidate();
    s_.Redraw();
    // The roll ends by itself: input is taken when there is some, else the
    // roll plays on (a headless run's --auto does not click it away).
    host().OnPlayerWait(PlayerWait::Movie);
    if (s_.Poll(false)) {
        quit_ = true;
        return true;
    }
    const uint64_t spent = Now() - begun;
    if (spent < kFrameMs) clock().Sleep(static_cast<uint32_t>(kFrameMs - spent));
    return Finished();
}

bool EndingRoll::Finished() {
    if (over_) return true;
    if (g_inputPressed & kInputDecide) {
        g_inputPressed = 0;
        over_ = true;
    } else if (g_inputHeld & kInputCtrl) {
        over_ = true;
    } else if (song_ ? !music_->IsPlaying() : Now() - start_ >= endWithoutSong_) {
        over_ = true;
    }
    return over_;
}

bool EndingRoll::Same(const RollLayer& layer, const std::string& name,
                      const EndingSprite* look) const {
    if (!layer.shown || !EqualsNoCase(layer.name, name)) return false;
    if (!look) return true;
    // The same sprite in the next step stays, and a moving one moves on.
    return look->centred == layer.look.centred && look->x == layer.look.x &&
           look->move == layer.look.move;
}

// Cross-fades every layer whose picture changes; true when the roll must stop.
bool EndingRoll::ShowStep(const EndingStep& step) {
    struct Change {
        RollLayer* layer;
        CDIBSprite* in;
        CDIBSprite* out;
        bool inAbove;
    };
    std::vector<Change> changes;
    const uint64_t now = Now();
    for (int i = 0; i < 3; ++i) {
        RollLayer& layer = layers_[i];
        const std::string& name = i == 0 ? step.background : step.sprites[i - 1].name;
        const EndingSprite* look = i == 0 ? nullptr : &step.sprites[i - 1];
        if (name.empty() && !layer.shown) continue;
        if (!name.empty() && Same(layer, name, look)) continue;
        const int inSlot = layer.slots[1 - layer.current];
        const int outSlot = layer.slots[layer.current];
        CDIBSprite* in = Slot(inSlot);
        CDIBSprite* out = Slot(outSlot);
        if (!in || !out) continue;
        in->Release();
        if (!name.empty() && scene::LoadPicture(s_, *in, name)) {
            Motion& m = motion_[inSlot];
            m = Motion();
            m.since = now;
            if (!layer.background) {
                const int w = in->Width(), h = in->Height();
                m.x = look->centred ? (kScreenWidth - w) / 2 : look->x;
                m.move = look->move;
                // A moving picture comes in from the edge it moves away
                // from; a still one stands on the bottom edge.
                m.y0 = m.move < 0 ? kScreenHeight : m.move > 0 ? -h : std::max(0, kScreenHeight - h);
            }
            Place(inSlot, now);
            in->SetOpacity(0);
        }
        layer.shown = in->HasContent();
        layer.name = layer.shown ? name : std::string();
        if (look) layer.look = *look;
        layer.current = 1 - layer.current;
        changes.push_back({&layer, in, out, inSlot > outSlot || !out->HasContent()});
    }
    const int k = std::max(1, scene::EffectStep());
    bool stop = false;
    for (int sum = 0; sum < 256 && !stop; sum += k) {
        for (const Change& c : changes) {
            if (c.layer->background && !c.inAbove) {
                // The new background lies under the old one: the old one
                // gives way.
                c.in->SetOpacity(255);
                c.out->SetOpacity(255 - sum);
            } else {
                c.in->SetOpacity(sum);
                if (!c.layer->background) c.out->SetOpacity(255 - sum);
            }
        }
        stop = Frame();
    }
    for (const Change& c : changes) {
        c.in->SetOpacity(255);
        c.out->Release();
    }
    return stop;
}

void EndingRoll::FadeMusicOut() {
    if (!music_ || !music_->IsPlaying()) return;
    music_->StartFade(music_->AppliedVolume(), -5);
    for (int i = 0; i < kMusicFadeFrames && music_->Loaded() && music_->IsPlaying(); ++i) {
        s_.Redraw();
        if (s_.Poll(false)) {
            quit_ = true;
            return;
        }
        clock().Sleep(kFrameMs);
    }
    music_->Release();
}

void EndingRoll::End(bool fade) {
    ReleaseSlot(kSlotName);
    if (fade) {
        if (music_ && music_->IsPlaying()) music_->StartFade(music_->AppliedVolume(), -5);
        // The scene goes to black: the background darkens, the sprites fade.
        const int k = std::max(1, scene::EffectStep());
        for (int level = 255 - k; level > 0 && !quit_; level -= k) {
            for (int slot : {0, 1})
                if (CDIBSprite* sp = Slot(slot); sp && sp->HasContent()) sp->SetBrightness(level);
            for (int slot = 12; slot <= 16; ++slot)
                if (CDIBSprite* sp = Slot(slot); sp && sp->HasContent())
                    sp->SetOpacity(std::min(sp->Opacity(), level));
            if (g_screen) g_screen->Invalidate();
            s_.Redraw();
            if (s_.Poll(false)) quit_ = true;
        }
    }
    // Nothing of the roll stays: the slots and the record's scene layers.
    tagSAVE_DATA& r = *s_.Record();
    for (int slot : {0, 1, 12, 13, 14, 15, 16}) ReleaseSlot(slot);
    for (int i = 0; i < 5; ++i) scene::RecordName(r, i, "");
    if (!quit_) {
        for (int n = 30; n < 80; ++n)
            if (CDIBSprite* sp = Slot(n); sp && windowVisible_[n]) sp->SetVisible(windowVisible_[n]);
        if (g_screen) g_screen->Invalidate();
        s_.Redraw();
    }
}

bool EndingRoll::Run() {
    s_.EndFastForward();
    // The message window's layers step aside for the roll.
    for (int n = 30; n < 80; ++n) {
        CDIBSprite* sp = Slot(n);
        windowVisible_[n] = sp ? sp->Visible() : 0;
        if (sp) sp->Hide();
    }
    // The story's characters leave the stage; the roll brings its own.
    for (int slot = 10; slot <= 16; ++slot) ReleaseSlot(slot);
    if (g_screen) g_screen->Invalidate();
    s_.Redraw();

    music_ = g_dsb[kMusicChannel];
    FadeMusicOut();
    if (quit_) return false;
    s_.Record()->bgmName[0] = 0;
    // Without [Volume] BgmOn the song plays unheard, so that the pictures
    // keep the song's pace and the roll its length.
    if (music_ && s_.ResourceExists(kSongFile, true) && music_->LoadStream(kSongFile)) {
        music_->SetVolume(g_config.bgmOn ? std::clamp(g_config.volBgm, 0, 255) : 0, true);
        song_ = music_->Play(false) && music_->IsPlaying();
    }
    g_inputPressed = 0;
    start_ = Now();
    const std::vector<EndingStep>& steps = EndingTimeline();
    endWithoutSong_ = uint64_t(steps.empty() ? 0 : steps.back().timeMs) + kEndingTailWithoutSongMs;

    bool stop = false;
    for (size_t i = 0; i < steps.size() && !stop; ++i) {
        // A step whose time has passed (a click-free cross-fade ran long)
        // follows at once.
        while (!stop && Now() - start_ < uint64_t(steps[i].timeMs)) stop = Frame();
        if (!stop) stop = ShowStep(steps[i]);
    }
    while (!stop) stop = Frame();
    End(!quit_);
    return !quit_;
}

}  // namespace

bool CScript::CmdEnding(const CommandRow&) {
    SkipWord();
    TakeToken();  // the argument is read and not used
    EndingRoll roll(*this);
    roll.Run();
    return true;
}

}  // namespace talex
