/*
 * Keeps the run-wide all-extras switch in one file-scope flag, and answers every extras query from
 * that switch before the record's flag.
 */
#include "story/ExtrasUnlock.h"

#include "record/SaveData.h"

namespace talex {

namespace {
bool g_allExtrasOpen = false;
}  // namespace

bool AllExtrasOpen() { return g_allExtrasOpen; }
void SetAllExtrasOpen(bool on) { g_allExtrasOpen = on; }

bool ExtraOpen(const tagSAVE_DATA& record, int flag) {
    if (g_allExtrasOpen) return true;
    return flag >= 0 && flag < kFlagCount && record.flags[flag] != 0;
}

}  // namespace talex
