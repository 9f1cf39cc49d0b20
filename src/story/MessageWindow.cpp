// The message window: window definitions, pages built from message lines,
// the read colour, the speaker-name window, novel mode and its dimming, and
// the end-of-message wait with its return icon and icon bar.
#include "story/MessageWindow.h"

#include <algorithm>
#include <cstring>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Speech.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/PlayerFiles.h"
#include "platform/SystemError.h"
#include "script/Commands.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "sound/SoundService.h"
#include "story/Affection.h"
#include "story/Backlog.h"
#include "story/Fonts.h"
#include "record/List.h"
#include "story/QuickActions.h"
#include "story/SaveLoad.h"
#include "story/SaveScreen.h"
#include "story/TextLayout.h"

namespace talex {

MessageState g_message;

namespace {

constexpr int kFrameMs = 33;
constexpr int kVoiceChannel = 4;
constexpr int kIconBarDy = 173;
constexpr int kReturnIconX = 762, kReturnIconY = 539;


// True while the voice channel plays.
bool VoicePlaying() { return g_dsb[kVoiceChannel] && g_dsb[kVoiceChannel]->IsPlaying(); }

bool IsNull(const std::string& name) { return name.empty() || name == "NULL"; }

// Loads "cg\name.bmp" when it exists, else "cg\name.psd", into a slot.
bool LoadPicture(CScript& s, int slot, const std::string& name, int x, int y) {
    CDIBSprite* sp = Slot(slot);
    if (!sp) return false;
    std::string bmp = "cg\\" + name + ".bmp";
    bool ok = sp->Load(s.ResourceExists(bmp, true) ? bmp : "cg\\" + name + ".psd");
    if (ok) sp->SetPosition(x, y);
    return ok;
}

uint32_t Grey(int lumi) {
    uint32_t g = static_cast<uint32_t>(std::clamp(lumi, 0, 254));
    return g << 16 | g << 8 | g;
}

// Slot 33, the text layer: an 800x600 transparent surface, made when missing.
CDIBitmap* TextLayer(bool fresh) {
    CDIBSprite* layer = Slot(kSlotTextLayer);
    if (!layer) return nullptr;
    if (fresh || !layer->Image()) {
        if (!layer->CreateBox(kScreenWidth, kScreenHeight, 1, false)) return nullptr;
        layer->SetPosition(0, 0);
        // Blended by its alpha: only the glyphs cover what lies below.
        layer->SetUseAlpha(1);
    }
    layer->SetVisible(1);
    return layer->Image();
}

void ShowWindowImage(CScript& s, const tagSAVE_DATA& r) {
    std::string name = FieldText(r.window0Name, sizeof r.window0Name);
    if (IsNull(name)) return;
    int x = r.window0.x + r.window0.imageDx, y = r.window0.y + r.window0.imageDy;
    if (LoadPicture(s, kSlotWindowImage, name, x, y)) {
        Slot(kSlotWindowImage)->SetOpacity(g_config.windowAlpha);
        if (!g_config.windowFrame) Slot(kSlotWindowImage)->Hide();
    }
    std::string frame = "cg\\" + name + "_F.psd";
    if (s.ResourceExists(frame, true) && Slot(kSlotWindowFrame)->Load(frame))
        Slot(kSlotWindowFrame)->SetPosition(x, y);
    if (r.flags[kFlagNovel]) Slot(kSlotWindowImage)->Hide();
}

// The current window: window 3 in novel mode, else window 0.
void RefreshCurrentWindow(tagSAVE_DATA& r) { r.window = r.flags[kFlagNovel] ? r.window3 : r.window0; }

}  // namespace

void ResetMessageState() {
    g_message = MessageState();
    ResetKinsokuTables();
}

bool AppendCut(std::string& buffer, const std::string& text, size_t capacity) {
    size_t room = capacity > buffer.size() + 1 ? capacity - 1 - buffer.size() : 0;
    if (text.size() <= room) {
        buffer += text;
        return true;
    }
    size_t n = 0;
    while (n < text.size()) {
        size_t step = IsLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + step > room) break;
        n += step;
    }
    buffer.append(text, 0, n);
    return false;
}

void ShowMessageWindowImage(CScript& s) {
    if (s.Record()) ShowWindowImage(s, *s.Record());
}

bool OpenOptionDialog() {
    // Modeless: the game goes on under it, so it never takes over.
    host().ShowOptionDialog();
    return false;
}

// --- The icon bar ------------------------------------------------------

const char* const kIconFiles[8] = {"cg\\_iLog.psd",     "cg\\_iLoad.psd",    "cg\\_iSave.psd",
                                   "cg\\_iPrevSel.psd", "cg\\_iNextSel.psd", "cg\\_iSkip.psd",
                                   "cg\\_iAuto.psd",    "cg\\_iOption.psd"};

int IconAt(int x, int y) {
    for (int i = 0; i < 8; ++i) {
        CDIBSprite* sp = Slot(kSlotIconFirst + i);
        if (sp && sp->HasImage() && sp->Visible() && sp->HitTest(x, y)) return i;
    }
    return -1;
}

// --- Dragging the window -------------------------------------------------

namespace {
// The message window's group of sprite slots, which moves as one.
constexpr int kWindowGroupFirst = 30;
constexpr int kWindowGroupLast = 79;
}  // namespace

bool MessageWindowDraggableAt(int x, int y) {
    if (!g_script || !g_script->textWait || g_config.windowDrag == 0 || g_message.hiddenByPlayer)
        return false;
    for (int slot : {kSlotWindowImage, kSlotWindowFrame, kSlotBoard}) {
        CDIBSprite* s = Slot(slot);
        if (!s || s->VisibleFrame() < 0) continue;
        if (x >= s->X() && x < s->X() + s->Width() && y >= s->Y() && y < s->Y() + s->Height())
            return true;
    }
    return false;
}

void DragMessageWindow(int dx, int dy) {
    if (!g_script || !g_script->Record() || g_config.windowDrag == 0) return;
    if (g_config.windowDrag == 2) dx = 0;
    if (dx == 0 && dy == 0) return;
    tagSAVE_DATA& r = *g_script->Record();
    r.window.x += dx;
    r.window.y += dy;
    for (int slot = kWindowGroupFirst; slot <= kWindowGroupLast; ++slot)
        if (CDIBSprite* s = Slot(slot))
            if (s->HasContent()) s->SetPosition(s->X() + dx, s->Y() + dy);
    g_script->Redraw();
}

// --- Commands ---------------------------------------------------------

bool CScript::CmdWindow(const CommandRow&) {
    SkipWord();
    std::string tok[12];
    for (int i = 0; i < 12; ++i) tok[i] = TakeToken();
    int32_t v[12] = {};
    for (int i = 0; i < 12; ++i)
        if (i != 9) v[i] = Evaluate(tok[i]);
    // A script's numbers are no more trusted than a save's: held in range,
    // the sums and products that place the text never overflow.
    const tagWINDOW_DEF def =
        WindowInRange({v[1], v[2], v[3], v[4], v[10], v[11], v[5], v[6], v[7], v[8]});
    tagSAVE_DATA& r = *record_;
    switch (v[0]) {
        case 0: {
            r.window0 = def;
            SetFieldText(r.window0Name, sizeof r.window0Name, tok[9]);
            r.window = r.window0;
            r.flags[kFlagWindowOff] = 0;
            g_message.page.clear();
            g_message.page.reserve(MessageState::kPageSize);
            g_message.pageAllocated = true;
            ShowWindowImage(*this, r);
            break;
        }
        case 2:
            r.window2 = def;
            SetFieldText(r.window2Name, sizeof r.window2Name, tok[9]);
            g_message.speaker.clear();
            break;
        case 3:
            r.window3 = def;
            SetFieldText(r.window3Name, sizeof r.window3Name, tok[9]);
            if (r.flags[kFlagNovel]) r.window = r.window3;
            break;
        default:
            ReportError(Sj("現在サポートされていないウィンドウＮｏ．"), tok[0]);
            break;
    }
    g_message.windowShown = true;
    if (g_screen) g_screen->Invalidate();
    return true;
}

bool CScript::CmdMessageText(const CommandRow& row) { return CmdMsg(row); }

bool CScript::CmdMsg(const CommandRow& row) {
    tagSAVE_DATA& r = *record_;
    bool word = row.keyword[0] != 0;
    // 1. Without window 0 there is no page.
    if (!g_message.pageAllocated) {
        ReportError(Sj("window が定義されていません"), "");
        SkipWord();
        if (word) TakeToken(kLineSize);
        return true;
    }
    // 2. The colour: grey for read text.
    uint32_t colour = 0xFFFFFF;
    bool read = true;
    if (topLevel_) read = g_readList.IsRead(path_, r.lineId, false);
    if (!read) {
        if (g_config.skipUnread) SetAutoMode(false);
        if (g_config.skip2Unread) SetSkipMode(false);
        if (g_config.skipSelectUnread) EndFastForward();
    } else if (g_config.readed) {
        colour = Grey(g_config.readedLumi);
    }
    // 3. The debug jump to a line ends here.
    if (g_jumpLine > 0 && line_ >= g_jumpLine) {
        g_jumpLine = 0;
        EndFastForward();
    }
    // 4. The text.
    std::string text;
    if (word) {
        SkipWord();
        text = TakeToken(kLineSize);
    } else {
        text = cmdBuf_;
        SkipWord();
    }
    // 5. A new page.
    if (g_message.newPage) {
        StopSpeaking();
        g_message.page.clear();
        if (!fastForward_) TextLayer(false);
        g_message.penX = r.window.x + r.window.textDx;
        g_message.penY = r.window.y + r.window.textDy;
        g_message.indentColumn = -1;
    }
    g_message.line.clear();
    bool whole = AppendCut(g_message.line, text, MessageState::kLineSize);
    // 6. Continuation lines: every following line that begins with a
    // two-byte character belongs to this message.
    while (pos_ >= size_ || data_[pos_] == '\r' || data_[pos_] == '\n') {
        whole &= AppendCut(g_message.line, "\n", MessageState::kLineSize);
        char next[kLineSize];
        ReadToken(next, kLineSize);
        if (!IsLeadByte(static_cast<unsigned char>(next[0]))) break;
        whole &= AppendCut(g_message.line, next, MessageState::kLineSize);
        Advance(static_cast<int>(std::strlen(next)));
    }
    // 7. The page.
    whole &= AppendCut(g_message.page, g_message.line, MessageState::kPageSize);
    if (!whole && g_debugMode)
        ShowSystemError("SCRIPT", 1079, Sj("メッセージがあふれました"), "");
    // 8-9. The first name token of the page, then the names in the line.
    const std::string given = Sj("●名●"), family = Sj("▲氏▲");
    int token = 0;
    for (size_t i = 0; i < g_message.page.size();) {
        if (g_message.page.compare(i, 6, given) == 0) { token = 1; break; }
        if (g_message.page.compare(i, 6, family) == 0) { token = 2; break; }
        i += IsLeadByte(static_cast<unsigned char>(g_message.page[i])) ? 2 : 1;
    }
    std::string replaced;
    for (size_t i = 0; i < g_message.line.size();) {
        if (g_message.line.compare(i, 6, given) == 0) {
            replaced += g_config.userName;
            i += 6;
        } else if (g_message.line.compare(i, 6, family) == 0) {
            replaced += g_config.userFamily;
            i += 6;
        } else {
            size_t step = IsLeadByte(static_cast<unsigned char>(g_message.line[i])) ? 2 : 1;
            replaced.append(g_message.line, i, step);
            i += step;
        }
    }
    g_message.line.clear();
    AppendCut(g_message.line, replaced, MessageState::kLineSize);
    // 10. A voice recorded with the default name does not fit a changed one.
    bool changed = (token == 1 && g_config.userName != Sj("名無")) ||
                   (token == 2 && !g_config.userFamily.empty());
    if (changed && r.voiceName[0]) SetFieldText(r.voiceName, sizeof r.voiceName, "-2");
    // 11-13.
    if (!fastForward_) UpdateNovelDim();
    if (g_message.newPage) {
        g_message.newPage = false;
        if (!fastForward_) PlayVoice();
    }
    if (!fastForward_) {
        ShowNameWindow(colour);
        ShowMessageLine(colour);
        // Said as shown: the speaker (with the player's names) first.
        std::string said;
        for (size_t i = 0; i < g_message.speaker.size();) {
            if (g_message.speaker.compare(i, 6, given) == 0) {
                said += g_config.userName;
                i += 6;
            } else if (g_message.speaker.compare(i, 6, family) == 0) {
                said += g_config.userFamily;
                i += 6;
            } else {
                said += g_message.speaker[i++];
            }
        }
        Speak(said.empty() ? g_message.line : said + " " + g_message.line);
    }
    return true;
}

void CScript::ShowMessageLine(uint32_t colour) {
    tagSAVE_DATA& r = *record_;
    int code = r.flags[kFlagSizeCode];
    SetMessageFontSize(code);
    int pitch = MessageFontHeight(code);
    int originX = r.window.x + r.window.textDx;
    std::string text = g_message.line;
    if (g_message.penX != originX) {
        // A message after `key` continues the line the last one began. The
        // line has used the window's columns at most, also when the window
        // has moved since (the pen then lies far from its origin).
        const int64_t used = (int64_t(g_message.penX) - originX) / 28;
        const int most = std::clamp(r.window.columns, 0, int(MessageState::kLineSize / 2));
        int n = int(std::clamp<int64_t>(used, 0, most)) - (g_message.indentColumn != -1 ? 1 : 0);
        std::string prefix;
        for (int i = 0; i < n; ++i) prefix += Sj("　");
        text = prefix + text;
        g_message.penX = originX;
    }
    int wait = fastForward_ ? 0 : g_config.messageSpeed;
    CDIBSprite* sprite = Slot(kSlotMessage);
    if (sprite) {
        sprite->CreateText(text, g_messageFont, colour, pitch, r.window.columns * pitch,
                           r.window.rows * LineHeight(pitch), 1);
        sprite->SetPosition(g_message.penX, g_message.penY);
        sprite->Hide();
    }
    TextBox box;
    box.text = text;
    box.font = g_messageFont;
    box.x = g_message.penX;
    box.y = g_message.penY;
    box.columns = r.window.columns;
    box.rows = r.window.rows;
    box.colour = colour;
    box.pitch = pitch;
    box.kinsoku = true;
    box.mojiType = g_config.mojiType;
    LayoutText(box, TextLayer(false), wait, g_message.indentColumn, g_message.penX == originX);
    g_message.penX = box.endX;
    g_message.penY = box.endY;
    g_message.indentColumn = box.indentColumn;
    if (g_screen) g_screen->Invalidate();
}

void CScript::RedrawPage() {
    if (!g_message.pageAllocated || !record_) return;
    tagSAVE_DATA& r = *record_;
    CDIBitmap* layer = TextLayer(true);
    g_message.indentColumn = -1;
    g_message.line = g_message.page;
    TextBox box;
    box.text = g_message.line;
    box.font = g_nameFont;  // the 28-pixel face
    box.x = r.window.x + r.window.textDx;
    box.y = r.window.y + r.window.textDy;
    box.columns = r.window.columns;
    box.rows = r.window.rows;
    box.pitch = 28;
    box.kinsoku = true;
    box.mojiType = g_config.mojiType;
    int wait = 0;
    LayoutText(box, layer, wait, -1, true);
    g_message.penX = box.endX;
    g_message.penY = box.endY;
    g_message.indentColumn = box.indentColumn;
}

void CScript::ShowNameWindow(uint32_t colour) {
    if (g_message.speaker.empty()) return;
    tagSAVE_DATA& r = *record_;
    const tagWINDOW_DEF& w = r.window2;
    // The displayed length: a leading name token counts as the name.
    const std::string& sp = g_message.speaker;
    int length = static_cast<int>(sp.size());
    if (sp.compare(0, 6, Sj("●名●")) == 0) length = static_cast<int>(g_config.userName.size() + sp.size() - 6);
    else if (sp.compare(0, 6, Sj("▲氏▲")) == 0) length = static_cast<int>(g_config.userFamily.size() + sp.size() - 6);
    int x = w.x + w.textDx + (w.columns * 28) / 2 - (length * 28) / 4;
    int y = w.y + w.textDy;
    if (CDIBSprite* s = Slot(kSlotName)) {
        s->CreateText(sp, g_nameFont, colour, 28, std::max(w.columns, 1) * 28,
                      std::max(w.rows, 1) * 42, 0);
        s->SetPosition(x, y);
    }
    std::string image = FieldText(r.window2Name, sizeof r.window2Name);
    if (!IsNull(image)) {
        int ix = w.x + w.imageDx, iy = w.y + w.imageDy;
        if (LoadPicture(*this, kSlotNameImage, image, ix, iy)) {
            Slot(kSlotNameImage)->SetOpacity(g_config.windowAlpha);
            if (!g_config.windowFrame) Slot(kSlotNameImage)->Hide();
        }
        if (ResourceExists("cg\\_WinNamF.psd", true) && Slot(kSlotNameFrame)->Load("cg\\_WinNamF.psd"))
            Slot(kSlotNameFrame)->SetPosition(ix, iy);
    }
    if (g_screen) g_screen->Invalidate();
}

void CScript::HideNameWindow() {
    g_message.speaker.clear();
    for (int slot : {kSlotBoard, kSlotName, kSlotNameImage, kSlotNameFrame}) ReleaseSlot(slot);
    if (g_screen) g_screen->Invalidate();
}

bool CScript::CmdMsg2(const CommandRow&) {
    SkipWord();
    g_message.speaker = TakeToken();
    return true;
}

bool CScript::CmdAutoRet(const CommandRow& row) {
    SkipWord();
    record_->flags[row.p1] = static_cast<uint8_t>(row.p2);
    return true;
}

bool CScript::CmdMoji(const CommandRow&) {
    SkipWord();
    // A failed expression answers the lowest int: one less is out of range too.
    const int64_t code = int64_t(Evaluate(TakeToken())) - 1;
    record_->flags[kFlagSizeCode] = static_cast<uint8_t>(code < 0 || code > 255 ? 0 : code);
    SetMessageFontSize(record_->flags[kFlagSizeCode]);
    return true;
}

bool CScript::CmdDefKinsoku(const CommandRow& row) {
    SkipWord();
    std::string text = TakeToken(kLineSize);
    // A quoted empty text ("") empties the table.
    std::string table;
    AppendCut(table, text, 1024);
    (row.p1 == 0 ? g_indentChars : g_kinsokuChars) = table;
    return true;
}

bool CScript::CmdWindowShow(const CommandRow& row) {
    SkipWord();
    record_->flags[kFlagWindowOff] = static_cast<uint8_t>(row.p2);
    for (int n = 30; n < 80; ++n) {
        CDIBSprite* s = Slot(n);
        if (!s) continue;
        if (row.p2) {
            g_message.savedVisible[n] = s->Visible();
            s->Hide();
        } else if (g_message.savedVisible[n]) {
            s->SetVisible(g_message.savedVisible[n]);
            g_message.savedVisible[n] = 0;
        }
    }
    g_message.windowShown = row.p2 == 0;
    if (g_screen) g_screen->Invalidate();
    return true;
}

bool CScript::CmdCls(const CommandRow&) {
    SkipWord();
    ReleaseSlot(kSlotMessage);
    return true;
}

bool CScript::CmdNovel(const CommandRow& row) {
    SkipWord();
    record_->flags[kFlagNovel] = static_cast<uint8_t>(row.p2);
    RefreshCurrentWindow(*record_);
    if (CDIBSprite* s = Slot(kSlotWindowImage)) {
        if (row.p2) s->Hide();
        else if (s->Image()) s->SetVisible(1);
    }
    if (g_screen) g_screen->Invalidate();
    return true;
}

// --- Novel-mode dimming and the player's hiding --------------------------

void CScript::UpdateNovelDim() {
    if (CDIBSprite* layer = Slot(kSlotTextLayer))
        if (layer->Image()) layer->SetVisible(1);
    if (fastForward_) return;
    int target = record_->flags[kFlagNovel] ? 255 - std::clamp(g_config.novelRate, 0, 255) : 0;
    MoveNovelDim(target);
}

void CScript::MoveNovelDim(int target) {
    uint8_t& level = record_->flags[kFlagDim];
    if (level == target) return;
    int step = 4 * (g_config.novelSpd + 1);
    if (step < 1) step = 1;
    for (int frame = 0; frame < 255; ++frame) {
        int l = level;
        if (l < target && l + step < target) l += step;
        else if (l > target && l - step > target) l -= step;
        else break;
        level = static_cast<uint8_t>(l);
        if (g_screen) g_screen->Invalidate();
        if (Poll(true, true)) break;
        if ((g_inputPressed & kInputDecide) || (g_inputHeld & kInputCtrl) || skipMode_) break;
    }
    level = static_cast<uint8_t>(target);
    if (g_screen) g_screen->Invalidate();
}

void CScript::HideWindowByPlayer() {
    record_->flags[kFlagDim] = 0;
    for (int n = 30; n < 190; ++n) {
        if (n >= 80 && n < 130) continue;
        CDIBSprite* s = Slot(n);
        if (!s) continue;
        g_message.savedVisible[n] = s->Visible();
        s->Hide();
    }
    g_message.hiddenByPlayer = true;
    g_message.windowShown = false;
    if (g_screen) g_screen->Invalidate();
}

void CScript::RestoreWindowByPlayer() {
    for (int n = 30; n < 190; ++n) {
        if (n >= 80 && n < 130) continue;
        CDIBSprite* s = Slot(n);
        if (s && g_message.savedVisible[n]) s->SetVisible(g_message.savedVisible[n]);
        g_message.savedVisible[n] = 0;
    }
    g_message.hiddenByPlayer = false;
    g_message.windowShown = true;
    if (g_screen) g_screen->Invalidate();
}

// --- The end-of-message wait -------------------------------------------

bool CScript::CmdRet(const CommandRow& row) {
    SkipWord();
    MessageWait(row.p1);
    return true;
}

int CScript::MessageWait(int kind) {
    tagSAVE_DATA& r = *record_;
    if (!r.flags[kFlagRetWaits]) return 0;
    const bool skippable = kind != 1;
    // 1. The line has been read.
    g_readList.IsRead(path_, r.lineId, true);
    // 2.
    if (fastForward_) {
        if (!skippable) {
            EndFastForward();
        } else if (g_jumpLine > 0 && line_ >= g_jumpLine) {
            g_jumpLine = 0;
            EndFastForward();
        }
    }
    // 3. The page goes into the backlog.
    BacklogRegister(*this, "", false, false);
    int result = 0;
    bool toBacklog = false;
    if (!fastForward_) {
        textWait = true;
        if (topLevel_) RefreshQuickCaptions(true);
        // 4. The icon bar and the return icon.
        const bool iconsAllowed = g_config.windowIcon;
        for (int i = 0; i < 8; ++i) {
            CDIBSprite* icon = Slot(kSlotIconFirst + i);
            if (!icon) continue;
            bool present = iconsAllowed && ResourceExists(kIconFiles[i], true);
            if ((i == kIconLoad || i == kIconSave) && (!topLevel_ || r.flags[kFlagReadMode])) present = false;
            if (present && icon->Load(kIconFiles[i])) {
                icon->SetPosition(r.window.x, r.window.y + kIconBarDy);
                icon->StopAnimation(1);
                icon->SetFrame(0);
                if (g_message.hiddenByPlayer) icon->Hide();
            } else {
                icon->Release();
            }
        }
        CDIBSprite* ret = Slot(kSlotReturnIcon);
        const char* retFile = autoMode_ ? "cg\\_RetAuto.psd"
                              : skipMode_ ? "cg\\_RetSkip.psd"
                              : kind == 2 ? "cg\\_Ret.psd" : "cg\\_RetPage.psd";
        bool retReady = ret && ResourceExists(retFile, true) && ret->Load(retFile);
        if (retReady) {
            bool atText = g_config.retPosi == 0 || (g_config.retPosi == 1 && r.flags[kFlagNovel]);
            if (atText) ret->SetPosition(g_message.penX, g_message.penY);
            else ret->SetPosition(kReturnIconX, kReturnIconY);
            ret->Hide();
        }
        if (g_screen) g_screen->Invalidate();

        // 5. Frames of at least 33 ms until the player goes on. The page is
        // on screen, with its return icon, before the player is asked.
        if (retReady && !g_message.hiddenByPlayer) ret->SetVisible(1);
        Redraw();
        // [Novel] NovelPage shows novel-mode text page by page: a `key` wait
        // there passes at once.
        auto novelPagePasses = [&] {
            return g_config.novelPage && kind == 2 && r.flags[kFlagNovel];
        };
        const uint64_t start = clock().Ticks();
        uint64_t autoFrom = start;
        int hovered = -1;
        for (;;) {
            const uint64_t frameStart = clock().Ticks();
            // The window's messages first: a menu command or the Ctrl key
            // may decide whether this wait ends by itself.
            if (Poll(false)) {
                result = 2;
                break;
            }
            // Only a wait that ends by itself goes on without the player: skip
            // mode passes every wait, auto mode and Ctrl only those they may
            // skip (not `ret_noskip`), and a `key` page in novel mode with
            // [Novel] NovelPage passes at once. Any other wait asks for the
            // player's next input (headless: the next line, or the run ends).
            const bool passesItself =
                (skipMode_ && (host().IsActive() || g_config.noActive)) ||
                (skippable &&
                 (autoMode_ || (g_message.windowShown && (g_inputHeld & kInputCtrl)))) ||
                novelPagePasses();
            if (!passesItself) {
                host().OnPlayerWait(PlayerWait::Input);
                if (Poll(false)) {
                    result = 2;
                    break;
                }
            }
            if (int quick = PerformPendingQuickAction(*this); quick == 1) {
                result = 3;  // a game was loaded: this statement is over
                break;
            } else if (quick == 2) {
                break;
            }
            // A scripted pick of the save or load screen (headless input).
            if (g_screenPick.slot > 0 && topLevel_) {
                if (g_screenPick.save) {
                    OpenSaveScreen();
                } else if (OpenLoadScreen()) {
                    result = 2;
                    break;
                }
                g_screenPick = ScreenPick();
            }
            if (g_message.windowShown && skippable && (g_inputHeld & kInputCtrl)) break;
            // The menu's skip to the next choice started while waiting.
            if (fastForward_) break;
            if (g_message.hiddenByPlayer) {
                SetAutoMode(false);
                SetSkipMode(false);
            }
            const uint64_t elapsed = clock().Ticks() - start;
            if (skipMode_ && elapsed >= uint64_t(std::max(g_config.skip2Wait, 0)) * 4 &&
                (host().IsActive() || g_config.noActive))
                break;
            // Auto mode counts its delay from the end of the line's voice,
            // unless [Skip] Voice lets it go on while the voice plays.
            if (autoMode_ && !g_config.skipVoice && VoicePlaying()) autoFrom = clock().Ticks();
            if (autoMode_ && skippable &&
                clock().Ticks() - autoFrom >= uint64_t(std::max(g_config.skipWait, 0)) * 19 + 100)
                break;
            // The icon under the pointer shows its second frame.
            int over = g_message.hiddenByPlayer ? -1 : IconAt(mouseX, mouseY);
            // The affection display comes forward while pointed at.
            const AffectionHit onAffection =
                g_message.hiddenByPlayer ? AffectionHit::kNone : AffectionAt(mouseX, mouseY);
            PointAtAffection(onAffection != AffectionHit::kNone);
            if (over != hovered) {
                for (int i = 0; i < 8; ++i)
                    if (CDIBSprite* icon = Slot(kSlotIconFirst + i); icon && icon->HasImage())
                        icon->SetFrame(i == over && icon->FrameCount() > 1 ? 1 : 0);
                hovered = over;
                if (g_screen) g_screen->Invalidate();
            }
            bool proceed = false;
            if (g_inputPressed & kInputCancel) {
                g_inputPressed = 0;
                if (g_message.hiddenByPlayer) RestoreWindowByPlayer();
                else HideWindowByPlayer();
            } else if (windowToggleRequest) {
                windowToggleRequest = false;
                HideWindowByPlayer();
            } else if (g_inputPressed & (kInputDecide | kInputPageDown)) {
                if (g_message.hiddenByPlayer) {
                    g_inputPressed = 0;
                    RestoreWindowByPlayer();
                } else if (int icon = IconAt(mouseX, mouseY); icon >= 0 && (g_inputPressed & kInputDecide)) {
                    g_inputPressed = 0;
                    switch (icon) {
                        case kIconLog:
                            if (OpenBacklogScreen()) toBacklog = proceed = true;
                            break;
                        case kIconLoad:
                            if (OpenLoadScreen()) { result = 2; proceed = true; }
                            break;
                        case kIconSave:
                            if (OpenSaveScreen()) { result = 2; proceed = true; }
                            break;
                        case kIconPrev:
                            if (PlayerFileExists(SaveFileName(kLastChoiceSlot)))
                                RequestReturnToLastChoice(*this);
                            break;
                        case kIconNext:
                            StartFastForward();
                            proceed = true;
                            break;
                        case kIconSkip:
                            SetAutoMode(false);
                            SetSkipMode(!skipMode_);
                            proceed = skipMode_;
                            break;
                        case kIconAuto:
                            SetSkipMode(false);
                            SetAutoMode(!autoMode_);
                            proceed = autoMode_;
                            break;
                        case kIconOption: OpenOptionDialog(); break;
                    }
                } else if (onAffection == AffectionHit::kClose && (g_inputPressed & kInputDecide)) {
                    // The display's close button leads to its settings.
                    g_inputPressed = 0;
                    OpenOptionDialog();
                } else {
                    // A click on the text or an advance key.
                    ConsumeClick();
                    g_inputPressed = 0;
                    proceed = true;
                }
            } else if (g_inputPressed & (kInputF1 | kInputF2)) {
                // F1 and F2 open the load and save screens, as the keyboard
                // help tells the player; on a hidden window they show it first.
                bool load = g_inputPressed & kInputF1;
                g_inputPressed = 0;
                if (g_message.hiddenByPlayer) {
                    RestoreWindowByPlayer();
                } else if (load ? OpenLoadScreen() : OpenSaveScreen()) {
                    result = 2;
                    proceed = true;
                }
            } else if (g_inputPressed & kInputPageUp) {
                g_inputPressed = 0;
                if (OpenBacklogScreen()) toBacklog = proceed = true;
            }
            if (proceed) break;
            if (novelPagePasses()) break;
            // The return icon, animated in its own frames: each frame
            // rebuilds and repaints only the icon's rectangle.
            if (retReady && !ret->Visible() && !g_message.hiddenByPlayer) ret->SetVisible(1);
            Redraw();
            uint64_t spent = clock().Ticks() - frameStart;
            if (spent < kFrameMs) clock().Sleep(static_cast<uint32_t>(kFrameMs - spent));
        }
        textWait = false;
        if (result != 3 && topLevel_) RefreshQuickCaptions(true);
    }

    // 6. After the wait. The line's voice ends with it unless [Voice] Next
    // lets it play on until the next voice.
    if (!g_config.voiceNext) FadeOutVoice();
    CDIBSprite* ret = Slot(kSlotReturnIcon);
    if (ret) {
        const char* modeIcon = autoMode_ ? "cg\\_RetAuto.psd" : skipMode_ ? "cg\\_RetSkip.psd" : nullptr;
        if (modeIcon && !fastForward_ && ResourceExists(modeIcon, true) && ret->Load(modeIcon)) {
            ret->SetPosition(kReturnIconX, kReturnIconY);
        } else {
            ret->Hide();
        }
    }
    for (int i = 0; i < 8; ++i) ReleaseSlot(kSlotIconFirst + i);
    UpdateAffectionDisplay(0);
    if (g_screen) g_screen->Invalidate();
    if (!fastForward_ && !toBacklog && result == 0) Redraw();
    // 7. Close the page (a title return or the end of the run clears the
    // screen by itself).
    if (!toBacklog && kind != 2 && result == 0) {
        ReleaseSlot(kSlotMessage);
        ReleaseSlot(kSlotTextLayer);
        g_message.newPage = g_message.pageStart = true;
        g_message.page.clear();
    }
    // 8.
    HideNameWindow();
    return toBacklog ? 1 : result;
}

}  // namespace talex
