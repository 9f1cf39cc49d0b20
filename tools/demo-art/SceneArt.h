// The pictures of the demo's scene chapter (SceneArt.cpp).
#pragma once

#include <string>

// Writes OUTDIR/cg/aoi1.psd, aoi2.psd, ren1.psd, mio1.psd (characters),
// mio2.psd (a character of ten frames: a smile), bg03.bmp, bg04.bmp
// (backgrounds) and rule01.bmp (the wipe's rule).
bool DrawSceneArt(const std::string& outDir);
