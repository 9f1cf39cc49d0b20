// Finding a font file by family name: the desktop's font configuration in
// the window and headless builds; a fixed list of bundled files by path where
// there is none (the browser build).
#pragma once

#include <string>

namespace talex {

// One match for `family` (UTF-8; empty: the default face), preferring faces
// for Japanese when `japaneseLang`. Answers whether a file was found; `file`
// and `index` name the face, `japanese` says whether it has kana and kanji.
bool MatchFontFace(const std::string& family, bool japaneseLang, std::string& file, int& index,
                   bool& japanese);

}  // namespace talex
