// Pictures for saving, loading and the backlog: layered PSD
// files (one layer a frame, with transparency) drawn from pixel functions.
#include "SaveArt.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "DemoFiles.h"

namespace {

using demo::PixelFn;
using demo::Rgba;
const auto& Psd = demo::WriteLayeredPsd;

// A rounded plate w x h at (0, 0) with a light rim; 0 outside.
uint32_t Plate(int w, int h, int x, int y, int r, int g, int b, int a, bool lit) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
    if ((x < 3 || x > w - 4) && (y < 3 || y > h - 4) && d < 1) return 0;
    if (d < 2) return lit ? Rgba(255, 240, 160, 255) : Rgba(210, 210, 220, 255);
    return lit ? Rgba(std::min(r + 60, 255), std::min(g + 50, 255), std::min(b + 20, 255), a)
               : Rgba(r, g, b, a);
}

// Marks drawn in a 24 x 24 cell centred on (0, 0).
enum Mark { kLines, kUp, kDown, kLeft, kBack, kRight, kTop, kBottom, kNote, kPlay, kOne, kTwo, kThree };
bool MarkAt(Mark m, int x, int y) {
    int ax = std::abs(x), ay = std::abs(y);
    switch (m) {
        case kLines: return ax <= 8 && (ay == 6 || ay == 0 || ay == 5 || y == -6 || y == 1);
        case kUp: return (y >= -7 && y <= 0 && ax <= y + 7) || (y > 0 && y <= 7 && ax <= 2);
        case kDown: return (y <= 7 && y >= 0 && ax <= 7 - y) || (y < 0 && y >= -7 && ax <= 2);
        case kLeft: return (x >= -7 && x <= 0 && ay <= x + 7) || (x > 0 && x <= 7 && ay <= 2);
        // Back to the last choice: a bar and two triangles pointing left,
        // the next-choice icon's mark turned around.
        case kBack: return (x >= -14 && x <= -12 && ay <= 6) || (x >= -10 && x <= -4 && ay <= x + 10) ||
                           (x >= -2 && x <= 4 && ay <= x + 2);
        case kRight: return (x <= 7 && x >= 0 && ay <= 7 - x) || (x < 0 && x >= -7 && ay <= 2);
        case kTop: return MarkAt(kUp, x, y + 2) || (y == -8 && ax <= 7) || (y == -7 && ax <= 7);
        case kBottom: return MarkAt(kDown, x, y - 2) || (y == 8 && ax <= 7) || (y == 7 && ax <= 7);
        case kNote: return (x >= 2 && x <= 3 && y >= -7 && y <= 4) || ((x + 1) * (x + 1) + (y - 5) * (y - 5) <= 9) ||
                           (y >= -7 && y <= -6 && x >= 2 && x <= 7);
        case kPlay: return x >= -5 && x <= 6 && ay <= (6 - x) / 2 + 1;
        case kOne: return ax <= 1 && ay <= 7;
        case kTwo: return (ax <= 1 && ay <= 7 && false) || ((std::abs(x + 3) <= 1 || std::abs(x - 3) <= 1) && ay <= 7);
        case kThree: return (ax <= 1 || std::abs(x + 5) <= 1 || std::abs(x - 5) <= 1) && ay <= 7;
    }
    return false;
}

// A bar as wide as the window holding one 48 x 24 button at `left`.
uint32_t BarButton(int frame, int x, int y, int left, Mark m, int r, int g, int b) {
    x -= left;
    if (x < 0 || x >= 48 || y < 0 || y >= 24) return 0;
    if (MarkAt(m, x - 24, y - 12)) return Rgba(255, 255, 255, 255);
    return Plate(48, 24, x, y, r, g, b, 220, frame == 1);
}

// The save or load screen's background: a dark gradient, the thumbnail
// frame, the comment panel and the twenty positions.
uint32_t Background(bool save, int x, int y) {
    int t = y * 255 / 600;
    uint32_t base = save ? Rgba(20 + t / 8, 30 + t / 6, 70 + t / 4, 255) : Rgba(20 + t / 8, 60 + t / 5, 40 + t / 6, 255);
    auto in = [&](int l, int tp, int w, int h) { return x >= l && x < l + w && y >= tp && y < tp + h; };
    if (in(9, 46, 324, 244) && !in(11, 48, 320, 240)) return Rgba(220, 210, 170, 255);
    if (in(11, 48, 320, 240)) return Rgba(0, 0, 0, 255);
    if (in(11, 304, 322, 70)) return in(13, 306, 318, 66) ? Rgba(10, 10, 30, 255) : Rgba(160, 160, 190, 255);
    for (int i = 0; i < 20; ++i) {
        int px = i < 10 ? 349 : 576, py = 55 + 52 * (i % 10);
        if (in(px - 2, py - 4, 213, 32)) {
            if (!in(px - 1, py - 3, 211, 30)) return Rgba(140, 150, 190, 255);
            return Rgba(15, 20, 45, 255);
        }
    }
    // A band of save/load colour on the left edge.
    if (x < 4) return save ? Rgba(120, 160, 255, 255) : Rgba(120, 255, 160, 255);
    return base;
}

// The screen's buttons stand in one 340 x 44 picture at (0, 379): return at
// 15, the pages at 110, 180, 250. Frames: normal, pointed at, current page.
uint32_t ScreenButton(int frame, int x, int y, int left, int w, Mark m, bool save) {
    x -= left;
    if (x < 0 || x >= w || y < 6 || y >= 38) return 0;
    y -= 6;
    if (MarkAt(m, x - w / 2, y - 16)) return frame == 2 ? Rgba(255, 230, 120, 255) : Rgba(255, 255, 255, 255);
    uint32_t p = Plate(w, 32, x, y, save ? 40 : 30, save ? 50 : 80, save ? 120 : 60, 235, frame == 1);
    return frame == 2 && p ? Rgba(90, 70, 30, 255) : p;
}

}  // namespace

bool DrawSaveArt(const std::string& out) {
    const std::string cg = out + "/cg/";
    struct Icon { const char* name; int left; Mark mark; };
    // The icon bar: log, load, save and back to the last choice, left of
    // the next choice, skip and auto; each button has a place of its own.
    const Icon icons[] = {{"_iLog.psd", 368, kLines}, {"_iLoad.psd", 424, kUp},
                          {"_iSave.psd", 480, kDown}, {"_iPrevSel.psd", 536, kBack}};
    for (const Icon& i : icons)
        if (!Psd(cg + i.name, 760, 24, 2, [&](int f, int x, int y) {
                return BarButton(f, x, y, i.left, i.mark, 30, 30, 60);
            }))
            return false;
    // The backlog's buttons under its window.
    const Icon log[] = {{"_lVo.psd", 40, kNote},     {"_lCont.psd", 96, kPlay},
                        {"_lPrev.psd", 536, kUp},    {"_lNext.psd", 592, kDown},
                        {"_lTop.psd", 648, kTop},    {"_lBottom.psd", 704, kBottom}};
    for (const Icon& i : log)
        if (!Psd(cg + i.name, 760, 24, 2, [&](int f, int x, int y) {
                return BarButton(f, x, y, i.left, i.mark, 60, 30, 70);
            }))
            return false;
    bool ok = Psd(cg + "_WinLog.psd", 760, 160, 1,
                  [](int, int x, int y) { return Plate(760, 160, x, y, 40, 15, 50, 200, false); }) &&
              Psd(cg + "_WinLog_F.psd", 760, 160, 1, [](int, int x, int y) {
                  int d = std::min(std::min(x, 759 - x), std::min(y, 159 - y));
                  return d >= 3 && d < 5 ? Rgba(230, 180, 230, 255) : 0u;
              });
    for (bool save : {true, false}) {
        ok = ok && Psd(cg + (save ? "_MLSaveBack.psd" : "_MLLoadBack.psd"), 800, 600, 1,
                       [save](int, int x, int y) { return Background(save, x, y); });
        ok = ok && Psd(cg + (save ? "_MLSaveRet.psd" : "_MLLoadRet.psd"), 340, 44, 2,
                       [save](int f, int x, int y) { return ScreenButton(f, x, y, 15, 80, kLeft, save); });
    }
    const Mark pages[3] = {kOne, kTwo, kThree};
    for (int p = 0; p < 3; ++p)
        ok = ok && Psd(cg + "_MLPage" + std::to_string(p + 1) + ".psd", 340, 44, 3,
                       [&](int f, int x, int y) { return ScreenButton(f, x, y, 110 + 70 * p, 60, pages[p], true); });
    ok = ok && Psd(cg + "_MLSel.psd", 219, 40, 1, [](int, int x, int y) {
        int d = std::min(std::min(x, 218 - x), std::min(y, 39 - y));
        return d < 3 ? Rgba(255, 220, 120, 255) : 0u;
    });
    return ok;
}
