// The backlog: each message leaves an entry in the record's ring of 512;
// the player pages back through them, hears their voices again and resumes
// the story from one of them. Closing is a resume from the newest entry.
#include "story/Backlog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/Fonts.h"
#include "record/List.h"
#include "story/MessageWindow.h"
#include "story/TextLayout.h"

namespace talex {

// Set by `Run` and cleared by `Leave`; while it holds, `OpenBacklog` refuses to open a second
// screen over the first.
bool g_backlogOpen = false;
// Polled once per pass of the input loop, ahead of any input; when set, the screen resumes from
// entry 1 (the newest), as a close does. `Run` and `Leave` both clear it.
bool g_backlogCloseRequest = false;

namespace {

// Every button is loaded at the window's origin moved down by this many pixels; each picture
// brings its own layout.
constexpr int kButtonDy = 173;
constexpr uint32_t kWhite = 0xFFFFFF;

// Ordered as the `Button` enum: button i uses slot `kSlotLogVoice + i`, and `UpdateButtons`
// indexes its `shown` table the same way.
const char* const kButtonFiles[7] = {"cg\\_lVo.psd",  "cg\\_lCont.psd", "cg\\_lPrev.psd",
                                     "cg\\_lNext.psd", "cg\\_lTop.psd",  "cg\\_lBottom.psd",
                                     "cg\\_lExit.psd"};
enum Button { kVoice, kResume, kOlder, kNewer, kOldest, kNewest, kLeave };

// Zero-fills the whole destination first, so the result is always terminated. It copies up to the
// first NUL within `fromSize`, at most `toSize - 1` bytes, and stops short of a split character:
// with `toSize` 4 and source bytes 'a', 'b', lead, trail, n is 3, keep reaches 2, the lead byte
// would need 4 > 3, so only "ab" is copied.
void Copy(char* to, size_t toSize, const char* from, size_t fromSize) {
    std::memset(to, 0, toSize);
    size_t n = strnlen(from, fromSize);
    n = std::min(n, toSize - 1);
    // Never cut a two-byte character in half.
    size_t keep = 0;
    while (keep < n) {
        size_t step = IsLeadByte(static_cast<unsigned char>(from[keep])) ? 2 : 1;
        if (keep + step > n) break;
        keep += step;
    }
    std::memcpy(to, from, keep);
}
// The array sizes come from the types, so both bounds always match the real fields.
template <size_t A, size_t B>
void Copy(char (&to)[A], const char (&from)[B]) {
    Copy(to, A, from, B);
}
void CopyString(char* to, size_t toSize, const std::string& from) {
    // The size includes the terminator, so `strnlen` stops at the string's end, or at an embedded
    // NUL if there is one.
    Copy(to, toSize, from.c_str(), from.size() + 1);
}

// Record and entry fields need not be terminated when full, so the length is bounded by the field
// size.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Replaces each marker with the player's configured given or family name. Each marker is taken as
// 6 bytes once converted by `Sj`. Other text advances by whole characters, so a trail byte is
// never mistaken for the start of a marker.
std::string SubstituteNames(const std::string& text) {
    const std::string given = Sj("●名●"), family = Sj("▲氏▲");
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 6, given) == 0) {
            out += g_config.userName;
            i += 6;
        } else if (text.compare(i, 6, family) == 0) {
            out += g_config.userFamily;
            i += 6;
        } else {
            size_t step = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
            out.append(text, i, step);
            i += step;
        }
    }
    return out;
}

// Fails without a report when the slot is missing, the picture does not exist or it will not load;
// the position is set only after a successful load.
bool LoadAt(CScript& s, int slot, const std::string& file, int x, int y) {
    CDIBSprite* sp = Slot(slot);
    if (!sp || !s.ResourceExists(file, true) || !sp->Load(file)) return false;
    sp->SetPosition(x, y);
    return true;
}

// The record's scene and sound names while an entry's are shown for a moment.
struct SceneState {
    char layerNames[5][64];
    int32_t layerProps[20];
    char bgm[64], se2[64], se5[64], se6[64];
    int32_t se2Loop, se5Loop, se6Loop;
};

// With `PutScene`, keeps the record's own scene and sound names safe while an entry's scene is put
// into the record just long enough to draw it.
void TakeScene(const tagSAVE_DATA& r, SceneState& st) {
    std::memcpy(st.layerNames, r.layerNames, sizeof st.layerNames);
    std::memcpy(st.layerProps, r.layerProps, sizeof st.layerProps);
    std::memcpy(st.bgm, r.bgmName, 64);
    std::memcpy(st.se2, r.se2Name, 64);
    std::memcpy(st.se5, r.se5Name, 64);
    std::memcpy(st.se6, r.se6Name, 64);
    st.se2Loop = r.se2Loop;
    st.se5Loop = r.se5Loop;
    st.se6Loop = r.se6Loop;
}

void PutScene(tagSAVE_DATA& r, const SceneState& st) {
    std::memcpy(r.layerNames, st.layerNames, sizeof st.layerNames);
    std::memcpy(r.layerProps, st.layerProps, sizeof st.layerProps);
    std::memcpy(r.bgmName, st.bgm, 64);
    std::memcpy(r.se2Name, st.se2, 64);
    std::memcpy(r.se5Name, st.se5, 64);
    std::memcpy(r.se6Name, st.se6, 64);
    r.se2Loop = st.se2Loop;
    r.se5Loop = st.se5Loop;
    r.se6Loop = st.se6Loop;
}

// Entry names are 32 bytes and the record's 64; `Copy` ends each one on a character boundary and
// clears the rest of the field.
void EntryScene(tagSAVE_DATA& r, const tagBACKLOG_ENTRY& e) {
    for (int i = 0; i < 5; ++i) Copy(r.layerNames[i], 64, e.layerNames[i], 32);
    std::memcpy(r.layerProps, e.layerProps, sizeof r.layerProps);
    Copy(r.bgmName, 64, e.bgmName, 32);
    Copy(r.se2Name, 64, e.se2Name, 32);
    Copy(r.se5Name, 64, e.se5Name, 32);
    Copy(r.se6Name, 64, e.se6Name, 32);
    r.se2Loop = e.se2Loop;
    r.se5Loop = e.se5Loop;
    r.se6Loop = e.se6Loop;
}

// The snapshot part of an entry, as `vo` writes it.
void CopySnapshot(tagBACKLOG_ENTRY& to, const tagBACKLOG_ENTRY& from) {
    to.lineId = from.lineId;
    std::memcpy(to.vars, from.vars, sizeof to.vars);
    std::memcpy(to.flags, from.flags, sizeof to.flags);
    std::memcpy(to.layerNames, from.layerNames, sizeof to.layerNames);
    std::memcpy(to.layerProps, from.layerProps, sizeof to.layerProps);
    std::memcpy(to.scriptName, from.scriptName, sizeof to.scriptName);
    std::memcpy(to.bgmName, from.bgmName, sizeof to.bgmName);
    std::memcpy(to.se2Name, from.se2Name, sizeof to.se2Name);
    to.se2Loop = from.se2Loop;
    std::memcpy(to.se5Name, from.se5Name, sizeof to.se5Name);
    to.se5Loop = from.se5Loop;
    std::memcpy(to.se6Name, from.se6Name, sizeof to.se6Name);
    to.se6Loop = from.se6Loop;
    std::memcpy(to.voiceName, from.voiceName, sizeof to.voiceName);
}

// `k_` is an age: 1 is the newest entry and `backlogCount` the oldest. `visible_` holds every
// sprite's visibility as it was when the screen opened, so `Resume` and `Leave` can put the window
// and game layers back.
class BacklogScreen {
public:
    explicit BacklogScreen(CScript& s) : s_(s), r_(*s.Record()) {}
    bool Run();

private:
    void Build();
    void Show(bool scene, bool sounds);
    void UpdateButtons();
    int ButtonAt(int x, int y) const;
    void Resume(int k);
    void Leave();
    void Step(int to) {
        // Kept within 1..backlogCount, and at least 1 when the count is 0. Nothing is redrawn when
        // the target is the entry already shown, so a click at either end is idle.
        to = std::clamp(to, 1, std::max(r_.backlogCount, 1));
        if (to != k_) {
            k_ = to;
            Show(g_config.logCg, g_config.logBgm);
        }
    }

    CScript& s_;
    tagSAVE_DATA& r_;
    int k_ = 1;
    // The button under the pointer, or -1 for none; `UpdateButtons` gives it frame 1.
    int hovered_ = -1;
    uint8_t visible_[kSpriteCount] = {};
};

// The window and name-plate pictures are always loaded, so later code can toggle them, but they
// start hidden when `windowFrame` is off. The name plate is only built when the record names a
// second window image other than "NULL".
void BacklogScreen::Build() {
    const tagWINDOW_DEF& w = r_.window;
    int wx = w.x + w.imageDx, wy = w.y + w.imageDy;
    if (LoadAt(s_, kSlotLogWindow, "cg\\_WinLog.psd", wx, wy) && !g_config.windowFrame)
        Slot(kSlotLogWindow)->Hide();
    LoadAt(s_, kSlotLogFrame, "cg\\_WinLog_F.psd", wx, wy);
    std::string nameImage = Field(r_.window2Name, sizeof r_.window2Name);
    if (!nameImage.empty() && nameImage != "NULL") {
        int nx = r_.window2.x + r_.window2.imageDx, ny = r_.window2.y + r_.window2.imageDy;
        if (LoadAt(s_, kSlotLogNameImage, "cg\\_WinLogNam.psd", nx, ny) && !g_config.windowFrame)
            Slot(kSlotLogNameImage)->Hide();
        LoadAt(s_, kSlotLogNameFrame, "cg\\_WinLogNamF.psd", nx, ny);
    }
    for (int i = 0; i < 7; ++i)
        if (LoadAt(s_, kSlotLogVoice + i, kButtonFiles[i], w.x, w.y + kButtonDy))
            Slot(kSlotLogVoice + i)->StopAnimation(1);
    if (!g_config.windowBoard)
        for (int i = 80; i <= 82; ++i)
            if (CDIBSprite* b = Slot(i)) b->Hide();
}

// Draws entry `k_`. `scene` and `sounds` choose whether its pictures and its music and effects are
// restored as well; the record is left holding its own scene either way.
void BacklogScreen::Show(bool scene, bool sounds) {
    tagBACKLOG_ENTRY& e = BacklogEntry(r_, k_);
    const tagWINDOW_DEF& w = r_.window;
    if (CDIBSprite* t = Slot(kSlotLogText)) {
        std::string text = Field(e.text, sizeof e.text);
        t->CreateText(text, g_nameFont, kWhite, 28, std::max(w.columns, 1) * 28, 12 * 42, 1);
        t->SetPosition(e.textX, e.textY);
    }
    std::string speaker = Field(e.speaker, sizeof e.speaker);
    if (CDIBSprite* n = Slot(kSlotLogName)) {
        if (speaker.empty()) {
            n->Release();
        } else {
            const tagWINDOW_DEF& w2 = r_.window2;
            int len = static_cast<int>(speaker.size());
            n->CreateText(speaker, g_nameFont, kWhite, 28, (std::max(w2.columns, 0) + 1) * 28,
                          std::max(w2.rows, 1) * 42, 0);
            // Centres the name in the name window. Each byte is counted as half a 28-pixel cell,
            // so half the text width is len*28/4. With 10 columns and a 4-byte name, the offset is
            // 140 - 28 = 112.
            n->SetPosition(w2.x + w2.textDx + (w2.columns * 28) / 2 - (len * 28) / 4,
                           w2.y + w2.textDy);
        }
    }
    for (int slot : {kSlotLogNameImage, kSlotLogNameFrame})
        if (CDIBSprite* sp = Slot(slot); sp && sp->HasContent()) sp->SetVisible(speaker.empty() ? 0 : 1);
    if (CDIBSprite* win = Slot(kSlotLogWindow); win && win->HasContent())
        win->SetVisible(e.flags[kFlagNovel] || !g_config.windowFrame ? 0 : 1);
    if (scene) {
        SceneState kept;
        // The record briefly gets the entry's scene so `RestoreScene` draws it, and gets its own
        // names back straight after. Only the dim flag and flag 2043 are left changed afterwards.
        TakeScene(r_, kept);
        EntryScene(r_, e);
        s_.RestoreScene();
        if (sounds) s_.RestartRecordedSounds();
        PutScene(r_, kept);
        r_.flags[kFlagDim] = static_cast<uint8_t>(~g_config.logLumi);
        r_.flags[2043] = e.flags[2043];
    }
    if (g_config.logVoice) s_.PlayVoice(true, &e, false);
    char counter[32];
    // Gives, for example, " 12/300": the shown entry's age over the entry count.
    std::snprintf(counter, sizeof counter, "%3d/%d", k_, r_.backlogCount);
    if (CDIBSprite* c = Slot(kSlotLogCounter)) {
        c->CreateText(counter, g_nameFont, kWhite, 28, 28 * 8, 42, 0);
        c->SetPosition(w.x + 303, w.y + 199);
    }
    UpdateButtons();
    if (g_screen) g_screen->Invalidate();
}

// Voice is offered when the entry has a voice name other than "-2". Resume is offered only when
// the entry's read-mode flag is 0. Older needs k_ < count and newer needs k_ > 1. A hovered button
// shows frame 1 when it has one.
void BacklogScreen::UpdateButtons() {
    tagBACKLOG_ENTRY& e = BacklogEntry(r_, k_);
    std::string voice = Field(e.voiceName, sizeof e.voiceName);
    const bool shown[7] = {!voice.empty() && voice != "-2", e.flags[kFlagReadMode] == 0,
                           k_ < r_.backlogCount,            k_ > 1,
                           k_ < r_.backlogCount,            k_ > 1,
                           true};
    for (int i = 0; i < 7; ++i)
        if (CDIBSprite* b = Slot(kSlotLogVoice + i); b && b->HasContent()) {
            b->SetVisible(shown[i] ? 1 : 0);
            b->SetFrame(i == hovered_ && b->FrameCount() > 1 ? 1 : 0);
        }
}

// Hidden or empty buttons never match; when buttons overlap, the first in enum order wins.
int BacklogScreen::ButtonAt(int x, int y) const {
    for (int i = 0; i < 7; ++i) {
        CDIBSprite* b = Slot(kSlotLogVoice + i);
        if (b && b->HasContent() && b->Visible() && b->HitTest(x, y)) return i;
    }
    return -1;
}

// Moves to the oldest entry of a run sharing one snapshot, so the message starts again at its
// beginning. Resuming at 3, when entries 3 and 4 share a snapshot, restarts from 4.
void BacklogScreen::Resume(int k) {
    // An entry that continues an older one's message resumes from the
    // voice command that began it: the run registers both again.
    while (k < r_.backlogCount && SameSnapshot(BacklogEntry(r_, k), BacklogEntry(r_, k + 1))) ++k;
    k_ = k;
    tagBACKLOG_ENTRY* shown = &BacklogEntry(r_, k);
    // 1. The entry with its scene and sounds.
    {
        SceneState kept;
        TakeScene(r_, kept);
        EntryScene(r_, *shown);
        s_.RestoreScene();
        s_.RestartRecordedSounds();
        PutScene(r_, kept);
    }
    // 2. The newer entries are dropped; entry k registers itself again.
    r_.backlogWrapped = 0;
    // Rewinds the write position by k, so entry k's slot becomes the next to be written. With
    // count 10 and k 4, six entries remain and entries 1-4 are dropped; running the story again
    // registers them anew.
    r_.backlogWrite = BacklogSlot(int64_t{r_.backlogWrite} - k);
    r_.backlogCount = std::max(r_.backlogCount - k, 0);
    // The slot holds an old entry, not a fresh `vo` snapshot, so `BacklogRegister` will rebuild
    // the snapshot itself.
    g_message.entrySnapshot = false;
    // 3. The live record from the entry.
    const tagBACKLOG_ENTRY& e = r_.backlog[BacklogSlot(r_.backlogWrite)];
    Copy(r_.voiceName, sizeof r_.voiceName, e.voiceName, sizeof e.voiceName);
    Copy(r_.bgmName, sizeof r_.bgmName, e.bgmName, sizeof e.bgmName);
    Copy(r_.se2Name, sizeof r_.se2Name, e.se2Name, sizeof e.se2Name);
    std::memcpy(r_.vars, e.vars, sizeof r_.vars);
    std::memcpy(r_.flags, e.flags, sizeof r_.flags);
    for (int i = 0; i < 5; ++i) Copy(r_.layerNames[i], 64, e.layerNames[i], 32);
    std::memcpy(r_.layerProps, e.layerProps, sizeof r_.layerProps);
    ShowMessageWindowImage(s_);
    Copy(r_.scriptName, sizeof r_.scriptName, e.scriptName, sizeof e.scriptName);
    // 4. The script at the entry's message.
    const std::string script = "scr\\" + Field(r_.scriptName, sizeof r_.scriptName) + ".scr";
    if (s_.LoadScript(script, &r_, s_.TopLevel())) {
        s_.SetPosition(g_readList.OffsetOf(s_.ScriptPath(), e.lineId));
        int line = 1;
        for (int i = 0; i < s_.Position(); ++i)
            if (s_.ByteAt(i) == '\n') ++line;
        s_.SetLineNumber(line);
    }
    // 5.
    if (r_.backlogCount == 0) ReleaseSlot(kSlotIconFirst);
    SetMessageFontSize(r_.flags[kFlagSizeCode]);
    // The live window definition is picked again from the restored novel flag.
    r_.window = r_.flags[kFlagNovel] ? r_.window3 : r_.window0;
    ReleaseSlot(kSlotTextLayer);
    ReleaseSlot(kSlotMessage);
    g_message.indentColumn = -1;
    // 6. The page so far.
    g_message.newPage = g_message.pageStart = e.pageStart != 0 || r_.backlogCount == 0;
    g_message.page.clear();
    if (!g_message.newPage) {
        const tagBACKLOG_ENTRY& before = BacklogEntry(r_, 1);
        g_message.page = Field(before.text, sizeof before.text);
    }
    // 7. The window layers come back.
    for (int i = 30; i < 80; ++i)
        if (CDIBSprite* sp = Slot(i)) sp->SetVisible(visible_[i]);
    for (int slot : {kSlotMessage, kSlotTextLayer}) ReleaseSlot(slot);
    if (!g_message.page.empty()) s_.RedrawPage();
    // Value 0 plays no sound and leaves the display at its configured resting opacity.
    s_.UpdateAffectionDisplay(0);
    s_.UpdateNovelDim();
}

void BacklogScreen::Leave() {
    // Slots 80-129 are released. Return and quick load/save requests made while the screen was
    // open are dropped, so they do not act on leaving.
    for (int i = 80; i < 130; ++i) ReleaseSlot(i);
    s_.returnRequest = s_.quickLoadRequest = s_.quickSaveRequest = false;
    // The five layer sprites take back the brightness and opacity stored in the record's layer
    // properties 10-14 and 15-19, undoing what showing entries set.
    static constexpr int kLayerSlots[5] = {0, 10, 12, 14, 16};
    for (int i = 0; i < 5; ++i)
        if (CDIBSprite* sp = Slot(kLayerSlots[i]); sp && sp->HasContent()) {
            sp->SetBrightness(r_.layerProps[10 + i]);
            sp->SetOpacity(r_.layerProps[15 + i]);
        }
    for (int i = 130; i < 190; ++i)
        if (CDIBSprite* sp = Slot(i)) sp->SetVisible(visible_[i]);
    g_backlogOpen = false;
    g_backlogCloseRequest = false;
    if (g_screen) g_screen->Invalidate();
}

// `visible_` is taken after `Build` but before `Show` and the hiding of slots 30-79 and 130-189,
// so those slots record their in-game visibility.
bool BacklogScreen::Run() {
    // 1.
    if (g_config.skipCancel) s_.SetAutoMode(false);
    if (g_config.skip2Cancel) s_.SetSkipMode(false);
    g_backlogOpen = true;
    g_backlogCloseRequest = false;
    // 2-3.
    Build();
    for (int i = 0; i < kSpriteCount; ++i)
        if (CDIBSprite* sp = Slot(i)) visible_[i] = sp->Visible();
    Show(true, g_config.logBgm);
    for (int i = 30; i < 80; ++i)
        if (CDIBSprite* sp = Slot(i)) sp->Hide();
    for (int i = 130; i < 190; ++i)
        if (CDIBSprite* sp = Slot(i)) sp->Hide();
    g_inputPressed = 0;
    const bool pageWheel = g_config.logWheel != 0, pageIcon = g_config.logIcon != 0;
    // 4.
    for (;;) {
        host().OnPlayerWait(PlayerWait::Input);
        // When polling asks to stop, the screen closes without a resume and still answers true.
        if (s_.Poll(false)) {
            Leave();
            return true;
        }
        int over = ButtonAt(s_.mouseX, s_.mouseY);
        if (over != hovered_) {
            hovered_ = over;
            UpdateButtons();
            if (g_screen) g_screen->Invalidate();
        }
        // The pressed bits are taken and cleared, so each press is handled on one pass only.
        const uint32_t in = g_inputPressed;
        g_inputPressed = 0;
        int resumeAt = 0;  // 0: stay open
        // Only one action is taken per pass. A close request comes before any input, then decide,
        // cancel, home, end, and finally the page and arrow keys.
        if (g_backlogCloseRequest) {
            resumeAt = 1;
        } else if (in & kInputDecide) {
            int b = ButtonAt(s_.mouseX, s_.mouseY);
            switch (b) {
                // Step clamps, so this lands on the oldest entry.
                case kOldest: Step(r_.backlogCount); break;
                case kOlder: Step(pageIcon ? BacklogPageOlder(r_, k_) : k_ + 1); break;
                case kResume: resumeAt = k_; break;
                case kVoice: s_.PlayVoice(true, &BacklogEntry(r_, k_), true); break;
                case kNewer: Step(pageIcon ? BacklogPageNewer(r_, k_) : k_ - 1); break;
                case kNewest: Step(1); break;
                // `logExit` chooses between resuming at the entry shown and resuming at the
                // newest, which simply closes.
                case kLeave: resumeAt = g_config.logExit ? k_ : 1; break;
                default:
                    // A click on the text advances: newer, or closes at the newest.
                    if (k_ == 1) resumeAt = 1;
                    else Step(pageWheel ? BacklogPageNewer(r_, k_) : k_ - 1);
                    break;
            }
        } else if (in & kInputCancel) {
            resumeAt = g_config.logExit ? k_ : 1;
        } else if (in & kInputHome) {
            tagBACKLOG_ENTRY& e = BacklogEntry(r_, k_);
            std::string v = Field(e.voiceName, sizeof e.voiceName);
            if (!v.empty() && v != "-2") s_.PlayVoice(true, &e, true);
        } else if (in & kInputEnd) {
            // Same rule as the resume button: only an entry whose read-mode flag is 0 can be
            // resumed.
            if (BacklogEntry(r_, k_).flags[kFlagReadMode] == 0) resumeAt = k_;
        } else if (in & (kInputPageUp | kInputUp)) {
            Step(pageWheel ? BacklogPageOlder(r_, k_) : k_ + 1);
        } else if (in & (kInputPageDown | kInputDown)) {
            if (k_ == 1) resumeAt = 1;
            else Step(pageWheel ? BacklogPageNewer(r_, k_) : k_ - 1);
        }
        if (resumeAt > 0) {
            Resume(resumeAt);
            Leave();
            return true;
        }
        s_.Redraw();
        // About one pass per 16 ms while the screen waits for input.
        clock().Sleep(16);
    }
}

}  // namespace

// Age k counts back from the write position: with the write position at slot 5, k = 1 is slot 5 -
// 1 = 4. `BacklogSlot` maps the signed difference into the ring.
tagBACKLOG_ENTRY& BacklogEntry(tagSAVE_DATA& r, int k) {
    return r.backlog[BacklogSlot(int64_t{r.backlogWrite} - k)];
}

// Fills the slot at the write position without advancing it. `entrySnapshot` then tells
// `BacklogRegister` that this slot was just captured for the coming message.
void BacklogSnapshot(CScript& s) {
    tagSAVE_DATA& r = *s.Record();
    tagBACKLOG_ENTRY& e = r.backlog[BacklogSlot(r.backlogWrite)];
    Copy(e.voiceName, r.voiceName);
    Copy(e.scriptName, r.scriptName);
    Copy(e.bgmName, r.bgmName);
    Copy(e.se2Name, r.se2Name);
    e.se2Loop = r.se2Loop;
    Copy(e.se5Name, r.se5Name);
    e.se5Loop = r.se5Loop;
    Copy(e.se6Name, r.se6Name);
    e.se6Loop = r.se6Loop;
    e.lineId = r.lineId;
    std::memcpy(e.vars, r.vars, sizeof e.vars);
    std::memcpy(e.flags, r.flags, sizeof e.flags);
    for (int i = 0; i < 5; ++i) Copy(e.layerNames[i], r.layerNames[i]);
    std::memcpy(e.layerProps, r.layerProps, sizeof e.layerProps);
    g_message.entrySnapshot = true;
}

// There are three cases. Replacing steps back over the newest entry and keeps its snapshot.
// Without a fresh snapshot, the previous entry's snapshot is copied so this message resumes where
// that one began, or the live record is captured when nothing usable came before. Otherwise the
// fresh snapshot is kept.
void BacklogRegister(CScript& s, const std::string& text, bool choice, bool replaceNewest) {
    tagSAVE_DATA& r = *s.Record();
    if (replaceNewest) {
        // The placeholder keeps the snapshot it was registered with.
        BacklogStepBack(r);
    } else if (!g_message.entrySnapshot || !r.backlog[BacklogSlot(r.backlogWrite)].scriptName[0]) {
        // No `vo` began this message: the slot holds an old entry, or
        // nothing. The message continues the one before it, whose snapshot
        // is where it can be run again from.
        const tagBACKLOG_ENTRY& before = BacklogEntry(r, 1);
        if (r.backlogCount > 0 && before.scriptName[0])
            CopySnapshot(r.backlog[BacklogSlot(r.backlogWrite)], before);
        else
            BacklogSnapshot(s);
    }
    g_message.entrySnapshot = false;
    tagBACKLOG_ENTRY& e = r.backlog[BacklogSlot(r.backlogWrite)];
    // 1.
    Copy(e.voiceName, r.voiceName);
    Copy(e.extraName, r.extraName);
    // 2. The speaker as the player reads it.
    const std::string& sp = g_message.speaker;
    // Only a speaker that is exactly a name marker is substituted; other speaker text is kept as
    // it is.
    std::string speaker = sp == Sj("●名●") ? g_config.userName
                          : sp == Sj("▲氏▲") ? g_config.userFamily : sp;
    CopyString(e.speaker, sizeof e.speaker, speaker);
    // 3.
    CopyString(e.text, sizeof e.text, text.empty() ? SubstituteNames(g_message.page) : text);
    // 4.
    e.textX = r.window.x + r.window.textDx;
    e.textY = r.window.y + r.window.textDy;
    // A choice replacing the newest entry in novel mode is placed with the novel window's y and
    // the current window's text offset.
    if (choice && replaceNewest && r.flags[kFlagNovel]) e.textY = r.window3.y + r.window.textDy;
    // 5.
    e.pageStart = choice ? 1 : g_message.pageStart ? 1 : 0;
    if (!choice) g_message.pageStart = false;
    // 6.
    r.backlogWrite = BacklogSlot(int64_t{r.backlogWrite} + 1);
    if (r.backlogWrite == 0) r.backlogWrapped = 1;
    if (r.backlogCount < kBacklogEntries) ++r.backlogCount;
}

// Rewinds one entry, the count never dropping below 0; the entry's contents stay in the slot.
void BacklogStepBack(tagSAVE_DATA& r) {
    r.backlogWrite = BacklogSlot(int64_t{r.backlogWrite} - 1);
    if (r.backlogCount > 0) --r.backlogCount;
    // The slot now holds a finished entry, not a snapshot waiting for its message.
    g_message.entrySnapshot = false;
}

// Removes the newest entry and then any older ones with the same snapshot, so a message split over
// several entries goes away whole.
void BacklogStepBackMessage(tagSAVE_DATA& r) {
    BacklogStepBack(r);
    while (r.backlogCount > 0 &&
           SameSnapshot(r.backlog[BacklogSlot(r.backlogWrite)], BacklogEntry(r, 1)))
        BacklogStepBack(r);
}

// The voice name is left out: the end of a message writes it again, and a
// name token in the page may have silenced it ("-2") since the snapshot.
bool SameSnapshot(const tagBACKLOG_ENTRY& a, const tagBACKLOG_ENTRY& b) {
    return a.lineId == b.lineId && !std::memcmp(a.vars, b.vars, sizeof a.vars) &&
           !std::memcmp(a.flags, b.flags, sizeof a.flags) &&
           !std::memcmp(a.layerNames, b.layerNames, sizeof a.layerNames) &&
           !std::memcmp(a.layerProps, b.layerProps, sizeof a.layerProps) &&
           !std::memcmp(a.scriptName, b.scriptName, sizeof a.scriptName) &&
           !std::memcmp(a.bgmName, b.bgmName, sizeof a.bgmName) &&
           !std::memcmp(a.se2Name, b.se2Name, sizeof a.se2Name) && a.se2Loop == b.se2Loop &&
           !std::memcmp(a.se5Name, b.se5Name, sizeof a.se5Name) && a.se5Loop == b.se5Loop &&
           !std::memcmp(a.se6Name, b.se6Name, sizeof a.se6Name) && a.se6Loop == b.se6Loop;
}

// At or past the oldest entry, answers the oldest (1 when empty). From a page's first entry,
// answers k + 1, the newest entry of the page before it. Otherwise scans back to this page's
// start: with count 10, k 2 and the page starting at 4, the answer is 5.
int BacklogPageOlder(tagSAVE_DATA& r, int k) {
    const int count = r.backlogCount;
    if (k >= count) return std::max(count, 1);
    if (BacklogEntry(r, k).pageStart) return k + 1;
    int j = k;
    while (j < count && !BacklogEntry(r, j).pageStart) ++j;
    return std::min(j + 1, count);
}

// With pages starting at ages 5 and 2 and k = 5, j stops at 2 and walks down to 1, the newest
// entry of that page. With no newer page start, the answer is 1.
int BacklogPageNewer(tagSAVE_DATA& r, int k) {
    // The first entry newer than k that began a page, then the newest entry
    // of that page.
    int j = k - 1;
    while (j >= 1 && !BacklogEntry(r, j).pageStart) --j;
    if (j < 1) return 1;
    while (j - 1 >= 1 && !BacklogEntry(r, j - 1).pageStart) --j;
    return j;
}

// False when there is no record, the backlog is empty or the screen is already open.
bool OpenBacklog(CScript& s) {
    if (!s.Record() || s.Record()->backlogCount <= 0 || g_backlogOpen) return false;
    BacklogScreen screen(s);
    return screen.Run();
}

// False when no script is running.
bool OpenBacklogScreen() { return g_script && OpenBacklog(*g_script); }

}  // namespace talex
