// How the window shows a presented frame: shifted for a shake or scroll,
// stretched for a zoom, else as it is. The window calls this on every paint.
#pragma once

#include <cstdint>

#include "platform/Host.h"

namespace talex {

// Writes the 800x600 picture the window shows into `out` (800 x 600
// pixels, pitch 800). A vertical displacement wins over a horizontal one,
// either wins over the zoom; a zoom of 16 or less shows the frame unscaled.
// Uncovered bands are black. A frame without pixels or of another size
// gives a black picture.
void PaintFrame(const PresentFrame& frame, uint32_t* out);

}  // namespace talex
