// The `movie` command: the player's side of a movie (the screen made black,
// the music stopped, a click ends it), apart from the decoders, which a
// build may leave out.
#include <cstring>

#include "graphics/DIB.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "sound/Movie.h"
#include "sound/SoundError.h"

namespace talex {

namespace {

// Reporting sites of the `movie` command: opening the file, playing it.
constexpr int kSiteOpen = 8684;
constexpr int kSitePlay = 8705;

bool InsideWindow(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

}  // namespace

bool CScript::CmdMovie(const CommandRow&) {
    SkipWord();
    std::string name = TakeToken();
    if (g_config.moviePlay == 0) return true;
    EndFastForward();
    SetSkipMode(false);
    if (g_screen && g_screen->IsValid())
        std::memset(UncountedPixels(*g_screen->BackBuffer(), 0), 0, size_t(kScreenWidth) * kScreenHeight * 4);
    record_->bgmName[0] = 0;
    for (int channel : {0, 4, 2, 3})
        if (g_dsb[channel]) g_dsb[channel]->Release();
    std::string path = name;
    if (path.find('.') == std::string::npos) path += ".mpg";
    // A movie is a loose file only; without it the command ends silently.
    if (!GameFileExists(path)) return true;

    CDSMovie movie;
    if (!movie.Open(path)) {
        ReportMciError(kSiteOpen, movie.Error());
        return true;
    }
    g_main.mediaFinished = false;
    g_main.paintSuppressed = true;
    const uint64_t start = clock().Ticks();
    movie.Start();
    // Each pass: the idle step, the picture due now, one display frame
    // (the present keeps the pace), then the reasons to stop.
    while (Pump()) {
        CDSMovie::State state = movie.Advance(clock().Ticks() - start);
        if (state == CDSMovie::State::kFailed) {
            ReportMciError(kSitePlay, movie.Error());
            break;
        }
        if (state == CDSMovie::State::kEnded) g_main.mediaFinished = true;
        if (g_screen && g_screen->IsValid()) {
            // A new picture changes the whole screen behind the compositor's
            // back, so the frame is presented whole.
            if (movie.HasNewPicture() && movie.Draw(UncountedPixels(*g_screen->BackBuffer(), 0)))
                g_screen->Invalidate();
            g_screen->Present();
        } else {
            clock().Sleep(16);
        }
        host().OnPlayerWait(PlayerWait::Movie);
        if ((g_inputPressed & kInputDecide) || g_main.mediaFinished || g_main.titleReturn ||
            ((g_inputHeld & kInputDecide) && InsideWindow(mouseX, mouseY)))
            break;
    }
    g_main.paintSuppressed = false;
    g_inputPressed = 0;
    movie.Close();
    return true;
}

}  // namespace talex
