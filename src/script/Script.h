// The script engine. This header grows with the interpreter; the members
// below are what the main window and the headless host rely on.
#pragma once

#include <string>

#include "story/SaveData.h"

namespace talex {

class CScript {
public:
    CScript();
    ~CScript();

    // Loads "scr\name.scr" (loose file, else the script archive).
    bool LoadScript(const std::string& path, tagSAVE_DATA* record, bool topLevel);
    // Runs one statement; false when the top-level script has ended.
    bool Step();
    // Play modes (auto-play and skip), also resetting their menu captions.
    void SetAutoMode(bool on);
    void SetSkipMode(bool on);
};

extern CScript* g_script;

}  // namespace talex
