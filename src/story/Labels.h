// The story's glyphs for text drawn straight into pictures (LabelText.h).
#pragma once

namespace talex {

// Installs the drawer that places labels with DrawTextCp932, in the default
// face ("ＭＳ ゴシック" as the desktop resolves it) at the size asked for.
void InstallLabelDrawer();

}  // namespace talex
