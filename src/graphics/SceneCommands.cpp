// The scene commands: backgrounds, event pictures and characters on the
// scene layers with their transitions, tints, positions and levels, and the
// rule wipe. Every handler keeps the record's scene layers up to date, so a
// loaded game (or the end of fast-forwarding) can rebuild the picture; while
// fast-forwarding a handler reads its arguments and records, nothing more.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/ContentFile.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/LabelText.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Commands.h"
#include "script/Script.h"
#include "record/SaveData.h"

namespace talex {

// Starts off, so a missing picture is reported by the .psd lookup and LoadPicture answers false
// until the debug menu turns this on.
bool g_makePlaceholders = false;
// Stays 0 until CmdBgEffect stores a non-zero value; switching the effect off later leaves the
// last start time in place.
int64_t g_bgEffectStart = 0;

namespace scene {

namespace {

// The built-in picture tint table: the rows the game's own table starts with.
struct TintRow {
    // Compared with EqualsNoCase; names read from content.ini are cut to their first 63 bytes.
    std::string name;  // CP932
    int preset;
};
// Used only when content.ini has no [PictureTint] section; a section that exists but yields no
// valid rows gives an empty table, not these rows.
const TintRow kDefaultTints[] = {{"bg01a", 0}, {"bg01b", 1}, {"bg01d", 2}};
// Rows after the 1024th accepted one are not read.
constexpr size_t kMaxTintRows = 1024;

// Null until Tints first builds the table; ReloadPictureTints resets it, so the next lookup reads
// content.ini again.
std::unique_ptr<std::vector<TintRow>> g_tints;
// Three presets of red, green and blue as signed bytes, all zero until set_rgb_ex1..3 fill them; a
// value of 200 is kept as -56. ReloadPictureTints leaves them as they are.
int8_t g_presets[3][3] = {};

// The table is built once, on the first lookup, and the same vector is returned until
// ReloadPictureTints.
const std::vector<TintRow>& Tints() {
    if (g_tints) return *g_tints;
    g_tints = std::make_unique<std::vector<TintRow>>();
    const auto* rows = GameContent().Section("PictureTint");
    if (!rows) {
        for (const TintRow& r : kDefaultTints) g_tints->push_back(r);
        return *g_tints;
    }
    for (const ContentFile::Row& row : *rows) {
        // The cap is tested before a row is parsed, so skipped rows do not count towards the 1024.
        if (g_tints->size() >= kMaxTintRows) break;
        // A row is a picture name and a preset 0-2; others are passed over.
        if (row.size() < 2 || row[0].empty()) continue;
        char* end = nullptr;
        // The preset must be the whole second field: "1" is taken, "1x" fails the *end test, an
        // empty field fails the end == start test, and "3" or "-1" fail the range test. Leading
        // blanks are accepted by strtol.
        long preset = std::strtol(row[1].c_str(), &end, 10);
        if (end == row[1].c_str() || *end || preset < 0 || preset > 2) continue;
        // The name is converted to CP932 so it can be compared with the script's picture names.
        g_tints->push_back({Utf8ToCp932(row[0]).substr(0, 63), int(preset)});
    }
    return *g_tints;
}

}  // namespace

// Only the even slots of the five record layers have an index; the odd slots that hold the
// previous picture during a cross-fade answer -1, so the record is never written for them.
int RecordIndex(int slot) {
    switch (slot) {
    case 0: return 0;
    case 10: return 1;
    case 12: return 2;
    case 14: return 3;
    case 16: return 4;
    default: return -1;
    }
}

// An index of -1 is ignored, so callers can pass RecordIndex's answer as it is. The field is
// zero-filled first and at most its size minus one bytes are copied, so the stored name ends with
// a zero byte even when the given name is longer and is cut.
void RecordName(tagSAVE_DATA& record, int index, const std::string& name) {
    if (index < 0 || index > 4) return;
    char* dst = record.layerNames[index];
    std::memset(dst, 0, sizeof record.layerNames[index]);
    std::memcpy(dst, name.data(), std::min(name.size(), sizeof record.layerNames[index] - 1));
}

// strnlen keeps the read inside the field even when it holds no zero byte.
std::string RecordedName(const tagSAVE_DATA& record, int index) {
    if (index < 0 || index > 4) return {};
    const char* n = record.layerNames[index];
    return std::string(n, strnlen(n, sizeof record.layerNames[index]));
}

// layerProps holds four groups of five: x, then y, brightness and opacity. Index 2 (slot 12) uses
// entries 2, 7, 12 and 17.
void RecordProps(tagSAVE_DATA& record, int index, int x, int y, int brightness, int opacity) {
    if (index < 0 || index > 4) return;
    record.layerProps[index] = x;
    record.layerProps[5 + index] = y;
    record.layerProps[10 + index] = brightness;
    record.layerProps[15 + index] = opacity;
}

// The low byte is at `flag` and the high byte at `flag + 1`; the cast gives the sign, so bytes
// 0x38 and 0xFF read as 0xFF38, which is -200.
int PositionFlag(const tagSAVE_DATA& record, int flag) {
    return static_cast<int16_t>(record.flags[flag] | record.flags[flag + 1] << 8);
}

// The token is taken by value because ExpandDefine changes it; the define is expanded first, so a
// define whose value is "&F<n>" is followed too. "&F100" with flags 100-102 holding 'b', 'g', '1'
// and flag 103 zero gives "bg1". "&F", "&Fx" or an out-of-range number come back unchanged.
std::string PictureName(CScript& script, std::string token) {
    if (!token.empty() && IsLeadByte(static_cast<unsigned char>(token[0])))
        script.ExpandDefine(token);
    if (token.size() > 2 && token[0] == '&' && token[1] == 'F') {
        char* end = nullptr;
        long n = std::strtol(token.c_str() + 2, &end, 10);
        if (end != token.c_str() + 2 && *end == 0 && n >= 0 && n < kFlagCount) {
            const tagSAVE_DATA* r = script.Record();
            std::string text;
            for (long i = n; i < kFlagCount && r->flags[i] && text.size() < 63; ++i)
                text += static_cast<char>(r->flags[i]);
            return text;
        }
    }
    return token;
}

// The .bmp test is always quiet, so only a missing .psd can be reported, and only when `quiet` is
// false.
std::string PicturePath(CScript& script, const std::string& name, bool quiet) {
    const std::string bmp = "cg\\" + name + ".bmp";
    if (script.ResourceExists(bmp, true)) return bmp;
    const std::string psd = "cg\\" + name + ".psd";
    if (script.ResourceExists(psd, quiet)) return psd;
    return {};
}

// The whole image is filled with grey 128 at full alpha; the pixel count is computed in size_t.
bool MakePlaceholder(CDIBSprite& sprite, const std::string& name) {
    if (!sprite.CreateBox(kScreenWidth, kScreenHeight, 1, true)) return false;
    Fill(sprite.Image()->Pixels(0), 128, 128, 128, 255, size_t(kScreenWidth) * kScreenHeight);
    // The picture's name in white at (100, 100), 72 pixels, bold.
    DrawLabel(*sprite.Image(), 100, 100, name, 72, true, 0xFFFFFF);
    // The next redraw then picks up the new picture.
    if (g_screen) g_screen->Invalidate();
    return true;
}

// The placeholder switch also makes the lookup quiet, so with it on a missing picture becomes a
// placeholder without a report; with it off the miss is reported and the answer is false.
bool LoadPicture(CScript& script, CDIBSprite& sprite, const std::string& name) {
    const std::string path = PicturePath(script, name, g_makePlaceholders);
    if (path.empty()) return g_makePlaceholders && MakePlaceholder(sprite, name);
    return sprite.Load(path);
}

// The flags are read as signed bytes, so a stored 255 means -1. The hue is stored halved by
// set_hsv and doubled here: 121 is stored as 60 and applied as 120. Each adjustment runs only when
// one of its three flags is non-zero, and HSV is applied before RGB.
void ApplyCharacterTint(const tagSAVE_DATA& record, CDIBSprite& sprite) {
    auto flag = [&](int n) { return int(static_cast<int8_t>(record.flags[n])); };
    if (flag(2040) || flag(2041) || flag(2042))
        sprite.ApplyHsv(flag(2040) * 2, flag(2041), flag(2042));
    if (flag(2037) || flag(2038) || flag(2039)) sprite.ApplyRgb(flag(2037), flag(2038), flag(2039));
}

// Only the two sprite pointers change places; an out-of-range slot makes this do nothing, and the
// record's layer names are not touched.
void SwapSlots(int a, int b) {
    if (a < 0 || b < 0 || a >= kSpriteCount || b >= kSpriteCount) return;
    std::swap(g_sprites[a], g_sprites[b]);
    if (g_screen) g_screen->Invalidate();
}

int EffectStep() { return EffectSpeedStep(g_config.effectSpeed); }

// A slot without a sprite is left alone, record name included. A slot with no record index only
// has its sprite released.
void ReleaseSlot(tagSAVE_DATA& record, int slot) {
    if (slot < 0 || slot >= kSpriteCount || !g_sprites[slot]) return;
    g_sprites[slot]->Release();
    RecordName(record, RecordIndex(slot), "");
}

// A linear search in table order, so when a name appears twice the earlier row's preset wins.
int PictureTintPreset(const std::string& cp932Name) {
    for (const TintRow& r : Tints())
        if (EqualsNoCase(r.name, cp932Name)) return r.preset;
    return -1;
}

// Presets outside 0-2 are ignored; the values are stored as signed bytes and wrap (200 becomes
// -56).
void SetTintPreset(int preset, int red, int green, int blue) {
    if (preset < 0 || preset > 2) return;
    g_presets[preset][0] = static_cast<int8_t>(red);
    g_presets[preset][1] = static_cast<int8_t>(green);
    g_presets[preset][2] = static_cast<int8_t>(blue);
}

// -1 (a background with no table row) or any preset out of range gives 0, 0, 0, which clears the
// tint.
void TintPreset(int preset, int rgb[3]) {
    for (int i = 0; i < 3; ++i) rgb[i] = preset >= 0 && preset <= 2 ? g_presets[preset][i] : 0;
}

// The preset values set by set_rgb_ex1..3 are kept.
void ReloadPictureTints() {
    g_tints.reset();
    ReloadGameContent();
}

// One offset serves all three buffers, so they must share one layout of `pitch` pixels per row.
// With rect {10, 20, 100, 5} and pitch 800, the first row starts at 20 * 800 + 10 = 16010 and each
// row mixes 100 pixels.
void CrossFadeRect(uint32_t* dst, const uint32_t* newPic, const uint32_t* oldPic, int pitch,
                   const FrameBounds& rect, int progress) {
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        const size_t at = size_t(y) * pitch + rect.left;
        CrossFadePixels(dst + at, newPic + at, oldPic + at, rect.width, 1, progress);
    }
}

}  // namespace scene

using namespace scene;

namespace {

// kGo continues the effect, kCut jumps to its end state, kQuit makes the command answer false.
enum class Round { kGo, kCut, kQuit };

// The start of every effect round: the pump, then the interrupt test.
Round EffectRound(CScript& s, bool interruptible = true) {
    // The pump comes first, so a quit ends even an effect that cannot be interrupted.
    if (!s.Pump()) return Round::kQuit;
    if (interruptible && s.InterruptTest()) return Round::kCut;
    return Round::kGo;
}

// Null for a slot out of range or one without a sprite; every caller below relies on this instead
// of checking bounds.
CDIBSprite* Sprite(int slot) {
    return slot >= 0 && slot < kSpriteCount ? g_sprites[slot] : nullptr;
}

bool SameName(const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }

// Copies the tint preset of a background into the character tint flags.
void LookUpBackgroundTint(tagSAVE_DATA& record, const std::string& name, bool eventPicture) {
    // Event pictures clear the character tint; a background copies its preset, or 0, 0, 0 when it
    // has none. Signed values are stored as bytes (-56 as 200) and read back as signed by
    // ApplyCharacterTint.
    int rgb[3] = {0, 0, 0};
    if (!eventPicture) TintPreset(PictureTintPreset(name), rgb);
    for (int i = 0; i < 3; ++i) record.flags[kFlagTintRed + i] = static_cast<uint8_t>(rgb[i]);
}

bool AnyContent(std::initializer_list<int> slots) {
    for (int s : slots)
        if (Sprite(s) && Sprite(s)->HasContent()) return true;
    return false;
}

}  // namespace

// Slots without a sprite, such as the -1 padding, are dropped, so `slots` holds up to four
// existing sprites in argument order.
bool CScript::RunTransition(const std::string& name, int s0, int s1, int s2, int s3, int q) {
    int slots[4];
    int n = 0;
    for (int s : {s0, s1, s2, s3})
        if (Sprite(s)) slots[n++] = s;
    // A transition that starts with the background fades brightness (to and from black); any other
    // fades opacity.
    const bool brightness = s0 == 0;
    const int k = EffectStep();
    // The divisor makes fades slower: step 16 with q 2 gives 8 per round; q of 0 counts as 1 and
    // the step never drops below 1.
    const int step = std::max(1, k / std::max(1, q));
    auto setLevel = [&](int v) {
        for (int i = 0; i < n; ++i)
            brightness ? g_sprites[slots[i]]->SetBrightness(v) : g_sprites[slots[i]]->SetOpacity(v);
    };
    auto releaseAll = [&] {
        for (int i = 0; i < n; ++i) ReleaseSlot(*record_, slots[i]);
    };
    // May be null; the cross, mosaic and scroll effects then skip their loops.
    CDIBSprite* first = Sprite(s0);
    const bool fastForward = fastForward_;

    // FADE_SET does nothing, letting callers load several slots before one transition over all of
    // them.
    if (name == "FADE_SET") return true;
    if (name == "FADE_NONE") {
        if (!fastForward) Redraw();
        return true;
    }
    if (name == "FADE_IN" || name == "FADE_IN2") {
        // FADE_IN2 ignores the divisor and uses a quarter of the step.
        const int inStep = name == "FADE_IN" ? step : std::max(1, k / 4);
        for (int level = 0; level < 256 && !fastForward; level += inStep) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            setLevel(level);
            Redraw();
        }
        // Reached after a full run, a cut or fast-forwarding, so the pictures always end fully
        // shown.
        setLevel(255);
        return true;
    }
    if (name == "FADE_OUT") {
        // The loop never sets level 0; the pictures are released instead, which also clears their
        // record names.
        for (int level = 255; level > 0 && !fastForward; level -= step) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            setLevel(level);
            Redraw();
        }
        releaseAll();
        return true;
    }
    if (name == "FADE_STOP") {
        // FADE_STOP leaves the pictures loaded at level 0, unlike FADE_OUT.
        setLevel(0);
        if (!fastForward) Redraw();
        return true;
    }
    if (name == "FADE_CROSS") {
        // The previous picture sits in the next slot, where ShowPicture's swap put it.
        CDIBSprite* old = first ? Sprite(s0 + 1) : nullptr;
        // The cross-fade advances by the whole step; the divisor is not used here.
        for (int sum = 0; sum < 256 && !fastForward && first; sum += k) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            // A background keeps its level: only the old picture above it fades away.
            if (!brightness) first->SetOpacity(sum);
            if (old) old->SetOpacity(255 - sum);
            // The other slots passed along (the characters of a background cross-fade) fade in by
            // opacity.
            for (int i = 1; i < n; ++i) g_sprites[slots[i]]->SetOpacity(sum);
            Redraw();
        }
        // Only the old picture's sprite is released; its slot has no record index, so no name is
        // cleared.
        for (int i = 0; i < n; ++i) g_sprites[slots[i]]->SetOpacity(255);
        if (old) old->Release();
        return true;
    }
    if (name == "MOSAIC_OUT" || name == "MOSAIC_IN") {
        const bool out = name == "MOSAIC_OUT";
        // The mosaic moves by the whole step; with step 32, MOSAIC_OUT passes 0, 32, ... 224 and
        // is then set to 255.
        for (int m = out ? 0 : 255; (out ? m < 255 : m > 0) && !fastForward && first;
             m += out ? k : -k) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            first->SetMosaic(m);
            Redraw();
        }
        if (first) first->SetMosaic(out ? 255 : 0);
        return true;
    }
    if (name == "SCROLL_LEFT_OUT" || name == "SCROLL_RIGHT_OUT") {
        // Three times the step per round: with step 10 going left from x 0, x falls by 30 until it
        // passes -799, after 27 rounds at -810.
        const int dx = (name == "SCROLL_LEFT_OUT" ? -3 : 3) * k;
        if (first && first->HasContent() && !fastForward) {
            int x = first->X();
            const int y = first->Y();
            while (x >= -799 && x <= 799) {
                Round r = EffectRound(*this);
                if (r == Round::kQuit) return false;
                if (r == Round::kCut) break;
                x += dx;
                first->SetPosition(x, y);
                Redraw();
            }
        }
        // The slot is released even when fast-forwarding, when the effect is cut or when nothing
        // was shown.
        ReleaseSlot(*record_, s0);
        return true;
    }
    // An unknown transition is reported but answers true, so the script goes on.
    ReportParameterError(name);
    return true;
}

bool CScript::ShowPicture(int slot, const std::string& name, const std::string& transition, int x,
                          int y) {
    NovelDimForScene();
    CDIBSprite* sprite = Sprite(slot);
    const int index = RecordIndex(slot);
    // The name is recorded before anything else, so fast-forwarding, a missing picture or a failed
    // load still leaves it in the record.
    RecordName(*record_, index, name);
    if (name.empty()) {
        if (transition == "FADE_NONE") {
            ReleaseSlot(*record_, slot);
            if (!fastForward_) Redraw();
        } else if (transition == "FADE_CROSS" || transition == "FADE_OUT") {
            // With no picture, a cross-fade is a fade out, which releases the slot and clears the
            // name again.
            return RunTransition("FADE_OUT", slot);
        } else if (transition == "SCROLL_LEFT_OUT" || transition == "SCROLL_RIGHT_OUT") {
            return RunTransition(transition, slot);
        } else {
            ReleaseSlot(*record_, slot);
        }
        return true;
    }
    // These leave the slot empty: the release inside RunTransition also clears the name just
    // recorded.
    if (transition == "FADE_OUT" || transition == "SCROLL_LEFT_OUT" ||
        transition == "SCROLL_RIGHT_OUT")
        return RunTransition(transition, slot);

    // Slots 10-15 include the odd partner slots of the cross-fade.
    const bool character = slot >= 10 && slot <= 15;
    if (fastForward_) {
        // Only the record: the picture is loaded when fast-forwarding ends.
        if (index >= 0) RecordProps(*record_, index, x, y, 255, 255);
        return true;
    }
    // A missing picture has already been reported by PicturePath; the command still answers true
    // and leaves the slot as it was.
    if (!sprite) return true;
    // The picture is looked up before anything moves, so a missing one
    // leaves the slot as it was.
    const std::string path = PicturePath(*this, name, g_makePlaceholders);
    if (path.empty() && !g_makePlaceholders) return true;
    // The previous picture moves to the partner slot, and the sprite that was there is loaded with
    // the new one.
    if (transition == "FADE_CROSS" && slot + 1 < kSpriteCount) {
        SwapSlots(slot, slot + 1);
        sprite = g_sprites[slot];
        // A background fades from black when nothing was shown. A character
        // over an empty place simply fades in: a black screen-sized box
        // above it would darken the whole scene for the length of the fade.
        CDIBSprite* old = g_sprites[slot + 1];
        if (slot == 0 && !old->HasContent() &&
            old->CreateBox(kScreenWidth, kScreenHeight, 1, true) && g_screen)
            g_screen->Invalidate();
    }
    // A failed load ends the command with true, before the position and levels are recorded and
    // before any transition.
    if (path.empty() ? !MakePlaceholder(*sprite, name) : !sprite->Load(path)) return true;
    if (character) {
        ApplyCharacterTint(*record_, *sprite);
        // Characters stand on the bottom edge whatever `y` was given: a picture 450 rows tall goes
        // to y 150 on the 600-row screen.
        y = kScreenHeight - sprite->Height();
    }
    sprite->SetPosition(x, y);
    // CmdSpLoop's LOOP and LOOP_NONE set this back and forth.
    sprite->SetStopAtEnd(1);
    if (index >= 0) RecordProps(*record_, index, x, y, 255, 255);
    // A background cross-fade takes the characters along, and they fade in by opacity with it.
    if (transition == "FADE_CROSS" && slot == 0) return RunTransition(transition, 0, 10, 12, 14);
    return RunTransition(transition, slot);
}

// Each record layer is rebuilt from its name, position and levels; a picture that cannot be loaded
// leaves its slot as it was.
void CScript::RestoreScene() {
    static constexpr int kSlots[5] = {0, 10, 12, 14, 16};
    for (int i = 0; i < 5; ++i) {
        CDIBSprite* sprite = Sprite(kSlots[i]);
        if (!sprite) continue;
        const std::string name = RecordedName(*record_, i);
        if (name.empty()) {
            sprite->Release();
            continue;
        }
        if (!LoadPicture(*this, *sprite, name)) continue;
        if (kSlots[i] >= 10) ApplyCharacterTint(*record_, *sprite);
        sprite->SetPosition(record_->layerProps[i], record_->layerProps[5 + i]);
        sprite->SetStopAtEnd(1);
        sprite->SetBrightness(record_->layerProps[10 + i]);
        sprite->SetOpacity(record_->layerProps[15 + i]);
    }
}

// --- Backgrounds and event pictures ------------------------------------

namespace {

// The fades that come before a new scene: the old one fades out (a fade
// in), or the old background mosaics out (a mosaic in).
bool PreFadeScene(CScript& s, const std::string& transition) {
    // A fade in first fades out the background and the characters if any of them shows something;
    // a mosaic in first mosaics out the old background.
    if (transition == "FADE_IN" && AnyContent({0, 10, 12, 14}))
        return s.RunTransition("FADE_OUT", 0, 10, 12, 14);
    if (transition == "MOSAIC_IN" && AnyContent({0}))
        return s.RunTransition("MOSAIC_OUT", 0);
    return true;
}

bool PreFadeCharacters(CScript& s, const std::string& transition) {
    if (transition == "FADE_IN" && AnyContent({10, 12, 14}))
        return s.RunTransition("FADE_OUT", 10, 12, 14);
    return true;
}

// Whether a picture command has something to show: a picture found (or a
// placeholder for it), or an empty name, which clears. The fades that come
// before a new picture wait for this answer, so a missing picture leaves
// the screen as it was; ShowPicture reports it when it looks it up.
bool CanShow(CScript& s, const std::string& name) {
    // The lookup is quiet, so nothing is reported here; while fast-forwarding everything counts as
    // showable so the record is still written.
    return name.empty() || s.FastForward() || g_makePlaceholders ||
           !PicturePath(s, name, true).empty();
}

}  // namespace

// bg name mode
bool CScript::CmdBg(const CommandRow&) {
    SkipWord();
    const std::string name = PictureName(*this, TakeToken());
    const std::string mode = TakeToken();
    // The tint flags change even when the picture turns out to be missing.
    LookUpBackgroundTint(*record_, name, false);
    // Answers false only when the pre-fade ended because of a quit.
    if (CanShow(*this, name) && !PreFadeScene(*this, mode)) return false;
    return ShowPicture(0, name, mode, 0, 0);
}

// bg1 (one name), bg2 (background, centre), bg3 (background, left, right),
// bg4_fi (background, left of three, centre, right of three).
bool CScript::CmdBgN(const CommandRow& row) {
    SkipWord();
    // One character of `args` per name; `names` has room for four.
    const int count = static_cast<int>(std::strlen(row.args));
    std::string names[4];
    for (int i = 0; i < count; ++i) names[i] = PictureName(*this, TakeToken());
    std::string mode = row.fixed;
    // bg1 with the background already shown becomes FADE_NONE, which below also releases the
    // characters without a fade.
    if (count == 1 && SameName(names[0], RecordedName(*record_, 0))) mode = "FADE_NONE";
    LookUpBackgroundTint(*record_, names[0], false);
    // Without its background the scene stays as it is, characters included.
    const bool found = CanShow(*this, names[0]);
    if (mode == "FADE_NONE" && found) {
        for (int s : kCharacterSlots) ReleaseSlot(*record_, s);
    }
    if (found && !PreFadeScene(*this, mode)) return false;
    if (count == 1) return ShowPicture(0, names[0], mode, 0, 0);

    struct Place {
        int slot, flag;
    };
    static const Place kTwo[] = {{10, 2026}};
    static const Place kThree[] = {{10, 2024}, {12, 2028}};
    static const Place kFour[] = {{10, 2030}, {14, 2026}, {12, 2032}};
    // Each place pairs a character slot with the flag of its x position: with three names, left is
    // slot 10 at flag 2030, centre slot 14 at 2026 and right slot 12 at 2032.
    const Place* places = count == 2 ? kTwo : count == 3 ? kThree : kFour;
    // Every picture is loaded with FADE_SET first, and one transition then runs over all of them.
    if (!ShowPicture(0, names[0], "FADE_SET", 0, 0)) return false;
    int slots[3] = {-1, -1, -1};
    bool anyCharacter = false;
    for (int i = 1; i < count; ++i) {
        slots[i - 1] = places[i - 1].slot;
        anyCharacter |= CanShow(*this, names[i]);
        if (!ShowPicture(places[i - 1].slot, names[i], "FADE_SET",
                         PositionFlag(*record_, places[i - 1].flag), 0))
            return false;
    }
    // The background that was kept for want of the new one takes no part.
    if (found) return RunTransition(mode, 0, slots[0], slots[1], slots[2]);
    if (anyCharacter) return RunTransition(mode, slots[0], slots[1], slots[2]);
    return true;
}

// ev name mode; ev1 family name
bool CScript::CmdEv(const CommandRow& row) {
    SkipWord();
    const std::string name = PictureName(*this, TakeToken());
    // ev1 and its family carry the transition in the row; ev reads it from the script.
    const std::string mode = row.fixed[0] ? std::string(row.fixed) : TakeToken();
    // Called before the lookup, whether or not the picture exists.
    RecordUnlock(name);
    LookUpBackgroundTint(*record_, name, true);
    if (CanShow(*this, name) && !PreFadeScene(*this, mode)) return false;
    return ShowPicture(0, name, mode, 0, 0);
}

// exchg a b: layer numbers, -1 for the snapshot slot.
bool CScript::CmdExchg(const CommandRow&) {
    SkipWord();
    const int a = Evaluate(TakeToken());
    const int b = Evaluate(TakeToken());
    // Only the sprites change places; the record's layer names stay as they were, and nothing
    // happens while fast-forwarding.
    auto slot = [](int layer) { return layer == -1 ? kSnapshotSlot : SceneLayerSlot(layer); };
    if (!fastForward_) SwapSlots(slot(a), slot(b));
    return true;
}

// --- Characters -------------------------------------------------------

namespace {

// One position of the sp1..sp3 cross-fade: `active` once its sprites were swapped, `mix` when the
// two pictures are mixed pixel by pixel, the two copies and the rectangle they are mixed over.
struct CrossFadeEntry {
    int slot;
    bool active = false;
    bool mix = false;
    std::vector<uint32_t> oldCopy, newCopy;
    FrameBounds rect;
};

}  // namespace

// sp / spl / spr position name mode
bool CScript::CmdSp(const CommandRow& row) {
    SkipWord();
    int p = Evaluate(TakeToken());
    const std::string name = PictureName(*this, TakeToken());
    const std::string mode = TakeToken();
    // The comma expression reports the value and answers true, so the script goes on.
    if (p < 0) return ReportParameterError(std::to_string(p)), true;
    // Positions above 3 are treated as 3: 0 gives slot 10, 1 slot 12, 2 slot 14 and 3 or more slot
    // 16.
    const int slot = 10 + 2 * std::min(p, 3);
    RecordUnlock(name);
    if (CanShow(*this, name) && !PreFadeCharacters(*this, mode)) return false;
    // The x comes from the flag named by row.p1. Slot 16 lies outside the character range, so it
    // is not tinted or moved to the bottom edge and keeps y 0.
    return ShowPicture(slot, name, mode, PositionFlag(*record_, row.p1), 0);
}

// sp1, sp2, sp3 families and sp4_.
bool CScript::CmdSpN(const CommandRow& row) {
    SkipWord();
    const int count = static_cast<int>(std::strlen(row.args));
    std::string names[3];
    for (int i = 0; i < count; ++i) {
        names[i] = PictureName(*this, TakeToken());
        RecordUnlock(names[i]);
    }
    const std::string mode = row.fixed;
    // sp4_ uses the snapshot slot, which has no record index, so nothing is recorded for it.
    if (std::strcmp(row.keyword, "sp4_") == 0) return ShowPicture(kSnapshotSlot, names[0], mode, 0, 0);

    struct Place {
        int slot, flag;
    };
    static const Place kOne[] = {{10, 2026}};
    static const Place kTwo[] = {{10, 2024}, {12, 2028}};
    static const Place kThree[] = {{10, 2030}, {14, 2026}, {12, 2032}};
    // One name goes to the centre, two to left and right, three to left, centre and right.
    const Place* places = count == 1 ? kOne : count == 2 ? kTwo : kThree;

    if (mode == "FADE_CROSS") {
        // Every position takes part: the ones not named get no picture, so
        // their old pictures fade out.
        std::string byslot[3];
        int xs[3] = {0, 0, 0};
        for (int i = 0; i < count; ++i) {
            // The position follows the slot, not the name's order: slot 10 is 0, 12 is 1 and 14 is
            // 2, so with three names the second name goes to position 2.
            const int at = (places[i].slot - 10) / 2;
            byslot[at] = names[i];
            xs[at] = PositionFlag(*record_, places[i].flag);
        }
        CrossFadeEntry entries[3] = {{10}, {12}, {14}};
        for (int i = 0; i < 3; ++i) {
            CrossFadeEntry& e = entries[i];
            const int index = RecordIndex(e.slot);
            CDIBSprite* shown = g_sprites[e.slot];
            // The same picture already shown at the same initial x is left untouched and takes no
            // part in the fade.
            const bool same = !byslot[i].empty() &&
                              SameName(byslot[i], RecordedName(*record_, index)) && shown &&
                              shown->HasContent() && shown->InitialX() == xs[i];
            if (same) continue;
            // A position that is neither named nor showing anything only has its name cleared.
            if (byslot[i].empty() && !(shown && shown->HasContent())) {
                RecordName(*record_, index, "");
                continue;
            }
            RecordName(*record_, index, byslot[i]);
            // The record alone is written, with y 0 because no picture height is known.
            if (fastForward_ || !shown) {
                RecordProps(*record_, index, xs[i], 0, 255, 255);
                continue;
            }
            std::string path;
            if (!byslot[i].empty()) {
                path = PicturePath(*this, byslot[i], g_makePlaceholders);
                // The old picture stays and this position takes no part in the fade, although the
                // new name is already recorded.
                if (path.empty() && !g_makePlaceholders) continue;
            }
            // The old picture moves to the partner slot and its sprite becomes the one faded out.
            SwapSlots(e.slot, e.slot + 1);
            e.active = true;
            CDIBSprite* now = g_sprites[e.slot];
            CDIBSprite* old = g_sprites[e.slot + 1];
            // Released first, so an empty name or a failed load lets the old picture fade out to
            // nothing.
            now->Release();
            if (!byslot[i].empty()) {
                bool ok = path.empty() ? MakePlaceholder(*now, byslot[i]) : now->Load(path);
                if (ok) {
                    ApplyCharacterTint(*record_, *now);
                    const int y = kScreenHeight - now->Height();
                    now->SetPosition(xs[i], y);
                    now->SetStopAtEnd(1);
                    RecordProps(*record_, index, xs[i], y, 255, 255);
                }
            }
            // Pictures of one size at one place mix pixel by pixel, so the
            // character changes without a see-through moment.
            if (now->HasContent() && old->HasContent() && now->X() == old->X() &&
                now->Width() == old->Width() && now->Height() == old->Height() &&
                old->Image()->Pixels(old->CurrentFrame()) && now->Image()->Pixels(0)) {
                // Both copies take the old image's width times height pixels.
                const int w = old->Image()->Width(), h = old->Image()->Height();
                const size_t px = size_t(w) * h;
                e.oldCopy.assign(old->Image()->Pixels(old->CurrentFrame()),
                                 old->Image()->Pixels(old->CurrentFrame()) + px);
                e.newCopy.assign(now->Image()->Pixels(0), now->Image()->Pixels(0) + px);
                const FrameBounds a = old->Image()->Bounds(old->CurrentFrame());
                const FrameBounds b = now->Image()->Bounds(0);
                // The rectangle is the union of both pictures' bounds, clipped to the image: {100,
                // 50, 200, 400} and {120, 40, 180, 420} give {100, 40, 200, 420}.
                const int l = std::max(0, std::min(a.left, b.left));
                const int t = std::max(0, std::min(a.top, b.top));
                const int r = std::min(w, std::max(a.left + a.width, b.left + b.width));
                const int btm = std::min(h, std::max(a.top + a.height, b.top + b.height));
                e.rect = {l, t, std::max(0, r - l), std::max(0, btm - t)};
                // The old frame's bounds widen to the union so the whole mixed area is drawn, and
                // its animation stops so the copied frame stays current.
                old->Image()->SetBounds(old->CurrentFrame(), e.rect);
                old->StopAnimation(1);
                e.mix = true;
                // The new sprite is hidden while the old one shows the mix in its place.
                now->SetVisible(0);
            } else {
                // Otherwise the new picture starts fully transparent and the two fade by opacity.
                now->SetOpacity(0);
            }
        }
        const int k = EffectStep();
        bool any = false;
        for (const CrossFadeEntry& e : entries) any |= e.active;
        // Runs only when some position took part; the loop stops short of 256, and the end state
        // is set afterwards.
        for (int progress = 0; progress < 256 && any; progress += k) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            for (CrossFadeEntry& e : entries) {
                if (!e.active) continue;
                CDIBSprite* old = g_sprites[e.slot + 1];
                if (e.mix) {
                    // The mix is written straight into the old sprite's pixels, so the screen must
                    // be invalidated.
                    CrossFadeRect(old->Image()->Pixels(old->CurrentFrame()), e.newCopy.data(),
                                  e.oldCopy.data(), old->Image()->Width(), e.rect, progress);
                    g_screen->Invalidate();
                } else {
                    g_sprites[e.slot]->SetOpacity(progress);
                    old->SetOpacity(255 - progress);
                }
            }
            Redraw();
        }
        // The old pictures are released and the new ones shown fully opaque, after a full run or a
        // cut.
        for (CrossFadeEntry& e : entries) {
            if (!e.active) continue;
            g_sprites[e.slot + 1]->Release();
            g_sprites[e.slot]->SetVisible(1);
            g_sprites[e.slot]->SetOpacity(255);
        }
        return true;
    }

    // The characters change when at least one new one can be shown;
    // otherwise the pictures are only reported.
    bool any = false;
    // Quiet lookups, so nothing is reported before the pre-fade decision.
    for (int i = 0; i < count; ++i) any |= CanShow(*this, names[i]);
    if (any && !PreFadeCharacters(*this, mode)) return false;
    int slots[3] = {-1, -1, -1};
    for (int i = 0; i < count; ++i) {
        slots[i] = places[i].slot;
        if (!ShowPicture(places[i].slot, names[i], "FADE_SET",
                         PositionFlag(*record_, places[i].flag), 0))
            return false;
    }
    // The FADE_SET calls have still recorded the names and reported the missing pictures.
    if (!any) return true;
    return RunTransition(mode, slots[0], slots[1], slots[2]);
}

// fade / sp_fade mode; their fixed forms. p1 is the divisor, p2 1 for the
// characters alone.
bool CScript::CmdFade(const CommandRow& row) {
    SkipWord();
    const std::string mode = row.fixed[0] ? std::string(row.fixed) : TakeToken();
    // p2 1 fades the characters alone; -1 fills the fourth slot, and p1 divides the step.
    if (row.p2 == 1) return RunTransition(mode, 10, 12, 14, -1, row.p1);
    return RunTransition(mode, 0, 10, 12, 14, row.p1);
}

// sp_loop layer LOOP | LOOP_STOP | LOOP_NONE
bool CScript::CmdSpLoop(const CommandRow&) {
    SkipWord();
    const int layer = Evaluate(TakeToken());
    const std::string word = TakeToken();
    // Computed in 64 bits so a huge layer number cannot overflow before the range test; layer 0 is
    // slot 10, layer 1 slot 12.
    const int64_t slot = 10 + 2 * int64_t(layer);
    if (slot < 0 || slot >= kSpriteCount) return ReportParameterError(std::to_string(layer)), true;
    if (word != "LOOP" && word != "LOOP_STOP" && word != "LOOP_NONE")
        return ReportParameterError(word), true;
    if (fastForward_ || !g_sprites[slot]) return true;
    CDIBSprite* s = g_sprites[slot];
    if (word == "LOOP") {
        s->SetStopAtEnd(0);
        s->StopAnimation(0);
    } else if (word == "LOOP_STOP") {
        s->StopAnimation(1);
    } else {
        s->SetStopAtEnd(1);
        s->StopAnimation(0);
    }
    return true;
}

// sp_wait layer
bool CScript::CmdSpWait(const CommandRow&) {
    SkipWord();
    const int layer = Evaluate(TakeToken());
    const int64_t slot = 10 + 2 * int64_t(layer);
    if (slot < 0 || slot >= kSpriteCount) return ReportParameterError(std::to_string(layer)), true;
    if (fastForward_ || !g_sprites[slot]) return true;
    CDIBSprite* s = g_sprites[slot];
    // Only an animation of more than one frame is waited for; a cut or a return to the title ends
    // the wait.
    while (s->HasContent() && s->FrameCount() > 1 && !s->AtLastFrame()) {
        Round r = EffectRound(*this);
        if (r == Round::kQuit) return false;
        if (r == Round::kCut || g_main.titleReturn) break;
        Redraw();
    }
    return true;
}

// set_hsv hue saturation value
bool CScript::CmdSetHsv(const CommandRow&) {
    SkipWord();
    const int h = Evaluate(TakeToken()), s = Evaluate(TakeToken()), v = Evaluate(TakeToken());
    // The hue is halved so 0-360 fits in a byte (360 is stored as 180); saturation and value are
    // stored as their low byte.
    record_->flags[2040] = static_cast<uint8_t>(h / 2);
    record_->flags[2041] = static_cast<uint8_t>(s);
    record_->flags[2042] = static_cast<uint8_t>(v);
    return true;
}

// set_rgb (no effect), set_rgb2 (the tint flags), set_rgb_ex1..3 (presets).
bool CScript::CmdSetRgb(const CommandRow& row) {
    SkipWord();
    const int r = Evaluate(TakeToken()), g = Evaluate(TakeToken()), b = Evaluate(TakeToken());
    // set_rgb reads its three arguments and drops them.
    if (row.p1 == 0) return true;
    if (row.p2 == 0) {
        record_->flags[kFlagTintRed] = static_cast<uint8_t>(r);
        record_->flags[kFlagTintRed + 1] = static_cast<uint8_t>(g);
        record_->flags[kFlagTintRed + 2] = static_cast<uint8_t>(b);
    } else {
        // set_rgb_ex1..3 fill presets 0-2.
        SetTintPreset(row.p2 - 1, r, g, b);
    }
    return true;
}

// mono slot SET | RESET
bool CScript::CmdMono(const CommandRow&) {
    SkipWord();
    const int slot = Evaluate(TakeToken());
    const std::string word = TakeToken();
    // mono takes a slot number, not a layer, and checks it against the sprite count.
    if (slot < 0 || slot >= kSpriteCount) return ReportParameterError(std::to_string(slot)), true;
    if (word != "SET" && word != "RESET") return ReportParameterError(word), true;
    if (!fastForward_ && g_sprites[slot]) g_sprites[slot]->SetGrey(word == "SET" ? 1 : 0);
    return true;
}

// posi layer x y
bool CScript::CmdPosi(const CommandRow&) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    const int x = Evaluate(TakeToken()), y = Evaluate(TakeToken());
    const int index = RecordIndex(slot);
    // Only record layers keep their position for a restore; the sprite moves only outside
    // fast-forwarding.
    if (index >= 0) {
        record_->layerProps[index] = x;
        record_->layerProps[5 + index] = y;
    }
    if (!fastForward_ && g_sprites[slot]) g_sprites[slot]->SetPosition(x, y);
    return true;
}

// mask top bottom: the letterbox, in units of 8 rows.
bool CScript::CmdMask(const CommandRow&) {
    SkipWord();
    const int top = Evaluate(TakeToken()), bottom = Evaluate(TakeToken());
    // Both edges are stored in units of 8 rows, rounded down: 64 rows is 8 and 60 rows is 7.
    SetFlag(2035, top / 8);
    SetFlag(2036, bottom / 8);
    if (g_screen) g_screen->Invalidate();
    return true;
}

// set_fade / set_alpha layer value (p1: 0 brightness, 1 opacity)
bool CScript::CmdSetFade(const CommandRow& row) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    // Clamped, so the record holds a level in 0-255.
    const int v = std::clamp(Evaluate(TakeToken()), 0, 255);
    const int index = RecordIndex(slot);
    // p1 picks the opacity group (15) or the brightness group (10) of layerProps.
    if (index >= 0) record_->layerProps[(row.p1 ? 15 : 10) + index] = v;
    if (fastForward_ || !g_sprites[slot]) return true;
    row.p1 ? g_sprites[slot]->SetOpacity(v) : g_sprites[slot]->SetBrightness(v);
    return true;
}

// set_alpha2 layer value step: not cut short by the player.
bool CScript::CmdSetAlpha2(const CommandRow&) {
    SkipWord();
    const int slot = SceneLayerSlot(Evaluate(TakeToken()));
    const int target = std::clamp(Evaluate(TakeToken()), 0, 255);
    const int step = std::abs(Evaluate(TakeToken()));
    const int index = RecordIndex(slot);
    // The record gets the final value at once, so fast-forwarding and a later restore see the end
    // state.
    if (index >= 0) record_->layerProps[15 + index] = target;
    CDIBSprite* s = g_sprites[slot];
    if (!s) return true;
    if (fastForward_ || !s->HasContent()) {
        s->SetOpacity(target);
        return true;
    }
    // A zero step with the target already reached ends without a report.
    if (step == 0 && s->Opacity() != target) {
        // A zero step would never arrive: the command ends at its value.
        ReportParameterError("0");
        s->SetOpacity(target);
        return true;
    }
    int v = s->Opacity();
    while (v != target) {
        // Not interruptible: only a quit stops the loop.
        if (EffectRound(*this, false) == Round::kQuit) return false;
        // Steps towards the target without passing it: from 0 to 100 by 30 gives 30, 60, 90 and
        // 100.
        v = v < target ? std::min(target, v + step) : std::max(target, v - step);
        s->SetOpacity(v);
        Redraw();
    }
    return true;
}

// effect transition level rule background; ef2 rule background.
bool CScript::CmdEffect(const CommandRow& row) {
    SkipWord();
    std::string mode = row.fixed;
    if (mode.empty()) {
        mode = TakeToken();
        TakeToken();  // the level: not used
    }
    const std::string rule = PictureName(*this, TakeToken());
    const std::string bg = PictureName(*this, TakeToken());
    // Only FADE_IN is carried out; the rule and background tokens have been read either way.
    if (mode != "FADE_IN") return ReportParameterError(mode), true;
    // The background is recorded at the origin with full levels and the character names are
    // cleared; no sprite changes.
    if (fastForward_ || !g_sprites[0]) {
        RecordName(*record_, 0, bg);
        RecordProps(*record_, 0, 0, 0, 255, 255);
        for (int s : kCharacterSlots) RecordName(*record_, RecordIndex(s), "");
        return true;
    }
    const size_t count = size_t(kScreenWidth) * kScreenHeight;
    // Rule and picture are read into full-screen buffers: one of another size
    // is reported and used from its top-left corner (what lies outside it
    // counts as black in the rule and transparent in the picture).
    auto toScreen = [&](const CDIBitmap& from, std::vector<uint32_t>& to) {
        to.assign(count, 0);
        const int w = std::min(from.Width(), kScreenWidth), h = std::min(from.Height(), kScreenHeight);
        for (int y = 0; y < h; ++y)
            std::memcpy(&to[size_t(y) * kScreenWidth], from.Pixels(0) + size_t(y) * from.Width(),
                        size_t(w) * 4);
    };
    // Zero-filled, so a rule that fails to load leaves the whole rule black and a missing picture
    // leaves it transparent.
    std::vector<uint32_t> rulePx(count, 0), picPx(count, 0);
    {
        // Lives only in this block; its pixels are copied out before it goes.
        CDIBSprite ruleSprite;
        if (LoadPicture(*this, ruleSprite, rule) && ruleSprite.Image()) {
            if (ruleSprite.Width() != kScreenWidth || ruleSprite.Height() != kScreenHeight)
                ReportParameterError(rule);
            toScreen(*ruleSprite.Image(), rulePx);
        }
    }
    // Slot 12 holds the new picture only long enough to copy it; it is hidden here and released
    // with the characters at the end.
    CDIBSprite* next = g_sprites[12];
    bool loaded = !bg.empty() && LoadPicture(*this, *next, bg) && next->Image();
    if (!loaded && next->CreateBox(kScreenWidth, kScreenHeight, 1, true)) loaded = true;
    if (loaded) {
        if (next->Width() != kScreenWidth || next->Height() != kScreenHeight)
            ReportParameterError(bg);
        toScreen(*next->Image(), picPx);
        next->Hide();
    }
    // The rule picture reveals the scene alone: the message window steps
    // aside while the wipe runs.
    const bool windowHidden = HideWindowForEffect();
    Redraw();
    // An empty background takes the snapshot when there is one, else an empty box, so the wipe has
    // something under it.
    if (!g_sprites[0]->HasContent()) {
        if (g_sprites[kSnapshotSlot]->HasContent())
            SwapSlots(0, kSnapshotSlot);
        else if (g_sprites[0]->CreateBox(kScreenWidth, kScreenHeight, 1, false))
            g_screen->Invalidate();
    }
    // Flag 2021 darkens the new picture before the wipe, only when g_mmxAvailable is set.
    const int dim = record_->flags[2021];
    if (g_mmxAvailable && dim != 0) ScaleBrightness(picPx.data(), kScreenWidth, kScreenHeight, -dim);
    if (g_screen && g_screen->IsValid()) {
        uint32_t* back = g_screen->BackBuffer()->Pixels(0);
        // Half the effect step, at least 1: a step of 16 gives 8, so 32 rounds.
        const int step = std::max(1, EffectStep() / 2);
        for (int t = 0; t < 256; t += step) {
            Round r = EffectRound(*this);
            if (r == Round::kQuit) return false;
            if (r == Round::kCut) break;
            RuleReveal(t, rulePx.data(), picPx.data(), back, count);
            g_screen->Invalidate();  // drawn straight into the back buffer
            g_screen->Present();
        }
        // A last full pass, so a cut or the end of the loop leaves the whole picture revealed.
        RuleReveal(255, rulePx.data(), picPx.data(), back, count);
        g_screen->Invalidate();
    }
    // The tint is taken after the wipe, then the background is loaded into slot 0 and recorded;
    // FADE_SET returns at once.
    LookUpBackgroundTint(*record_, bg, false);
    if (!ShowPicture(0, bg, "FADE_SET", 0, 0)) return false;
    for (int s : {10, 12, 14}) ReleaseSlot(*record_, s);
    // The window is brought back only if this command hid it.
    if (windowHidden) ShowWindowAfterEffect();
    return true;
}

// bg_effect value; bg_effect_on / bg_effect_off (p1 the value).
bool CScript::CmdBgEffect(const CommandRow& row) {
    SkipWord();
    // With an argument the value comes from the script; bg_effect_on and bg_effect_off use p1 from
    // the row.
    const int v = row.args[0] ? Evaluate(TakeToken()) : row.p1;
    record_->flags[kFlagBgEffect] = static_cast<uint8_t>(v);
    // Only a non-zero value restarts the time; the message window measures from it.
    if (v != 0) g_bgEffectStart = clock().Now();
    return true;
}

}  // namespace talex
