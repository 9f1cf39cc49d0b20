# Text glyphs: FreeType renders them, fontconfig finds the face by name.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TALEX_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
target_link_libraries(talex_core PUBLIC PkgConfig::TALEX_FONTS)
