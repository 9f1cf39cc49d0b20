// Save and load: the record written whole as "Save%03d.dat" with its
// checksum, read back with its checks, and the game rebuilt from it.
#include "story/SaveLoad.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/PlayerFiles.h"
#include "platform/RegularFile.h"
#include "platform/SafeWrite.h"
#include "platform/SystemError.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "story/Backlog.h"
#include "story/Fonts.h"
#include "record/List.h"
#include "story/MessageWindow.h"
#include "record/SaveData.h"

namespace talex {

void (*g_playRecallScene)(CScript& s) = nullptr;

namespace {
// Report numbers of the save files.
constexpr int kSaveWriteFailed = 1;
constexpr int kNoSaveData = 2;
constexpr int kSaveDamaged = 3;
constexpr int kSaveVersion599 = 4;

constexpr int kFirstPersistent = 1024;
constexpr int kLastPersistent = 2020;
constexpr int kFirstSystem = 2021;

bool ReadWhole(const std::string& path, tagSAVE_DATA& out, bool& sizeOk) {
    // One byte more than a record tells a longer file from a whole one.
    std::string bytes;
    if (ReadRegularFile(path, bytes, sizeof out + 1) != FileRead::kOk) return false;
    sizeOk = bytes.size() == sizeof out;
    std::memcpy(&out, bytes.data(), std::min(bytes.size(), sizeof out));
    return true;
}

bool FileTime(const std::string& path, std::tm& out) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    time_t t = st.st_mtime;
    return localtime_r(&t, &out) != nullptr;
}

// Reads "Save000.dat" into `out` (a fresh record when it is missing). A
// damaged file is reported and moved aside, and `out` is fresh.
void ReadSystemData(tagSAVE_DATA& out) {
    FreshRecord(out);
    const std::string name = SaveFileName(kSystemSlot);
    int state = ReadSaveFile(kSystemSlot, out);
    if (state == 1) {
        FreshRecord(out);
        return;
    }
    // The system data of an older version is still the player's progress,
    // but the record it becomes is written back as every save: in this
    // version, or no save written after it could be loaded again.
    if (state == 3) out.version = kSaveVersion;
    if (state == 2) {
        ShowSystemError("SCRIPT", kSaveDamaged, Sj("セーブデータが壊れています"), name);
        std::string path = PlayerFileReadPath(name);
        std::string aside = PlayerFileWritePath(name + ".bad");
        if (!aside.empty()) std::rename(path.c_str(), aside.c_str());
        FreshRecord(out);
    }
}

}  // namespace

std::string SaveFileName(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "Save%03d.dat", slot);
    return name;
}

std::string ThumbnailName(int slot, bool big) {
    char name[32];
    std::snprintf(name, sizeof name, "Save%03d%c.bmp", slot, big ? 'b' : 's');
    return name;
}

bool SaveSlot(int slot) {
    // Nested scripts and the system screens (the title menu, a scene replay
    // until the next script load) are never saved.
    if (!g_script || !g_script->TopLevel() || g_script->systemScreenRunning) return true;
    tagSAVE_DATA& r = g_saveData;

    // A save restores the scene as it was when the current message began:
    // the picture layers come from the newest backlog entry.
    const tagBACKLOG_ENTRY& newest = r.backlog[BacklogSlot(int64_t{r.backlogWrite} - 1)];
    for (int i = 0; i < 5; ++i) {
        std::memset(r.layerNames[i], 0, sizeof r.layerNames[i]);
        std::memcpy(r.layerNames[i], newest.layerNames[i], sizeof newest.layerNames[i]);
        r.layerNames[i][sizeof newest.layerNames[i] - 1] = 0;
    }
    std::memcpy(r.layerProps, newest.layerProps, sizeof r.layerProps);
    r.checksum = RecordChecksum(r);

    const std::string name = SaveFileName(slot);
    std::string path = PlayerFileWritePath(name);
    // Written beside the old file and renamed over it only when complete, so
    // a failed write never costs the player the save that was there.
    if (path.empty() || !WriteFileAtomic(path, &r, sizeof r)) {
        ShowSystemError("SCRIPT", kSaveWriteFailed, Sj("セーブできませんでした"), name);
        return false;
    }
    return true;
}

bool CScript::SaveSlot(int slot) { return talex::SaveSlot(slot); }

int ReadSaveFile(int slot, tagSAVE_DATA& out) {
    bool sizeOk = false;
    if (!PlayerFileExists(SaveFileName(slot))) return 1;
    if (!ReadWhole(PlayerFileReadPath(SaveFileName(slot)), out, sizeOk)) return 1;
    if (!sizeOk || RecordChecksum(out) != out.checksum) return 2;
    // A correct checksum proves nothing about the values: a shared save may
    // be crafted. What indexes, sizes or positions something is brought into
    // range here, once, for everything behind.
    BringRecordIntoRange(out);
    if (out.version < kSaveVersion) return 3;
    return 0;
}

bool LoadSlot(int slot, bool mayRecall) {
    CScript* s = g_script;
    if (!s) return false;
    // 1.
    for (int i = 130; i < kSpriteCount; ++i) ReleaseSlot(i);
    const std::string name = SaveFileName(slot);
    // 2. Read into a buffer of its own: a failure leaves the game as it was.
    auto file = std::make_unique<tagSAVE_DATA>();
    switch (ReadSaveFile(slot, *file)) {
        case 1:
            ShowSystemError("SCRIPT", kNoSaveData, Sj("セーブデータがありません"), name);
            return false;
        case 2:
            ShowSystemError("SCRIPT", kSaveDamaged, Sj("セーブデータが壊れています"), name);
            return false;
        case 3:
            ShowSystemError("SCRIPT", kSaveVersion599, Sj("セーブデータのバージョンが違います"), name);
            return false;
        default: break;
    }
    const std::string script = "scr\\" +
        std::string(file->scriptName, strnlen(file->scriptName, sizeof file->scriptName)) + ".scr";
    // A save that names a script this game lacks is refused before anything
    // changes (the loader reports the missing file).
    if (!s->ResourceExists(script, false)) return false;

    // 3.
    uint8_t kept[kFlagCount - kFirstPersistent];
    tagSAVE_DATA& r = g_saveData;
    std::memcpy(kept, r.flags + kFirstPersistent, sizeof kept);
    r = *file;

    // 4. The script, at the message the save was made in.
    if (!s->LoadScript(script, &r, true)) return false;
    s->SetPosition(g_readList.OffsetOf(s->ScriptPath(), r.lineId));
    int line = 1;
    for (int i = 0; i < s->Position(); ++i)
        if (s->ByteAt(i) == '\n') ++line;
    s->SetLineNumber(line);

    // 5. The window.
    ShowMessageWindowImage(*s);
    ReleaseSlot(kSlotMessage);
    s->HideNameWindow();
    SetMessageFontSize(r.flags[kFlagSizeCode]);
    g_message.page.clear();
    g_message.pageAllocated = true;
    g_message.windowShown = true;
    g_message.hiddenByPlayer = false;

    // 6. The recall scene, when the game asks for one.
    if (g_config.recall && mayRecall && g_playRecallScene) {
        RefreshQuickCaptions(true);
        s->textWait = false;
        for (int i = 190; i < 250; ++i) ReleaseSlot(i);
        for (int i = 51; i <= 55; ++i) ReleaseSlot(i);
        g_playRecallScene(*s);
    }

    // 7. The scene.
    RefreshQuickCaptions(true);
    s->RestoreScene();

    // 8. Persistent flags a play-through cannot lose; the system flags are
    // the save's.
    for (int f = kFirstPersistent; f <= kLastPersistent; ++f)
        r.flags[f] = static_cast<uint8_t>(r.flags[f] | kept[f - kFirstPersistent]);

    // 9. The sounds. A MIDI is no part of the record: only its end, another
    // `midi`, the title and the close stop it.
    ReleaseSoundBuffers();
    s->RestartRecordedSounds();

    // 10. The message being shown again registers itself again.
    BacklogStepBackMessage(r);
    const tagBACKLOG_ENTRY& at = r.backlog[BacklogSlot(r.backlogWrite)];
    bool pageStart = r.backlogCount == 0 || at.pageStart != 0;
    g_message.newPage = g_message.pageStart = pageStart;
    if (!pageStart) {
        const tagBACKLOG_ENTRY& before = r.backlog[BacklogSlot(int64_t{r.backlogWrite} - 1)];
        g_message.page.assign(before.text, strnlen(before.text, sizeof before.text));
    }

    // 11. A fresh text layer with the page so far.
    ReleaseSlot(kSlotTextLayer);
    g_message.indentColumn = -1;
    if (!g_message.page.empty()) s->RedrawPage();
    s->UpdateAffectionDisplay(0);
    if (g_screen) g_screen->Invalidate();
    return true;
}

void SystemSave() {
    auto file = std::make_unique<tagSAVE_DATA>();
    ReadSystemData(*file);
    uint8_t kept[kFlagCount - kFirstPersistent];
    std::memcpy(kept, file->flags + kFirstPersistent, sizeof kept);
    *file = g_saveData;
    for (int f = kFirstPersistent; f < kFlagCount; ++f) {
        uint8_t old = kept[f - kFirstPersistent];
        file->flags[f] = f <= kLastPersistent ? static_cast<uint8_t>(old | file->flags[f]) : old;
    }
    file->checksum = RecordChecksum(*file);
    std::string path = PlayerFileWritePath(SaveFileName(kSystemSlot));
    // Write errors of the system data are not reported.
    if (!path.empty()) WriteFileAtomic(path, file.get(), sizeof *file);
}

void SystemLoad() {
    if (!PlayerFileExists(SaveFileName(kSystemSlot))) return;
    tagSAVE_DATA& r = g_saveData;
    uint8_t kept[kFlagCount - kFirstSystem];
    std::memcpy(kept, r.flags + kFirstSystem, sizeof kept);
    ReadSystemData(r);
    std::memcpy(r.flags + kFirstSystem, kept, sizeof kept);
}

std::string SaveFileTime(int slot) {
    std::tm tm{};
    if (!FileTime(PlayerFileReadPath(SaveFileName(slot)), tm)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}

void RefreshQuickCaptions(bool waiting) {
    Host& h = host();
    if (!waiting) {
        for (const char* n : {"MnQLoad", "MnQSave", "MnNext", "MnPrev", "CmQLoad", "CmQSave",
                              "CmNext", "CmPrev"})
            h.SetMenuEnabled(n, false);
        return;
    }
    struct { const char* items[2]; const char* caption; int slot; } rows[] = {
        {{"MnPrev", "CmPrev"}, "最後に選択した選択肢へ(&P)", kLastChoiceSlot},
        {{"MnQLoad", "CmQLoad"}, "クイックロード(&1)", kQuickSlot},
    };
    for (auto& row : rows) {
        std::string when = SaveFileTime(row.slot);
        std::string caption = Sj(row.caption);
        if (!when.empty()) caption += " " + when;
        for (const char* item : row.items) {
            h.SetMenuCaption(item, caption);
            h.SetMenuEnabled(item, !when.empty());
        }
    }
    for (const char* n : {"MnNext", "CmNext", "MnQSave", "CmQSave"}) h.SetMenuEnabled(n, true);
}

}  // namespace talex
