// Choices: the branch points of the story. `def_sel` registers the choices,
// `def_selmes` and `def_selmes2` give the prompt, `window_sel` places the list
// and `select` / `select2` show it and wait for the player's pick, which ends
// in the variable S, the taken-choice mark, the backlog and the last-choice save.
#include "story/Choices.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/Speech.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/Backlog.h"
#include "story/Fonts.h"
#include "record/List.h"
#include "story/MessageWindow.h"
#include "story/TextLayout.h"

namespace talex {

// Shared by the choice commands: def_sel and the prompt commands fill it, SelectChoice shows it,
// reads the pick and then clears it, except when the game is quitting.
ChoiceState g_choice;
// Takes effect only together with g_debugMode: each pass of the wait then picks the first row
// shown, after Poll has had its turn.
bool g_autoSelect = false;

namespace {

// The wait sleeps this long on each pass in which nothing changed, so an idle choice does not
// spin.
constexpr uint32_t kTickMs = 17;
// The rows are spread evenly over this height: with n rows each step is 373 / (n + 1).
constexpr int kListHeight = 373;
// The icon bar is placed this far below the message window's top.
constexpr int kIconBarDy = 173;

// The window_sel values kept in the record: the ten values after the window
// number, then the two after the image name.
constexpr int kSelTopY = 5;      // the seventh token
constexpr int kSelImageDy = 11;  // the last token


// Does nothing while there is no screen.
void Invalidate() {
    if (g_screen) g_screen->Invalidate();
}

// The row under a screen point: its background, its frame, or the highlight
// standing on it. A list without row images answers the text's line.
int RowAt(int x, int y, int rows) {
    // A row is tested first by its background, then by its frame, then by the highlight. The
    // highlight counts only when it stands at that frame's y, that is, on that very row.
    CDIBSprite* hl = Slot(kSlotChoiceHighlight);
    for (int j = 0; j < rows; ++j) {
        CDIBSprite* bg = Slot(kSlotChoiceImage + j);
        CDIBSprite* fr = Slot(kSlotChoiceFrame + j);
        if (bg && bg->HasImage() && bg->HitTest(x, y)) return j;
        if (fr && fr->HasImage() && fr->HitTest(x, y)) return j;
        if (hl && hl->HasImage() && fr && fr->HasImage() && hl->Visible() && hl->Y() == fr->Y() &&
            hl->HitTest(x, y))
            return j;
        CDIBSprite* text = Slot(kSlotChoiceText + j);
        if ((!bg || !bg->HasImage()) && (!fr || !fr->HasImage()) && text && text->IsText()) {
            int len = static_cast<int>(text->Text().size());
            // The text's box is estimated at 14 pixels per byte and 28 high: a 10-byte row at x
            // 300 answers for x 300 up to 439.
            if (x >= text->X() && x < text->X() + len * 14 && y >= text->Y() && y < text->Y() + 28)
                return j;
        }
    }
    // No row: the wait takes this as "nothing selected".
    return -1;
}

// Puts the highlight on the selected row and hides that row's background.
void ShowSelection(int rows, int selected) {
    CDIBSprite* hl = Slot(kSlotChoiceHighlight);
    for (int j = 0; j < rows; ++j) {
        CDIBSprite* bg = Slot(kSlotChoiceImage + j);
        // The selected row's background is hidden so the highlight shows in its place. With
        // selected -1 every background is shown again.
        if (bg && bg->HasImage()) bg->SetVisible(j == selected ? 0 : 1);
    }
    if (!hl || !hl->HasImage()) return;
    CDIBSprite* fr = Slot(kSlotChoiceFrame + selected);
    // The highlight needs the selected row's frame image to stand on; with no selection or no
    // frame it is hidden.
    if (selected >= 0 && fr && fr->HasImage()) {
        hl->SetPosition(fr->X(), fr->Y());
        hl->SetVisible(1);
    } else {
        hl->Hide();
    }
}

}  // namespace

void ResetChoiceState() {
    // Back to a default-built state: no entries, no prompt, counter zero.
    g_choice = ChoiceState();
}

// --- Commands ---------------------------------------------------------

bool CScript::CmdDefSel(const CommandRow&) {
    SkipWord();
    std::string text = TakeToken(kLineSize);
    // A choice beyond the limit is reported and dropped without advancing the counter.
    if (g_choice.count >= ChoiceState::kMaxChoices) {
        ReportError(Sj("選択肢はこれ以上登録できない"), text);
        return true;
    }
    // The next free entry is cleared even for NULL, so a disabled choice leaves no text behind.
    ChoiceState::Entry& e = g_choice.entries[g_choice.count];
    e.text.clear();
    if (text == "NULL") {
        // A disabled choice keeps its place: the ordinals after it stay.
        ++g_choice.counter;
        return true;
    }
    AppendCut(e.text, text, ChoiceState::kTextSize);
    // The ordinal counts every def_sel, NULL ones included. For A, NULL, B, entry B gets ordinal 2
    // and count ends at 2; picking B sets S to 3.
    e.ordinal = g_choice.counter;
    ++g_choice.count;
    ++g_choice.counter;
    return true;
}

bool CScript::CmdDefSelMes(const CommandRow& row) {
    SkipWord();
    std::string text = TakeToken(kLineSize);
    // A row.p1 of zero writes the prompt; any other value writes the prompt's speaker.
    std::string& target = row.p1 == 0 ? g_choice.prompt : g_choice.promptSpeaker;
    target.clear();
    AppendCut(target, text, ChoiceState::kPromptSize);
    return true;
}

bool CScript::CmdWindowSel(const CommandRow&) {
    SkipWord();
    // Fourteen tokens in all: the window number, ten values, the image name, then two values.
    std::string tok[14];
    for (std::string& t : tok) t = TakeToken();
    tagSAVE_DATA& r = *record_;
    // Only window 1 is accepted. Any other number is reported, yet the values are still stored.
    if (Evaluate(tok[0]) != 1) ReportError(Sj("現在サポートされていないウィンドウＮｏ．"), tok[0]);
    // Positions and offsets, held in range as a save's are.
    for (int i = 0; i < 10; ++i) r.windowSelArgs[i] = CoordInRange(Evaluate(tok[1 + i]));
    SetFieldText(r.choiceBgName, sizeof r.choiceBgName, tok[11]);
    r.windowSelArgs[10] = CoordInRange(Evaluate(tok[12]));
    r.windowSelArgs[11] = CoordInRange(Evaluate(tok[13]));
    return true;
}

bool CScript::CmdSelect(const CommandRow& row) {
    SkipWord();
    std::string number = TakeToken();
    // Fast-forward and the skip icon are ended before the wait, so skipping stops at the choice.
    EndFastForward();
    ReleaseSkipIcon();
    if (Evaluate(number) != 1) ReportError(Sj("現在サポートされていないウィンドウＮｏ．"), number);
    // A nonzero p1 asks for the shuffle. The result is dropped here.
    SelectChoice(row.p1 != 0);
    return true;
}

// Returns 0 after a pick, 1 when the backlog resumed the story, and 2 when Poll ended the wait or
// a load was made.
int CScript::SelectChoice(bool shuffle) {
    tagSAVE_DATA& r = *record_;
    ChoiceState& c = g_choice;
    const int n = c.count;
    // A light shuffle: one swap of two entries drawn from the run's generator.
    if (shuffle && !g_debugMode && n > 1) {
        // Both draws may land on the same index, and then nothing moves. In debug mode there is
        // never a shuffle.
        int a = NextRandom() % n;
        int b = NextRandom() % n;
        std::swap(c.entries[a], c.entries[b]);
    }

    // The list.
    const int spacing = kListHeight / (n + 1);
    const int base = spacing + 11;
    const int topY = r.windowSelArgs[kSelTopY];
    const int imageDy = r.windowSelArgs[kSelImageDy];
    const std::string image = FieldText(r.choiceBgName, sizeof r.choiceBgName);
    std::string imageFile;
    // A .bmp is preferred over a .psd. An empty name or NULL means no row images, and since the
    // frames are loaded only with them, no frames either.
    if (!image.empty() && image != "NULL") {
        if (ResourceExists("cg\\" + image + ".bmp", true)) imageFile = "cg\\" + image + ".bmp";
        else if (ResourceExists("cg\\" + image + ".psd", true)) imageFile = "cg\\" + image + ".psd";
    }
    const bool frameExists = ResourceExists("cg\\_WinSel_F.psd", true);
    // Taken choices are greyed only at top level, outside read mode, and when the readed option is
    // on.
    const bool greyTaken = topLevel_ && !r.flags[kFlagReadMode] && g_config.readed;
    for (int j = 0; j < n; ++j) {
        const ChoiceState::Entry& e = c.entries[j];
        uint32_t colour = 0xFFFFFF;
        // The key is lineId + ordinal + 1, the same key the pick records below, so a choice taken
        // once is grey next time. A readedLumi of 128 gives 0x808080.
        if (greyTaken && g_readList.IsRead(path_, r.lineId + e.ordinal + 1, false)) {
            uint32_t g = static_cast<uint32_t>(std::clamp(g_config.readedLumi, 0, 254));
            colour = g << 16 | g << 8 | g;
        }
        const int len = static_cast<int>(e.text.size());
        if (CDIBSprite* t = Slot(kSlotChoiceText + j)) {
            t->CreateText(e.text, g_nameFont, colour, 28, 100 * 28, LineHeight(28), 1);
            // Each byte is taken as 14 pixels wide and centred on x 400: a 20-byte text starts at
            // 400 - 140 = 260.
            t->SetPosition(400 - (len * 28) / 4, j * spacing + base + topY);
        }
        if (!imageFile.empty()) {
            // The image sits 2 pixels above the row's slot, shifted by imageDy.
            const int y = j * spacing + base + imageDy - 2;
            if (CDIBSprite* bg = Slot(kSlotChoiceImage + j); bg && bg->Load(imageFile)) {
                bg->SetPosition(0, y);
                bg->SetOpacity(g_config.windowAlpha);
            }
            if (CDIBSprite* fr = Slot(kSlotChoiceFrame + j); fr && frameExists &&
                                                             fr->Load("cg\\_WinSel_F.psd"))
                fr->SetPosition(0, y);
        }
    }
    // The highlight is loaded hidden; ShowSelection places it once a row is selected.
    if (CDIBSprite* hl = Slot(kSlotChoiceHighlight);
        hl && ResourceExists("cg\\_WinSel_S.psd", true) && hl->Load("cg\\_WinSel_S.psd")) {
        hl->SetOpacity(255);
        hl->Hide();
    }
    c.displayed = n;
    // Nothing is highlighted until the mouse moves onto a row or a key steps the selection.
    c.selected = -1;
    // Said aloud as they appear: the prompt with its speaker, then each row
    // with its number in the order shown.
    StopSpeaking();
    // When a speaker is set, the speaker and the prompt are spoken joined by a space.
    Speak(c.promptSpeaker.empty() ? c.prompt : c.promptSpeaker + " " + c.prompt);
    for (int j = 0; j < n; ++j) Speak(std::to_string(j + 1) + " " + c.entries[j].text);

    // The menus: no skip to the next choice while one is asked.
    host().SetMenuEnabled("MnNext", false);
    host().SetMenuEnabled("CmNext", false);
    if (!r.flags[kFlagWindowOff] && g_config.windowIcon) {
        for (int i = 0; i < 8; ++i) {
            CDIBSprite* icon = Slot(kSlotIconFirst + i);
            if (!icon) continue;
            // The next icon is never shown. Load and save are left out below top level and in read
            // mode.
            bool present = i != kIconNext && ResourceExists(kIconFiles[i], true);
            if ((i == kIconLoad || i == kIconSave) && (!topLevel_ || r.flags[kFlagReadMode]))
                present = false;
            if (present && icon->Load(kIconFiles[i])) {
                icon->SetPosition(r.window.x, r.window.y + kIconBarDy);
                icon->StopAnimation(1);
                icon->SetFrame(0);
                // Icons still load while the player has hidden the window, but stay hidden.
                if (g_message.hiddenByPlayer) icon->Hide();
            } else {
                // A slot without a usable file is released, so no earlier image lingers in it.
                icon->Release();
            }
        }
    }

    // The prompt and its speaker, drawn whole by the sprite composer.
    if (CDIBSprite* s = Slot(kSlotMessage)) {
        // An empty prompt clears the message slot rather than drawing empty text.
        if (c.prompt.empty()) {
            s->Release();
        } else {
            // The box is columns × 28 wide and rows × line height tall, with at least one of each.
            s->CreateText(c.prompt, g_nameFont, 0xFFFFFF, 28, std::max(r.window.columns, 1) * 28,
                          std::max(r.window.rows, 1) * LineHeight(28), 1);
            s->SetPosition(r.window.x + r.window.textDx, r.window.y + r.window.textDy);
        }
    }
    if (CDIBSprite* s = Slot(kSlotName)) {
        if (c.promptSpeaker.empty()) {
            s->Release();
        } else {
            s->CreateText(c.promptSpeaker, g_nameFont, 0xFFFFFF, 28,
                          std::max(r.window2.columns, 1) * 28,
                          std::max(r.window2.rows, 1) * LineHeight(28), 1);
            s->SetPosition(r.window2.x + r.window2.textDx, r.window2.y + r.window2.textDy);
        }
    }
    // Redraws of the page and the backlog show the prompt.
    g_message.page.clear();
    AppendCut(g_message.page, c.prompt, MessageState::kPageSize);
    g_message.speaker = c.promptSpeaker;

    // Called for its effect, with the last argument true, on the choice's own line; the same call
    // form follows a pick.
    if (topLevel_ && !r.flags[kFlagReadMode]) g_readList.IsRead(path_, r.lineId, true);
    ReleaseSlot(kSlotReturnIcon);
    // Both entries hold the scene as it stands at the choice: a save takes
    // its layers from the newest entry.
    BacklogSnapshot(*this);
    // The first entry's empty text takes the page, which now holds the prompt. The second is the
    // placeholder that a pick overwrites through replaceNewest.
    BacklogRegister(*this, "", false, false);
    BacklogSnapshot(*this);
    BacklogRegister(*this, Sj("選択肢【未選択】"), true, false);
    Invalidate();
    Redraw();

    // The wait for the pick.
    int picked = -1;
    int result = 0;
    bool fromBacklog = false;
    // Hover is recomputed only when the mouse moves, so a selection made by keys survives a still
    // mouse.
    int lastX = mouseX, lastY = mouseY;
    int hoveredIcon = -1;
    // Set for the whole wait and cleared once it ends.
    textWait = true;
    for (;;) {
        bool changed = false;
        const bool autoPick = g_debugMode && g_autoSelect && n > 0;
        if (!autoPick) host().OnPlayerWait(PlayerWait::Choice);
        // Poll runs before the debug auto pick, so a stop request always wins.
        if (Poll(false)) {
            result = 2;
            break;
        }
        if (autoPick) {
            picked = 0;
            break;
        }
        if (mouseX != lastX || mouseY != lastY) {
            lastX = mouseX;
            lastY = mouseY;
            int row = RowAt(mouseX, mouseY, n);
            if (row != c.selected) {
                c.selected = row;
                changed = true;
            }
        }
        if (n > 0 && (g_inputPressed & (kInputUp | kInputLeft | kInputPageUp))) {
            g_inputPressed &= ~(kInputUp | kInputLeft | kInputPageUp);
            // Stepping up wraps around: with 3 rows, -1 or 0 go to 2, and 2 goes to 1. Stepping
            // down sends -1 to 0 and 2 to 0.
            c.selected = c.selected <= 0 ? n - 1 : c.selected - 1;
            changed = true;
        }
        if (n > 0 && (g_inputPressed & (kInputDown | kInputRight | kInputPageDown))) {
            g_inputPressed &= ~(kInputDown | kInputRight | kInputPageDown);
            c.selected = c.selected >= n - 1 ? 0 : c.selected + 1;
            changed = true;
        }
        // Icon hover is ignored while the window is hidden. Frame 1 marks the hover only on icons
        // that have more than one frame.
        int over = g_message.hiddenByPlayer ? -1 : IconAt(mouseX, mouseY);
        if (over != hoveredIcon) {
            for (int i = 0; i < 8; ++i)
                if (CDIBSprite* icon = Slot(kSlotIconFirst + i); icon && icon->HasImage())
                    icon->SetFrame(i == over && icon->FrameCount() > 1 ? 1 : 0);
            hoveredIcon = over;
            changed = true;
        }
        bool done = false;
        // Cancel toggles the player's hiding of the window. While it is hidden, F1, F2 and decide
        // only bring it back.
        if (g_inputPressed & kInputCancel) {
            g_inputPressed = 0;
            if (g_message.hiddenByPlayer) RestoreWindowByPlayer();
            else HideWindowByPlayer();
            changed = true;
        } else if (windowToggleRequest) {
            // A toggle request only hides; it never restores.
            windowToggleRequest = false;
            if (!g_message.hiddenByPlayer) HideWindowByPlayer();
            changed = true;
        } else if (g_inputPressed & (kInputF1 | kInputF2)) {
            // The load and save screens by key, as from their icons.
            bool load = g_inputPressed & kInputF1;
            g_inputPressed = 0;
            if (g_message.hiddenByPlayer) {
                RestoreWindowByPlayer();
                changed = true;
            } else if (load) {
                // A load that succeeds leaves the wait with 2. A save returns to the wait.
                if (OpenLoadScreen()) { result = 2; done = true; }
            } else {
                OpenSaveScreen();
            }
        } else if (g_inputPressed & kInputDecide) {
            g_inputPressed = 0;
            if (g_message.hiddenByPlayer) {
                RestoreWindowByPlayer();
                changed = true;
            } else if (int icon = IconAt(mouseX, mouseY); icon >= 0) {
                switch (icon) {
                    case kIconLog:
                        // A resume from the backlog ends the wait without a pick, so the call
                        // returns 1.
                        if (OpenBacklogScreen()) done = fromBacklog = true;
                        break;
                    case kIconLoad:
                        if (OpenLoadScreen()) { result = 2; done = true; }
                        break;
                    case kIconSave: OpenSaveScreen(); break;
                    case kIconPrev:
                        // The request is set only when slot 900 exists; a pick writes that slot
                        // below.
                        if (GameFileExists("Save900.dat")) returnRequest = true;
                        break;
                    case kIconSkip:
                        SetAutoMode(false);
                        SetSkipMode(!skipMode_);
                        break;
                    case kIconAuto:
                        SetSkipMode(false);
                        SetAutoMode(!autoMode_);
                        break;
                    case kIconOption: OpenOptionDialog(); break;
                    default: break;
                }
            } else if (c.selected >= 0 && c.selected < n) {
                // Decide with nothing selected does nothing.
                picked = c.selected;
                done = true;
            }
        } else if (g_inputPressed & kInputHome) {
            // Advance inputs other than the pick are taken and do nothing.
            g_inputPressed = 0;
        }
        if (done) break;
        // While the window is hidden the highlight is kept hidden on every pass.
        if (g_message.hiddenByPlayer) {
            if (CDIBSprite* hl = Slot(kSlotChoiceHighlight)) hl->Hide();
        } else if (changed) {
            ShowSelection(n, c.selected);
        }
        // The screen is redrawn only on a change; otherwise the wait sleeps one tick.
        if (changed) {
            Invalidate();
            Redraw();
        } else {
            clock().Sleep(kTickMs);
        }
    }
    textWait = false;

    // The list goes.
    ReleaseSlot(kSlotMessage);
    ReleaseSlot(kSlotName);
    if (g_message.hiddenByPlayer && !g_main.quit) RestoreWindowByPlayer();
    if (!g_main.quit) {
        for (int j = 0; j < ChoiceState::kMaxChoices; ++j) {
            ReleaseSlot(kSlotChoiceImage + j);
            ReleaseSlot(kSlotChoiceFrame + j);
            ReleaseSlot(kSlotChoiceText + j);
        }
        ReleaseSlot(kSlotChoiceHighlight);
        ReleaseSlot(kSlotChoiceSpare);
        for (int i = 0; i < 8; ++i) ReleaseSlot(kSlotIconFirst + i);
    }
    host().SetMenuEnabled("MnNext", true);
    host().SetMenuEnabled("CmNext", true);
    // The text and ordinal are read before the entries are cleared just below; after that order is
    // reversed they would be empty.
    std::string text = picked >= 0 ? c.entries[picked].text : std::string();
    int ordinal = picked >= 0 ? c.entries[picked].ordinal : 0;
    if (!g_main.quit) {
        for (auto& e : c.entries) e = ChoiceState::Entry();
        c.count = c.counter = c.displayed = 0;
        c.selected = -1;
    }
    Invalidate();

    if (picked >= 0) {
        // The last-choice save holds the state before the result is stored.
        if (topLevel_) SaveSlot(900);
        // S counts from 1 in def_sel order, NULL places included, whatever order the rows were
        // shown in after a shuffle.
        Var('S') = ordinal + 1;
        g_readList.IsRead(path_, r.lineId + ordinal + 1, true);
        // replaceNewest steps back over the placeholder entry and writes the picked choice in its
        // place.
        BacklogRegister(*this, Sj("選択肢【") + text + Sj("】"), true, true);
        // The next message starts a fresh page on an empty text layer.
        g_message.newPage = g_message.pageStart = true;
        g_message.page.clear();
        ReleaseSlot(kSlotTextLayer);
        return 0;
    }
    // No pick: 1 after a backlog resume, otherwise the result that ended the wait.
    return fromBacklog ? 1 : result;
}

}  // namespace talex
