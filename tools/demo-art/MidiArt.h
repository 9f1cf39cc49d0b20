#pragma once

#include <string>

// The MIDI chapter's music: a Standard MIDI File (format 1) of a melody on a
// piano, a pad of strings and a bass line, about twenty seconds long.
bool DemoMidi(const std::string& path);
