# The sound subsystem's outside libraries: SDL2 (audio only) for the sound
# device, libvorbisfile for Ogg Vorbis, FFmpeg's libraries for movies and
# FluidSynth for MIDI.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TALEX_SOUND_DEPS REQUIRED IMPORTED_TARGET sdl2 vorbisfile
  libavformat libavcodec libswscale libswresample libavutil fluidsynth)
target_link_libraries(talex_core PUBLIC PkgConfig::TALEX_SOUND_DEPS)
