// The save and load screen (the `save` and `load` commands, the icons and
// the menu), and the `flag_update` command.
#include "story/SaveScreen.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/PlayerFiles.h"
#include "platform/RegularFile.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/SoundService.h"
#include "story/Fonts.h"
#include "story/MessageWindow.h"
#include "story/SaveLoad.h"
#include "story/Thumbnail.h"

namespace talex {

// Set while a save/load screen runs; RunSaveLoadScreen refuses a second screen, and the popup menu
// reads this flag.
bool g_saveScreenOpen = false;
// The screen's loop polls this and closes when it is set; it is cleared both on opening and on
// closing.
bool g_saveScreenCloseRequest = false;
// A scripted page and position, taken once by the next screen and reset there.
ScreenPick g_screenPick;

namespace {

// Slots from 190 up belong to the screen and those below 190 to the game scene it hides; the dates
// take 200 to 219, and the return and three page buttons take 240 to 243.
constexpr int kSlotBack = 190, kSlotSel = 191, kSlotComment1 = 192, kSlotComment2 = 193;
constexpr int kSlotDates = 200, kSlotReturn = 240, kSlotPages = 241, kSlotThumb = 255;
// Items 0 to 19 are the positions, 40 is the return button and 41 to 43 are the pages, matching
// kSlotReturn + b.
constexpr int kItemReturn = 40, kItemPage = 41;
constexpr int kPositions = 20;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kCommentBytes = 48;

// The page shown, 0 to 2; a position's slot is page x 20 + position + 1, so the slots run from 1
// to 60.
int g_page = 0;  // kept between visits

// Positions 0 to 9 form the left column and 10 to 19 the right, 52 pixels apart: position 13 is at
// 576, 211.
int PosX(int i) { return i < 10 ? 349 : 576; }
int PosY(int i) { return 55 + 52 * (i % 10); }

// Cuts at `limit` bytes without splitting a two-byte character.
std::string CutAt(const std::string& text, size_t limit) {
    // Example: with a limit of 48 and a lead byte at byte 47, the two-byte step would end at 49,
    // so the text is cut to 47 bytes; a lead byte as the last byte counts as one.
    size_t n = 0;
    while (n < text.size()) {
        size_t step = IsLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    return text.substr(0, n);
}

// Reads only the comment of a save file (the screen shows it as it is).
bool ReadComment(int slot, std::string& comment) {
    // Answers false only when the file cannot be opened; a failing read gives an empty comment,
    // but the position still counts as present.
    int fd = OpenRegularFile(PlayerFileReadPath(SaveFileName(slot)));
    if (fd < 0) return false;
    char field[256] = {};
    // A short file leaves the rest of the field zero, as an empty comment.
    if (pread(fd, field, sizeof field, offsetof(tagSAVE_DATA, comment)) < 0) field[0] = 0;
    ::close(fd);
    comment.assign(field, strnlen(field, 128));
    return true;
}

class SaveLoadScreen {
public:
    SaveLoadScreen(CScript& s, bool save) : s_(s), save_(save) {}
    bool Run();

private:
    void DrawPage();
    void DrawPosition(int i);
    void Hover(int item);
    int ItemAt(int x, int y) const;
    // Answers true when a game was loaded.
    bool Act(int item);
    void SavePosition(int i);
    // Example: page 1, position 6 is slot 27.
    int SlotOf(int i) const { return g_page * kPositions + i + 1; }

    CScript& s_;
    bool save_;
    bool used_[kPositions] = {};
    std::string comments_[kPositions];
    int hovered_ = -1;
    // The visibility of every slot before the screen hid the scene; it is restored on close and
    // passed to WriteThumbnails.
    uint8_t visible_[kSpriteCount] = {};
};

void SaveLoadScreen::DrawPosition(int i) {
    CDIBSprite* date = Slot(kSlotDates + i);
    if (!date) return;
    // A position counts as used only when its comment was read and its file time was found;
    // otherwise its date picture is released.
    used_[i] = ReadComment(SlotOf(i), comments_[i]);
    std::string when = used_[i] ? SaveFileTime(SlotOf(i)) : std::string();
    if (when.empty()) {
        used_[i] = false;
        date->Release();
        return;
    }
    date->CreateText(when, g_smallFont, kWhite, 26, 209, 30, 0);
    date->SetPosition(PosX(i), PosY(i));
}

// Redraws a whole page and drops any hover: the selection frame is loaded hidden, and the comment
// lines and the thumbnail are released.
void SaveLoadScreen::DrawPage() {
    CDIBSprite* back = Slot(kSlotBack);
    const char* backFile = save_ ? "cg\\_MLSaveBack.psd" : "cg\\_MLLoadBack.psd";
    if (back && s_.ResourceExists(backFile, true)) back->Load(backFile);
    for (int i = 0; i < kPositions; ++i) DrawPosition(i);
    if (CDIBSprite* sel = Slot(kSlotSel); sel && s_.ResourceExists("cg\\_MLSel.psd", true)) {
        sel->Load("cg\\_MLSel.psd");
        sel->Hide();
    }
    const char* buttons[4] = {save_ ? "cg\\_MLSaveRet.psd" : "cg\\_MLLoadRet.psd",
                              "cg\\_MLPage1.psd", "cg\\_MLPage2.psd", "cg\\_MLPage3.psd"};
    for (int b = 0; b < 4; ++b) {
        CDIBSprite* sp = Slot(kSlotReturn + b);
        if (!sp || !s_.ResourceExists(buttons[b], true) || !sp->Load(buttons[b])) continue;
        sp->SetPosition(0, 379);
        sp->StopAnimation(1);
        // The current page's button shows frame 2 when it has one (page 0 is button 1); the other
        // buttons show frame 0.
        sp->SetFrame(b == g_page + 1 && sp->FrameCount() > 2 ? 2 : 0);
    }
    hovered_ = -1;
    for (int n : {kSlotComment1, kSlotComment2, kSlotThumb}) ReleaseSlot(n);
    if (g_screen) g_screen->Invalidate();
}

// Positions are tested before the four buttons, which answer kItemReturn + b.
int SaveLoadScreen::ItemAt(int x, int y) const {
    int i = SavePositionAt(x, y);
    if (i >= 0) return i;
    for (int b = 0; b < 4; ++b)
        if (CDIBSprite* sp = Slot(kSlotReturn + b); sp && sp->HasContent() && sp->HitTest(x, y))
            return kItemReturn + b;
    return -1;
}

void SaveLoadScreen::Hover(int item) {
    // A repeated call for the same item does nothing; SavePosition sets hovered_ to -2 to force a
    // redraw.
    if (item == hovered_) return;
    hovered_ = item;
    if (CDIBSprite* sel = Slot(kSlotSel)) sel->Hide();
    for (int n : {kSlotComment1, kSlotComment2, kSlotThumb}) ReleaseSlot(n);
    // The current page's button keeps frame 2, a hovered button shows frame 1 when it has one, and
    // the rest show frame 0.
    for (int b = 0; b < 4; ++b)
        if (CDIBSprite* sp = Slot(kSlotReturn + b); sp && sp->HasContent())
            sp->SetFrame(b == g_page + 1 && sp->FrameCount() > 2 ? 2
                         : kItemReturn + b == item && sp->FrameCount() > 1 ? 1 : 0);
    if (item >= 0 && item < kPositions) {
        if (CDIBSprite* sel = Slot(kSlotSel); sel && sel->HasContent()) {
            sel->SetPosition(PosX(item) - 5, PosY(item) - 7);
            sel->SetVisible(1);
        }
        if (used_[item]) {
            const std::string& c = comments_[item];
            // The comment is split into two lines of up to 24 bytes each, drawn at 15, 310 and 15,
            // 341.
            std::string first = c.substr(0, std::min<size_t>(c.size(), 24));
            std::string second = c.size() > 24 ? c.substr(24, 24) : std::string();
            if (CDIBSprite* l = Slot(kSlotComment1); l && !first.empty()) {
                l->CreateText(first, g_smallFont, kWhite, 26, 24 * 13, 30, 0);
                l->SetPosition(15, 310);
            }
            if (CDIBSprite* l = Slot(kSlotComment2); l && !second.empty()) {
                l->CreateText(second, g_smallFont, kWhite, 26, 24 * 13, 30, 0);
                l->SetPosition(15, 341);
            }
            std::string thumb = PlayerFileReadPath(ThumbnailName(SlotOf(item), false));
            if (CDIBSprite* t = Slot(kSlotThumb); t && PlayerFileExists(ThumbnailName(SlotOf(item), false))) {
                // The thumbnail is the player's own file, beside the game or in
                // the user's data folder.
                PlayerPathScope own;
                if (t->Load(thumb)) t->SetPosition(11, 48);
            }
        }
    }
    if (g_screen) g_screen->Invalidate();
}

void SaveLoadScreen::SavePosition(int i) {
    tagSAVE_DATA& r = *s_.Record();
    // The suggested comment comes from the speaker and the page, and the player may edit it; a
    // cancelled edit saves nothing.
    std::string comment = DefaultComment(g_message.speaker, g_message.page);
    if (!host().EditComment(comment)) return;
    comment = CutComment(comment);
    // The overwrite question is asked only for a used position with overWriteCheck on; any answer
    // but Yes cancels the save.
    if (used_[i] && g_config.overWriteCheck &&
        host().MessageBox(Sj("上書きしてよろしいですか？"), "TALEX ver 2.70", MsgButtons::YesNo,
                          MsgIcon::Question, MsgResult::Yes) != MsgResult::Yes)
        return;
    // The field is zeroed first so that a shorter comment leaves no bytes of the previous one; at
    // most 48 bytes are copied.
    std::memset(r.comment, 0, sizeof r.comment);
    std::memcpy(r.comment, comment.data(), std::min(comment.size(), size_t(kCommentBytes)));
    // A failed save stops before the thumbnails, which are taken with the visibility from before
    // the screen opened, so they show the scene rather than the screen.
    if (!SaveSlot(SlotOf(i))) return;
    WriteThumbnails(SlotOf(i), visible_);
    DrawPosition(i);
    hovered_ = -2;
    Hover(i);
}

bool SaveLoadScreen::Act(int item) {
    if (item >= kItemPage && item < kItemPage + 3) {
        g_page = item - kItemPage;
        DrawPage();
        return false;
    }
    if (item < 0 || item >= kPositions) return false;
    if (save_) {
        SavePosition(item);
        return false;
    }
    // Choosing an empty position in the load screen does nothing; a load releases the scene's
    // slots below 190 before LoadSlot rebuilds the scene.
    if (!used_[item]) return false;
    for (int i = 0; i < kSpriteCount; ++i)
        if (i < 190) ReleaseSlot(i);
    return LoadSlot(SlotOf(item), true);
}

bool SaveLoadScreen::Run() {
    g_saveScreenOpen = true;
    g_saveScreenCloseRequest = false;
    // 1.
    for (int i = 0; i < kSpriteCount; ++i)
        if (CDIBSprite* sp = Slot(i)) visible_[i] = sp->Visible();
    // Only the slots below 190, the game scene, are hidden; the screen controls its own slots.
    for (int i = 0; i < 190; ++i)
        if (CDIBSprite* sp = Slot(i)) sp->Hide();
    FadeOutVoice();
    // 2.
    DrawPage();
    // Input pressed before the screen opened is dropped so that it does not act here.
    g_inputPressed = 0;
    bool loaded = false;
    // A scripted pick goes to its page and position at once.
    ScreenPick pick = g_screenPick;
    g_screenPick = ScreenPick();
    // Example: slot 27 opens page 1 and acts on position 6 at once; the screen then closes without
    // waiting for the player.
    if (pick.slot >= 1 && pick.slot <= 3 * kPositions) {
        g_page = (pick.slot - 1) / kPositions;
        DrawPage();
        int i = (pick.slot - 1) % kPositions;
        Hover(i);
        s_.Redraw();
        loaded = Act(i);
    } else {
        // 3.
        for (;;) {
            host().OnPlayerWait(PlayerWait::Input);
            if (s_.Poll(false)) break;
            if (g_saveScreenCloseRequest) break;
            int item = ItemAt(s_.mouseX, s_.mouseY);
            bool changed = false;
            // Moving the mouse off the positions onto empty space keeps the position highlighted,
            // so the keys still move from it; moving off a button clears the highlight.
            if (item != hovered_ && (item >= 0 || hovered_ >= kItemReturn)) {
                Hover(item);
                changed = true;
            }
            const uint32_t in = g_inputPressed;
            g_inputPressed = 0;
            // 4.
            int at = hovered_ >= 0 && hovered_ < kPositions ? hovered_ : 0;
            // Cancel closes the screen before any movement or choice in the same input is handled.
            if (in & kInputCancel) break;
            if (in & (kInputUp | kInputDown | kInputLeft | kInputRight)) {
                // Up and down move by one and left and right by ten, clamped to 0 to 19; with no
                // position highlighted, the cursor goes to 0. Example: 13 with Right gives 19.
                int step = in & kInputUp ? -1 : in & kInputDown ? 1 : in & kInputLeft ? -10 : 10;
                Hover(std::clamp(hovered_ >= 0 && hovered_ < kPositions ? at + step : 0, 0,
                                 kPositions - 1));
                changed = true;
            } else if (in & (kInputPageUp | kInputPageDown)) {
                // Page Down goes to the next page, and Page Up, by adding 2, goes to the previous
                // one: page 0 with Page Up gives page 2.
                g_page = (g_page + (in & kInputPageDown ? 1 : 2)) % 3;
                DrawPage();
                changed = true;
            } else if (in & kInputDecide) {
                // 5.
                int target = item >= 0 ? item : hovered_;
                // The item under the mouse comes before the highlighted one; the return button
                // closes the screen, and a load ends the loop.
                if (target == kItemReturn) break;
                if (Act(target)) {
                    loaded = true;
                    break;
                }
                changed = true;
            }
            s_.Redraw();
            // An idle round sleeps 17 ms; a round that changed something goes on to the next at
            // once.
            if (!changed) clock().Sleep(17);
        }
    }
    // 6.
    for (int i = 190; i < kSpriteCount && i < 256; ++i) ReleaseSlot(i);
    // The screen's slots 190 to 255 are always released; the scene's visibility comes back only
    // when nothing was loaded, because a load has rebuilt the scene.
    if (!loaded)
        for (int i = 0; i < 190; ++i)
            if (CDIBSprite* sp = Slot(i)) sp->SetVisible(visible_[i]);
    g_saveScreenOpen = false;
    g_saveScreenCloseRequest = false;
    if (g_screen) g_screen->Invalidate();
    s_.Redraw();
    return loaded;
}

}  // namespace

// A position's hit box is 209 by 26, the size of its date picture.
int SavePositionAt(int x, int y) {
    for (int i = 0; i < kPositions; ++i)
        if (x >= PosX(i) && x < PosX(i) + 209 && y >= PosY(i) && y < PosY(i) + 26) return i;
    return -1;
}

// Builds a comment of two-byte characters only, at most 48 bytes: $n is dropped, a $r ruby reading
// is skipped up to and including its closing $, and the six-byte name markers become the player's
// names.
std::string DefaultComment(const std::string& speaker, const std::string& page) {
    const std::string given = Sj("●名●"), family = Sj("▲氏▲");
    std::string text = speaker + page, out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '$' && i + 1 < text.size() && text[i + 1] == 'n') {
            i += 2;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == 'r') {
            // The ruby reading, up to its closing "$".
            i += 2;
            // Steps a whole character at a time; without a closing $, the rest of the text is
            // skipped.
            while (i < text.size() && text[i] != '$')
                i += IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
            ++i;
        } else if (text.compare(i, 6, given) == 0) {
            out += g_config.userName;
            i += 6;
        } else if (text.compare(i, 6, family) == 0) {
            out += g_config.userFamily;
            i += 6;
        } else if (IsLeadByte(c) && i + 1 < text.size()) {
            out.append(text, i, 2);
            i += 2;
        } else {
            ++i;  // one-byte characters are left out
        }
    }
    // Names substituted may bring one-byte characters back in.
    std::string clean;
    for (size_t i = 0; i < out.size();) {
        if (IsLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
            clean.append(out, i, 2);
            i += 2;
        } else {
            ++i;
        }
    }
    return CutAt(clean, kCommentBytes);
}

// Keeps the player's edit as typed, allowing one-byte characters except the backslash, then cuts
// at 48 bytes without splitting a character.
std::string CutComment(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c) && i + 1 < text.size()) {
            out.append(text, i, 2);
            i += 2;
        } else {
            if (c != '\\') out += static_cast<char>(c);
            ++i;
        }
    }
    return CutAt(out, kCommentBytes);
}

bool RunSaveLoadScreen(CScript& s, bool save) {
    // Refuses while a screen is already open or when the script has no record; answers true only
    // when a game was loaded.
    if (g_saveScreenOpen || !s.Record()) return false;
    SaveLoadScreen screen(s, save);
    return screen.Run();
}

bool OpenLoadScreen() { return g_script && RunSaveLoadScreen(*g_script, false); }
bool OpenSaveScreen() { return g_script && RunSaveLoadScreen(*g_script, true); }

// A nonzero p1 opens the save screen and zero opens the load screen; the command always succeeds,
// whatever the screen did.
bool CScript::CmdSaveScreen(const CommandRow& row) {
    SkipWord();
    RunSaveLoadScreen(*this, row.p1 != 0);
    return true;
}

// Writes the system data at once, merging the persistent flags into Save000.dat.
bool CScript::CmdFlagUpdate(const CommandRow&) {
    SkipWord();
    SystemSave();
    return true;
}

}  // namespace talex
