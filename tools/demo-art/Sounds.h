#pragma once

#include <string>

// The music as PCM WAVE (the build makes Ogg Vorbis of it).
bool DemoMusic(const std::string& path);
// The effect loop.
bool DemoRainLoop(const std::string& path);
