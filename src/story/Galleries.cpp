// The extras menu and the galleries.
#include "story/Galleries.h"

#include "story/ExtrasUnlock.h"

#include <algorithm>
#include <cstdio>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "story/Fonts.h"
#include "story/ScenePlayer.h"
#include "story/SystemScreens.h"

namespace talex {

namespace {

// Slot layout: the back at 130, the tabs from 131, the playing mark at 140, the CG page buttons
// from 141, the scroll arrows at 146-149, the cells from 150 and their count labels from 170.
constexpr int kSlotBack = 130, kSlotTabs = 131, kSlotMark = 140, kSlotPages = 141;
constexpr int kSlotArrows = 146, kSlotCells = 150, kSlotCounts = 170;
// The extras-menu items are all shown at kItemX, kItemY; kCellH and kTallCellH are the row heights
// of the normal grid and the character grid.
constexpr int kItemX = 540, kItemY = 356;
constexpr int kCellW = 120, kCellH = 90, kTallCellH = 190;
// A record flag that a scene sets to 1 or 2 to ask for a new game; Act then leaves for the title,
// and RunExtrasMenu clears the flag when the player backs out of the menu.
constexpr int kFlagNewGameRequest = 1023;
// The items of the picking loops: cells 0-19, tabs, page buttons.
constexpr int kItemTab = 100, kItemPage = 200;
constexpr uint32_t kWhite = 0xFFFFFF;

const char* const kExtrasItems[kGalleryKinds] = {"_OmMnCg", "_OmMnKs", "_OmMnMu",
                                                 "_OmMnCh", "_OmMnVo"};
// One tab for each gallery kind, plus a last tab that leads back to the extras menu.
const char* const kTabs[kGalleryKinds + 1] = {"_Om_Cg", "_Om_Ks", "_Om_Mu",
                                              "_Om_Ch", "_Om_Vo", "_Om_Ret"};
const char* const kArrows[4] = {"_OmArU", "_OmArD", "_OmArL", "_OmArR"};

// At file scope, so the CG gallery reopens on the page last shown.
int g_cgPage = 0;  // kept between visits

// True once the window is closing or a return to the title is asked for; the loops here check it
// after a Poll.
bool Quitting() { return g_main.quit || g_main.titleReturn; }

void Invalidate() {
    if (g_screen) g_screen->Invalidate();
}

// Shows frame f of a sprite when it has that many, else its last one.
void ShowFrame(CDIBSprite* sp, int f) {
    // Frame 2 on a two-frame sprite shows frame 1; an empty sprite is left alone.
    if (!sp || !sp->HasContent()) return;
    sp->SetFrame(std::min(f, std::max(0, sp->FrameCount() - 1)));
}

// One visit to one gallery kind. Run tracks the pointed item through ItemAt and Hover and hands
// each pick to Act, whose answer ends the visit: kGalleryToExtras, kGalleryToTitle, or another
// kind plus one.
class Gallery {
public:
    Gallery(CScript& s, GalleryKind kind) : s_(s), kind_(kind), t_(Galleries()) {}
    int Run();

private:
    void Draw();
    void DrawCells();
    int ItemAt(int x, int y) const;
    void Hover(int item);
    // -1 to go on, else the gallery's answer.
    int Act(int item);
    bool CellOpen(int i) const;
    int CellCount() const;
    void ViewPictures(const std::vector<CgVariant>& variants);
    void ClickMusic(int i);
    void ClickVoice(int i);

    CScript& s_;
    GalleryKind kind_;
    const GalleryTables& t_;
    // -1 when nothing is pointed at; Draw resets it so that the next pass applies the hover frames
    // to the fresh sprites.
    int hovered_ = -1;
    // The track started during this visit, -1 for none; the playing mark is placed by it.
    int playingTrack_ = -1;
    // Set once any track load is tried, even one that fails, so that leaving restarts the title
    // music.
    bool musicChanged_ = false;
    int playingVoice_ = -1;
};

// The number of cells drawn and hit-tested; only the character grid is capped, at two rows of
// five.
int Gallery::CellCount() const {
    switch (kind_) {
        case kGalleryCg: return kGalleryCells;
        case kGalleryScene: return static_cast<int>(t_.scenes.size());
        // Two rows of characters fit on the screen.
        case kGalleryChara: return std::min<int>(static_cast<int>(t_.charas.size()), 10);
        case kGalleryMusic: return static_cast<int>(t_.music.size());
        case kGalleryVoice: return static_cast<int>(t_.voices.size());
        default: return 0;
    }
}

// i must be below CellCount. A CG cell is open when any of its variants has been seen; the other
// kinds use the row's own flag.
bool Gallery::CellOpen(int i) const {
    const tagSAVE_DATA& r = *s_.Record();
    switch (kind_) {
        case kGalleryCg: return !SeenVariants(t_.cg[g_cgPage][i], r).empty();
        case kGalleryScene: return GalleryFlagSet(r, t_.scenes[i].flag);
        case kGalleryChara: return GalleryFlagSet(r, t_.charas[i].flag);
        case kGalleryMusic: return GalleryFlagSet(r, t_.music[i].flag);
        case kGalleryVoice: return GalleryFlagSet(r, t_.voices[i].flag);
        default: return false;
    }
}

// Every cell and label is released first, so a page change leaves nothing of the page before.
void Gallery::DrawCells() {
    const tagSAVE_DATA& r = *s_.Record();
    for (int i = 0; i < kGalleryCells; ++i) {
        ReleaseSlot(kSlotCells + i);
        ReleaseSlot(kSlotCounts + i);
    }
    if (kind_ == kGalleryMusic || kind_ == kGalleryVoice) {
        // Each open track or sample shows its own picture where its row says.
        const auto& rows = kind_ == kGalleryMusic ? t_.music : t_.voices;
        // Locked rows get no picture, and so no hit area.
        for (int i = 0; i < CellCount(); ++i) {
            if (!CellOpen(i)) continue;
            char name[32];
            std::snprintf(name, sizeof name, kind_ == kGalleryMusic ? "_OmMu%02d" : "_OmVo%02d",
                          i + 1);
            ShowMenuPicture(kSlotCells + i, name, rows[i].x, rows[i].y);
        }
        return;
    }
    // The cells are cut from one sheet laid out as the grid: cell i's three
    // frames (locked, open, pointed at) lie at its grid offset in the sheet's
    // three layers.
    char sheetName[32];
    // The CG sheet follows the page (page index 2 reads cg\_OmCg3.psd); each other kind has one
    // sheet.
    std::snprintf(sheetName, sizeof sheetName,
                  kind_ == kGalleryCg ? "cg\\_OmCg%d.psd" : kind_ == kGalleryScene ? "cg\\_OmKs%d.psd"
                                                                                  : "cg\\_OmCh%d.psd",
                  kind_ == kGalleryCg ? g_cgPage + 1 : 1);
    CDIBSprite sheet;
    // Without the sheet, the blank three-frame cells are still made and placed.
    const bool haveSheet = s_.ResourceExists(sheetName, true) && sheet.Load(sheetName) && sheet.Image();
    const bool tall = kind_ == kGalleryChara;
    const int h = tall ? kTallCellH : kCellH;
    for (int i = 0; i < CellCount(); ++i) {
        if (kind_ == kGalleryCg && t_.cg[g_cgPage][i].empty()) continue;  // no entry: empty
        CDIBSprite* cell = Slot(kSlotCells + i);
        if (!cell || !cell->CreateBox(kCellW, h, 3, false)) continue;
        if (haveSheet) {
            // A sheet with fewer than three layers repeats its last layer in the remaining frames.
            const int frames = std::max(1, sheet.FrameCount());
            // The sheet shares the screen grid, shifted to the first cell: cell 7 copies from 260,
            // 100, or from 260, 200 in the tall grid.
            for (int f = 0; f < 3; ++f)
                cell->CopyFrom(sheet.Image(), GalleryCellX(i) - GalleryCellX(0),
                               GalleryCellY(i, tall) - GalleryCellY(0, tall), std::min(f, frames - 1),
                               f, kCellW, h);
        }
        cell->SetPosition(GalleryCellX(i), GalleryCellY(i, tall));
        cell->StopAnimation(1);
        // Hover later shows frame 2 on a pointed open cell.
        cell->SetFrame(CellOpen(i) ? 1 : 0);
        if (kind_ == kGalleryCg) {
            // A label appears only for a partly seen cell, 40 pixels below the cell's top.
            std::string count = VariantCount(t_.cg[g_cgPage][i], r);
            CDIBSprite* label = Slot(kSlotCounts + i);
            if (label && !count.empty() && g_smallFont) {
                label->CreateText(count, g_smallFont, kWhite, 20, kCellW, 24, 0);
                label->SetPosition(GalleryCellX(i), GalleryCellY(i, tall) + 40);
            }
        }
    }
}

void Gallery::Draw() {
    static const char* const kBacks[kGalleryKinds] = {"_OmCgBack", "_OmKsBack", "_OmMuBack",
                                                      "_OmChBack", "_OmVoBack"};
    // CG page 5 has a background of its own.
    std::string back = kind_ == kGalleryCg && g_cgPage == 4 ? "_OmCgBack5" : kBacks[kind_];
    ShowMenuPicture(kSlotBack, back, 0, 0);
    for (int t = 0; t <= kGalleryKinds; ++t) {
        // The kind tabs stand at y 29 and the return tab at 113; the current kind's tab shows
        // frame 2.
        ShowMenuPicture(kSlotTabs + t, kTabs[t], 0, t == kGalleryKinds ? 113 : 29);
        ShowFrame(Slot(kSlotTabs + t), t == kind_ ? 2 : 0);
    }
    for (int p = 0; p < kCgPages; ++p) {
        // The page buttons are released in the other kinds, so ItemAt finds none there.
        ReleaseSlot(kSlotPages + p);
        if (kind_ != kGalleryCg) continue;
        char name[32];
        std::snprintf(name, sizeof name, "_OmCgP%d", p + 1);
        ShowMenuPicture(kSlotPages + p, name, 0, 120);
        ShowFrame(Slot(kSlotPages + p), p == g_cgPage ? 2 : 0);
    }
    ReleaseSlot(kSlotMark);
    // The mark comes back on a redraw while the track started here is still set.
    if (kind_ == kGalleryMusic && playingTrack_ >= 0 && ShowMenuPicture(kSlotMark, "_OmMuMark", 0, 0))
        Slot(kSlotMark)->SetPosition(t_.music[playingTrack_].x, t_.music[playingTrack_].y);
    DrawCells();
    hovered_ = -1;
    Invalidate();
}

// Tabs first, then pages, then cells, and the first hit wins. Cells test their bounding box, so a
// locked cell is hit too, and Act turns it away.
int Gallery::ItemAt(int x, int y) const {
    for (int t = 0; t <= kGalleryKinds; ++t)
        if (CDIBSprite* sp = Slot(kSlotTabs + t); sp && sp->HasContent() && sp->HitTest(x, y))
            return kItemTab + t;
    for (int p = 0; p < kCgPages; ++p)
        if (CDIBSprite* sp = Slot(kSlotPages + p); sp && sp->HasContent() && sp->HitTest(x, y))
            return kItemPage + p;
    for (int i = 0; i < CellCount(); ++i) {
        CDIBSprite* sp = Slot(kSlotCells + i);
        if (!sp || !sp->HasContent()) continue;
        if (x >= sp->X() && y >= sp->Y() && x < sp->X() + sp->Width() && y < sp->Y() + sp->Height())
            return i;
    }
    return -1;
}

void Gallery::Hover(int item) {
    // Nothing is redrawn while the pointed item stays the same.
    if (item == hovered_) return;
    hovered_ = item;
    for (int t = 0; t <= kGalleryKinds; ++t)
        ShowFrame(Slot(kSlotTabs + t), t == kind_ ? 2 : item == kItemTab + t ? 1 : 0);
    for (int p = 0; p < kCgPages; ++p)
        ShowFrame(Slot(kSlotPages + p), p == g_cgPage ? 2 : item == kItemPage + p ? 1 : 0);
    const bool sheet = kind_ != kGalleryMusic && kind_ != kGalleryVoice;
    for (int i = 0; i < CellCount(); ++i) {
        CDIBSprite* sp = Slot(kSlotCells + i);
        if (!sp || !sp->HasContent()) continue;
        // Sheet cells: a locked cell stays at 0 even when pointed, and an open one shows 2 when
        // pointed, else 1. Track and voice pictures show 1 when pointed.
        if (sheet)
            ShowFrame(sp, !CellOpen(i) ? 0 : i == item ? 2 : 1);
        else
            ShowFrame(sp, i == item ? 1 : 0);
    }
    Invalidate();
}

// Shows each seen variant in table order, full screen in slot 0, with the gallery's sprites
// hidden; Decide moves to the next variant and Cancel ends at once.
void Gallery::ViewPictures(const std::vector<CgVariant>& variants) {
    std::vector<int> seen = SeenVariants(variants, *s_.Record());
    if (seen.empty()) return;
    // When FadeScreenOut answers false, nothing is shown.
    if (!FadeScreenOut(s_)) return;
    uint8_t visible[60] = {};
    // The visibility of slots 130-189 is kept, to be restored after the viewer.
    for (int i = 130; i < 190; ++i)
        if (CDIBSprite* sp = Slot(i)) {
            visible[i - 130] = sp->Visible();
            sp->Hide();
        }
    CDIBSprite* pic = Slot(0);
    bool back = false;
    for (size_t n = 0; n < seen.size() && !back && !Quitting(); ++n) {
        // A variant whose picture fails to show is skipped.
        if (!ShowMenuPicture(0, variants[seen[n]].picture, 0, 0) || !pic) continue;
        int sx = 0, sy = 0;
        // How far the picture may scroll past the 800 x 600 screen; 0 for a picture that fits.
        const int maxX = std::max(0, pic->Width() - 800), maxY = std::max(0, pic->Height() - 600);
        // Only the first picture fades in; each later one replaces it at once.
        if (n == 0) FadeScreenIn(s_);
        g_inputPressed = 0;
        for (;;) {
            host().OnPlayerWait(PlayerWait::Title);
            const Pointer at = PointerNow();
            // Poll answering true leaves this picture; the outer loop stops when Quitting.
            if (s_.Poll(false)) break;
            const uint32_t in = g_inputPressed;
            g_inputPressed = 0;
            if (in & kInputCancel) {
                back = true;
                break;
            }
            if (in & kInputDecide) break;
            // Near an edge the picture scrolls while more of it lies beyond.
            const int mx = at.x, my = at.y;
            int nx = sx, ny = sy;
            // A negative pointer does not scroll. Within 100 pixels of an edge the view moves 8
            // pixels a frame: on a 1600 x 600 picture, resting at x 750 reaches sx 800 after 100
            // frames.
            if (mx >= 0 && my >= 0) {
                if (mx < 100) nx -= 8;
                if (mx >= 700) nx += 8;
                if (my < 100) ny -= 8;
                if (my >= 500) ny += 8;
            }
            nx = std::clamp(nx, 0, maxX);
            ny = std::clamp(ny, 0, maxY);
            const bool moved = nx != sx || ny != sy;
            sx = nx;
            sy = ny;
            pic->SetPosition(-sx, -sy);
            // In the order up, down, left, right, as in kArrows; each arrow shows while more of
            // the picture lies that way.
            const bool beyond[4] = {sy > 0, sy < maxY, sx > 0, sx < maxX};
            for (int a = 0; a < 4; ++a) {
                CDIBSprite* arrow = Slot(kSlotArrows + a);
                if (!arrow) continue;
                if (!beyond[a]) {
                    arrow->Release();
                    continue;
                }
                // An arrow is loaded and placed once, 8 pixels in from its edge and centred along
                // it, and is released when nothing lies beyond.
                if (!arrow->HasContent() && ShowMenuPicture(kSlotArrows + a, kArrows[a], 0, 0)) {
                    const int w = arrow->Width(), h = arrow->Height();
                    const int pos[4][2] = {{(800 - w) / 2, 8}, {(800 - w) / 2, 592 - h},
                                           {8, (600 - h) / 2}, {792 - w, (600 - h) / 2}};
                    arrow->SetPosition(pos[a][0], pos[a][1]);
                }
            }
            if (moved) Invalidate();
            MenuFrame(s_, false);
        }
    }
    // On quitting, the screen is left as it is.
    if (Quitting()) return;
    for (int a = 0; a < 4; ++a) ReleaseSlot(kSlotArrows + a);
    FadeScreenOut(s_);
    ReleaseSlot(0);
    // Only slots that still hold a picture get their visibility back.
    for (int i = 130; i < 190; ++i)
        if (CDIBSprite* sp = Slot(i); sp && sp->HasContent()) sp->SetVisible(visible[i - 130]);
    Invalidate();
    FadeScreenIn(s_);
}

void Gallery::ClickMusic(int i) {
    CDSB* music = g_dsb[0];
    if (!music) return;
    // A click on the playing track starts its fade and removes the mark.
    if (i == playingTrack_ && music->IsPlaying()) {
        music->StartFade(g_config.volBgm, -5);
        playingTrack_ = -1;
        ReleaseSlot(kSlotMark);
        Invalidate();
        return;
    }
    const std::string path = "wav\\" + t_.music[i].name + ".wav";
    // Set before loading, so a track that fails to load still brings back the title music on
    // leaving.
    musicChanged_ = true;
    music->Release();
    if (!s_.ResourceExists(path, false) || !music->LoadStream(path)) return;
    music->SetVolume(g_config.volBgm, true);
    // Without BgmOn the track is loaded and marked, but not played.
    if (g_config.bgmOn) music->Play(true);
    playingTrack_ = i;
    if (ShowMenuPicture(kSlotMark, "_OmMuMark", t_.music[i].x, t_.music[i].y)) Invalidate();
}

void Gallery::ClickVoice(int i) {
    // The voice channel loads a sample with LoadStatic rather than streaming it, and no mark is
    // shown.
    CDSB* voice = g_dsb[4];
    if (!voice) return;
    if (i == playingVoice_ && voice->IsPlaying()) {
        voice->StartFade(g_config.volVoice, -5);
        playingVoice_ = -1;
        return;
    }
    const std::string path = "wav\\" + t_.voices[i].name + ".wav";
    voice->Release();
    if (!s_.ResourceExists(path, false) || !voice->LoadStatic(path)) return;
    voice->SetVolume(g_config.volVoice, true);
    if (g_config.voOn) voice->Play(false);
    playingVoice_ = i;
}

int Gallery::Act(int item) {
    // The return tab gives kGalleryToExtras and the current tab nothing; any other tab gives its
    // kind plus one, which RunExtrasMenu turns back into the kind.
    if (item >= kItemTab && item <= kItemTab + kGalleryKinds) {
        const int t = item - kItemTab;
        if (t == kGalleryKinds) return kGalleryToExtras;
        return t == kind_ ? -1 : t + 1;
    }
    if (item >= kItemPage && item < kItemPage + kCgPages) {
        // A page button switches the CG page and redraws at once; the visit goes on.
        g_cgPage = item - kItemPage;
        Draw();
        return -1;
    }
    // Nothing pointed at, or a locked cell, does nothing.
    if (item < 0 || item >= CellCount() || !CellOpen(item)) return -1;
    switch (kind_) {
        case kGalleryCg:
            ViewPictures(t_.cg[g_cgPage][item]);
            break;
        case kGalleryScene:
        case kGalleryChara: {
            const SceneRow& row = kind_ == kGalleryScene ? t_.scenes[item] : t_.charas[item];
            PlayScene(s_, row.script, row.value, true);
            // A close or a title return during the scene ends the visit toward the title.
            if (Quitting()) return kGalleryToTitle;
            // A scene that asks for a new game leaves the extras at once.
            const int request = s_.Record()->flags[kFlagNewGameRequest];
            if (request == 1 || request == 2) return kGalleryToTitle;
            // The scene took over the screen, so the gallery is drawn afresh and faded in.
            Draw();
            FadeScreenIn(s_);
            break;
        }
        case kGalleryMusic:
            ClickMusic(item);
            break;
        case kGalleryVoice:
            ClickVoice(item);
            break;
        default:
            break;
    }
    return -1;
}

int Gallery::Run() {
    // Input pressed before the gallery opened is dropped.
    Draw();
    s_.Redraw();
    g_inputPressed = 0;
    int answer = kGalleryToExtras;
    for (;;) {
        host().OnPlayerWait(PlayerWait::Title);
        const Pointer at = PointerNow();
        if (s_.Poll(false)) {
            answer = kGalleryToTitle;
            break;
        }
        bool changed = false;
        int item = ItemAt(at.x, at.y);
        if (item != hovered_) {
            Hover(item);
            changed = true;
        }
        const uint32_t in = g_inputPressed;
        g_inputPressed = 0;
        // Cancel leaves for the title, not for the extras menu.
        if (in & kInputCancel) {
            answer = kGalleryToTitle;
            break;
        }
        if (kind_ == kGalleryCg && in & (kInputPageUp | kInputPageDown)) {
            // Page down adds 1 and page up adds kCgPages - 1, modulo kCgPages, so the pages wrap:
            // up from page 0 goes to the last.
            g_cgPage = (g_cgPage + (in & kInputPageDown ? 1 : kCgPages - 1)) % kCgPages;
            Draw();
            changed = true;
        } else if (in & kInputDecide) {
            // Decide acts on the item under the pointer; with none, Act answers -1 and the loop
            // goes on.
            int r = Act(item);
            if (r >= 0) {
                answer = r;
                break;
            }
            changed = true;
        }
        MenuFrame(s_, changed);
    }
    // A sample still playing fades on leaving.
    if (kind_ == kGalleryVoice && g_dsb[4] && g_dsb[4]->IsPlaying()) g_dsb[4]->StartFade(g_config.volVoice, -5);
    // A closing program leaves the screen as it is: the window shows it
    // to the end.
    if (g_main.quit) return answer;
    if (musicChanged_ && !Quitting()) PlayTitleMusic();
    // Slot 130 is kept; the extras menu shows its own back there.
    for (int i = 131; i < 190; ++i) ReleaseSlot(i);
    return answer;
}

// The extras menu itself: -1 back to the title, else a gallery.
int ExtrasMenu(CScript& s) {
    // The items take slots 150 onward, the slots that the gallery's cells use; they are released
    // on leaving unless the program is closing.
    ShowMenuPicture(kSlotBack, "_MnBack02", 0, 0);
    for (int i = 0; i < kGalleryKinds; ++i) ShowMenuPicture(150 + i, kExtrasItems[i], kItemX, kItemY);
    Invalidate();
    s.Redraw();
    g_inputPressed = 0;
    int hovered = -1;
    auto hover = [&](int item) {
        hovered = item;
        for (int i = 0; i < kGalleryKinds; ++i) ShowFrame(Slot(150 + i), i == item ? 1 : 0);
        Invalidate();
    };
    int answer = -1;
    for (;;) {
        host().OnPlayerWait(PlayerWait::Title);
        const Pointer at = PointerNow();
        if (s.Poll(false)) break;
        bool changed = false;
        int item = -1;
        // Where pictures overlap, the last item hit wins; moving off every item keeps the last
        // hover.
        for (int i = 0; i < kGalleryKinds; ++i)
            if (CDIBSprite* sp = Slot(150 + i); sp && sp->HasContent() && sp->HitTest(at.x, at.y))
                item = i;
        if (item >= 0 && item != hovered) {
            hover(item);
            changed = true;
        }
        const uint32_t in = g_inputPressed;
        g_inputPressed = 0;
        if (in & kInputCancel) break;
        if (in & (kInputUp | kInputLeft | kInputDown | kInputRight)) {
            // Up or left steps by kGalleryKinds - 1, a step back modulo kGalleryKinds: with five
            // kinds, up from item 0 goes to 4. With no hover, down starts at the first item and up
            // at the last.
            const int step = in & (kInputUp | kInputLeft) ? kGalleryKinds - 1 : 1;
            hover(hovered < 0 ? (step == 1 ? 0 : kGalleryKinds - 1) : (hovered + step) % kGalleryKinds);
            changed = true;
        } else if (in & kInputDecide) {
            // The item under the pointer comes first, else the one chosen by keys; with neither,
            // Decide does nothing.
            const int pick = item >= 0 ? item : hovered;
            if (pick >= 0) {
                answer = pick;
                break;
            }
        }
        MenuFrame(s, changed);
    }
    // A closing program leaves the items on screen.
    if (!g_main.quit)
        for (int i = 150; i < 155; ++i) ReleaseSlot(i);
    return answer;
}

}  // namespace

// Goes through ExtraOpen, so the debug switch opens every cell.
bool GalleryFlagSet(const tagSAVE_DATA& record, int flag) { return ExtraOpen(record, flag); }

std::vector<int> SeenVariants(const std::vector<CgVariant>& variants, const tagSAVE_DATA& record) {
    std::vector<int> seen;
    for (size_t i = 0; i < variants.size(); ++i)
        if (GalleryFlagSet(record, variants[i].flag)) seen.push_back(static_cast<int>(i));
    return seen;
}

std::string VariantCount(const std::vector<CgVariant>& variants, const tagSAVE_DATA& record) {
    const size_t seen = SeenVariants(variants, record).size();
    // No label when none or all are seen; 2 seen of 3 gives "2/3".
    if (seen == 0 || seen == variants.size()) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(seen), static_cast<int>(variants.size()));
    return text;
}

// Five columns 130 pixels apart and rows 100 apart, or 200 in the tall grid: cell 7 stands at 403,
// 256, or at 403, 356 when tall.
int GalleryCellX(int i) { return 143 + 130 * (i % 5); }
int GalleryCellY(int i, bool tall) { return 156 + (tall ? 200 : 100) * (i / 5); }

int RunGallery(CScript& s, GalleryKind kind) {
    Gallery g(s, kind);
    return g.Run();
}

void RunExtrasMenu(CScript& s) {
    // Items left over from an earlier visit are cleared before the menu draws.
    for (int i = 150; i < 155; ++i) ReleaseSlot(i);
    // -1 means the menu comes next; otherwise it is the kind of gallery to open.
    int gallery = -1;
    for (;;) {
        if (Quitting()) return;
        if (gallery < 0) {
            gallery = ExtrasMenu(s);
            if (gallery < 0) {
                if (Quitting()) return;
                // Back to the title: no new game is asked for.
                s.Record()->flags[kFlagNewGameRequest] = 0;
                FadeScreenOut(s);
                return;
            }
            continue;
        }
        const int answer = RunGallery(s, static_cast<GalleryKind>(gallery));
        if (Quitting()) return;
        if (answer == kGalleryToTitle) {
            FadeScreenOut(s);
            return;
        }
        // Back to the menu, or straight into the kind whose tab was clicked (the answer minus
        // one).
        gallery = answer == kGalleryToExtras ? -1 : answer - 1;
    }
}

}  // namespace talex
