#pragma once

#include <string>

// A music track (1 or 2) as PCM WAVE (the build makes Ogg Vorbis of it).
bool DemoMusic(const std::string& path, int track);
// The effect loop.
bool DemoRainLoop(const std::string& path);
