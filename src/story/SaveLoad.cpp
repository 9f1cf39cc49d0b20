#include "story/SaveLoad.h"

#include <cstdio>
#include <cstring>

#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/SafeWrite.h"
#include "platform/SystemError.h"
#include "script/Script.h"
#include "story/SaveData.h"

namespace talex {

namespace {
// The report number of a save that could not be written whole.
constexpr int kSaveWriteFailed = 1;
}  // namespace

bool SaveSlot(int slot) {
    // Nested scripts and the system screens (the title menu, a scene replay
    // until the next script load) are never saved.
    if (!g_script || !g_script->TopLevel() || g_script->systemScreenRunning) return true;
    tagSAVE_DATA& r = g_saveData;

    // A save restores the scene as it was when the current message began:
    // the picture layers come from the newest backlog entry.
    const tagBACKLOG_ENTRY& newest =
        r.backlog[(r.backlogWrite + kBacklogEntries - 1) % kBacklogEntries];
    for (int i = 0; i < 5; ++i) {
        std::memset(r.layerNames[i], 0, sizeof r.layerNames[i]);
        std::memcpy(r.layerNames[i], newest.layerNames[i], sizeof newest.layerNames[i]);
        r.layerNames[i][sizeof newest.layerNames[i] - 1] = 0;
    }
    std::memcpy(r.layerProps, newest.layerProps, sizeof r.layerProps);
    r.checksum = RecordChecksum(r);

    char name[32];
    std::snprintf(name, sizeof name, "Save%03d.dat", slot);
    std::string path = ResolveGamePath(name);
    // Written beside the old file and renamed over it only when complete, so
    // a failed write never costs the player the save that was there.
    if (path.empty() || !WriteFileAtomic(path, &r, sizeof r)) {
        ShowSystemError("SCRIPT", kSaveWriteFailed, Sj("セーブできませんでした"), name);
        return false;
    }
    return true;
}

bool CScript::SaveSlot(int slot) { return talex::SaveSlot(slot); }

}  // namespace talex
