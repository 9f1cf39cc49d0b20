#pragma once

#include <string>

// A voiced line: a short run of sung syllables, mono 22050 Hz PCM WAVE.
bool DemoVoice(const std::string& path);
