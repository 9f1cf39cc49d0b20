// The player's files as fuzz inputs: a save (the game-state record), the
// system data and the read marks, each loaded as the engine loads it and
// then played on: messages register in the backlog, the window draws its
// pages, the backlog and the save and load screens open, and the game is
// saved again. Shared by fuzz_save and the tests of the inputs found.
//
// An input is a kind byte and the file's bytes. The kind byte's bits 0-1
// say which file (SaveKind), bits 2-3 what the player does once it is
// loaded (PlayerPlan), and bit 7 leaves a record's checksum as the base
// had it, so that the file reads as damaged. A record is 1.9 MB, too
// large to mutate whole: its bytes are given as a view of the parts that
// hold the values the engine uses (everything before the backlog ring, the
// window definitions after it, and the two newest ring entries), laid over
// a save the target makes from its own story, and the checksum is computed
// afresh so that the mutated fields are read rather than refused.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FuzzChecks.h"
#include "PlayerFuzzHost.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "record/List.h"
#include "record/SaveData.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/Backlog.h"
#include "story/Choices.h"
#include "story/Fonts.h"
#include "story/Labels.h"
#include "story/MessageWindow.h"
#include "story/SaveLoad.h"
#include "story/SaveScreen.h"
#include "story/TextLayout.h"

namespace talex::fuzz {

// What the first byte of an input (modulo 4) makes of the rest.
enum SaveKind {
    kSaveRecord,       // a slot loaded by the quick actions' way (LoadSlot)
    kSaveSystemData,   // Save000.dat through the system load and save
    kSaveReadMarks,    // SaveXXX.dat, the bytes as they are
    kSaveRecordScreen  // a slot loaded through the load screen
};

// The story every save belongs to: three windows, voiced and unvoiced
// messages, a page that goes on after `key`, novel mode and a choice.
inline const char* const kSaveStory =
    "auto_ret_off\n"
    "window 0 20 400 0 0 16 20 26 3 NULL 0 0\n"
    "window 2 30 355 0 0 12 6 7 1 NULL 0 0\n"
    "window 3 60 40 0 0 0 0 24 12 NULL 0 0\n"
    "@top\n"
    "vo st001\n"
    "msg2 ユキ\n"
    "「おはよう、●名●。$rかわぞ$川沿いを歩いてみない？」\n"
    "ret\n"
    "vo st002\n"
    "二つ目の言葉は長く続き、行の終わりを越えて次の行へ折り返していく。\n"
    "key\n"
    "同じページの続き\n"
    "ret\n"
    "novel_on\n"
    "vo st003\n"
    "風が吹くたびに、花びらが舞い落ちてくる。\n"
    "ret\n"
    "novel_off\n"
    "def_sel 川へ\n"
    "def_sel 山へ\n"
    "select\n"
    "msg2 ▲氏▲●名●\n"
    "「うん、行こう」\n"
    "ret\n"
    "goto top\n";

// The parts of the record an input's bytes are laid over, in order.
struct RecordPart {
    size_t offset, size;
};

// The game folder, the screen, the sprites and the fonts, made once; the
// record a run of the story saves, the base of every input.
class SaveGame {
public:
    static SaveGame& Get() {
        static SaveGame game;
        return game;
    }
    const ScratchFolder& Folder() const { return folder_; }
    const std::string& Base() const { return base_; }
    // The read marks of that run.
    const std::string& Marks() const { return marks_; }
    const std::vector<RecordPart>& Parts() const { return parts_; }

    // The view of a record's bytes an input gives (the seed of the target).
    std::string View(const std::string& record) const {
        std::string view;
        for (const RecordPart& p : parts_) view.append(record, p.offset, p.size);
        return view;
    }
    // The base with the view's bytes laid over it, and its checksum.
    std::string Overlay(const uint8_t* data, size_t size, bool keepChecksum) const {
        std::string record = base_;
        size_t at = 0;
        for (const RecordPart& p : parts_) {
            if (at >= size) break;
            size_t n = std::min(p.size, size - at);
            std::memcpy(&record[p.offset], data + at, n);
            at += n;
        }
        if (!keepChecksum) {
            tagSAVE_DATA* r = reinterpret_cast<tagSAVE_DATA*>(&record[0]);
            uint32_t sum = RecordChecksum(*r);
            std::memcpy(&record[0], &sum, sizeof sum);
        }
        return record;
    }

    // A fresh engine state in the game folder: the record, the message and
    // choice states, the screens' flags, every sprite released, the read
    // marks and lists emptied, the settings at their defaults and no file of
    // the player's left. The story is loaded, not yet run.
    void Fresh(PlayingHost& player) {
        folder_.Empty();
        mkdir((folder_ / "scr").c_str(), 0755);
        WriteBytes(folder_ / "scr/main.scr", story_.data(), story_.size());
        FreshRecord(g_saveData);
        std::snprintf(g_saveData.scriptName, sizeof g_saveData.scriptName, "main");
        g_reportScriptEnd = true;
        g_ignoreBranches = false;
        g_jumpLine = 0;
        g_inputHeld = g_inputPressed = 0;
        g_readList.Clear();
        g_defineList.Clear();
        g_unlockList.Clear();
        g_main = MainState();
        g_config = Config();
        // Novel mode dims the scene in one frame rather than in dozens: every
        // frame composes the whole screen, the most costly thing a run does.
        g_config.novelSpd = 63;
        g_debugMode = false;
        g_backlogOpen = g_backlogCloseRequest = false;
        g_saveScreenOpen = g_saveScreenCloseRequest = false;
        g_screenPick = ScreenPick();
        ResetMessageState();
        ResetChoiceState();
        for (int i = 0; i < kSpriteCount; ++i) ReleaseSlot(i);
        script_ = std::make_unique<CScript>();
        g_script = script_.get();
        script_->LoadScript("scr\\main.scr", &g_saveData, true);
        player.Start({}, 0);
    }

    // Runs the story on with the player's plan, up to a bound of statements.
    void Play(PlayingHost& player, std::vector<PlayingHost::Step> plan, int maxWaits) {
        player.Start(std::move(plan), maxWaits);
        for (int i = 0; i < 400 && !g_main.quit && g_script == script_.get(); ++i)
            if (!script_->Step()) break;
        g_main.quit = false;
    }

    CScript& Script() { return *script_; }

    // Puts the process back as the check found it (the tests' host and folder).
    class Scope {
    public:
        Scope(SaveGame& game, PlayingHost& player)
            : host_(&host()), clock_(&clock()), screen_(g_screen) {
            if (!getcwd(here_, sizeof here_)) here_[0] = 0;
            SetHost(&player);
            SetClock(&player);
            g_screen = game.screen_.get();
            ok_ = chdir(game.folder_.Path().c_str()) == 0;
        }
        ~Scope() {
            g_script = nullptr;
            g_screen = screen_;
            SetHost(host_);
            SetClock(clock_);
            if (here_[0] && chdir(here_) != 0) std::abort();
        }
        bool Ok() const { return ok_; }

    private:
        Host* host_;
        Clock* clock_;
        CDIB* screen_;
        char here_[4096];
        bool ok_ = false;
    };

private:
    SaveGame() : folder_("save") {
        std::string cp932;
        for (char c : Sj(kSaveStory)) {
            if (c == '\n') cp932 += '\r';
            cp932 += c;
        }
        story_ = "N" + cp932;
        // The engine's start-up picks the pixel kernels for this processor.
        CpuInfo cpu;
        DetectCpu(cpu);
        screen_ = std::make_unique<CDIB>();
        if (!screen_->Create()) std::abort();
        if (!g_sprites[0]) CreateSprites();
        if (!g_nameFont) MakeFonts();
        InstallTextSpriteRenderer();
        InstallLabelDrawer();

        // The base: the story played to its third message and saved there.
        PlayingHost player;
        {
            Scope scope(*this, player);
            Fresh(player);
            Play(player, {}, 3);
            SaveSlot(1);
            ReadBytes(folder_ / "Save001.dat", base_);
            marks_ = g_readList.Serialize();
        }
        if (base_.size() != sizeof(tagSAVE_DATA)) std::abort();
        const tagSAVE_DATA* r = reinterpret_cast<const tagSAVE_DATA*>(base_.data());
        parts_.push_back({offsetof(tagSAVE_DATA, version),
                          offsetof(tagSAVE_DATA, backlog) - offsetof(tagSAVE_DATA, version)});
        parts_.push_back({offsetof(tagSAVE_DATA, window0Name),
                          sizeof(tagSAVE_DATA) - offsetof(tagSAVE_DATA, window0Name)});
        for (int back = 2; back >= 1; --back) {
            int at = ((r->backlogWrite - back) % kBacklogEntries + kBacklogEntries) % kBacklogEntries;
            parts_.push_back({offsetof(tagSAVE_DATA, backlog) + size_t(at) * sizeof(tagBACKLOG_ENTRY),
                              sizeof(tagBACKLOG_ENTRY)});
        }
    }

    ScratchFolder folder_;
    std::string story_;
    std::unique_ptr<CDIB> screen_;
    std::unique_ptr<CScript> script_;
    std::string base_, marks_;
    std::vector<RecordPart> parts_;
};

// The backlog ring's fields, which index the ring, in their ranges.
inline std::string CheckRing(const tagSAVE_DATA& r, const char* when) {
    if (r.backlogWrite < 0 || r.backlogWrite >= kBacklogEntries)
        return std::string("the backlog write index is ") + std::to_string(r.backlogWrite) + " " +
               when;
    if (r.backlogCount < 0 || r.backlogCount > kBacklogEntries)
        return std::string("the backlog count is ") + std::to_string(r.backlogCount) + " " + when;
    return {};
}

// A save the engine wrote reads back whole.
inline std::string CheckWritten(int slot) {
    auto back = std::make_unique<tagSAVE_DATA>();
    int state = ReadSaveFile(slot, *back);
    if (state != 0 && state != 1)
        return "Save" + std::to_string(slot) + ".dat as written reads as state " +
               std::to_string(state);
    return {};
}

// What the player does after a load, chosen by bits 2-3 of the kind byte:
// one short scene each, since every frame composes the whole screen.
inline std::vector<PlayingHost::Step> PlayerPlan(uint8_t kindByte) {
    using P = PlayingHost;
    switch ((kindByte >> 2) & 3) {
        case 0: return {{P::kClick}, {P::kClick}, {P::kClick}};  // reads on
        // The backlog paged back, a voice played again, the story resumed there.
        case 1: return {{P::kPageUp}, {P::kPageUp}, {P::kUp}, {P::kHome}, {P::kEnd}, {P::kClick}};
        // The backlog opened and closed (a resume from the newest entry).
        case 2: return {{P::kPageUp}, {P::kDown}, {P::kClick}, {P::kPageUp}, {P::kCancel}};
        // A save and a load through the screen.
        default: return {{P::kSave, 2}, {P::kClick}, {P::kLoad, 1}, {P::kClick}};
    }
}

// Enough waits for a plan and a click after it.
inline int WaitsFor(const std::vector<PlayingHost::Step>& plan) { return int(plan.size()) + 2; }

inline std::string CheckSaveRecord(SaveGame& game, PlayingHost& player, const uint8_t* data,
                                   size_t size, bool throughScreen) {
    const bool damaged = size > 0 && (data[0] & 0x80);
    std::string record = game.Overlay(data + 1, size - 1, damaged);
    if (!WriteBytes(game.Folder() / "Save001.dat", record.data(), record.size()))
        return "cannot write the save";
    std::string fault;
    std::vector<PlayingHost::Step> plan = PlayerPlan(data[0]);
    if (throughScreen) {
        // The player's way: the load screen shows the slot's comment, then loads.
        plan.insert(plan.begin(), {PlayingHost::kLoad, 1});
        game.Play(player, plan, WaitsFor(plan));
    } else {
        if (!LoadSlot(1, false)) return {};
        fault = CheckRing(g_saveData, "after a load");
        if (!fault.empty()) return fault;
        game.Play(player, plan, WaitsFor(plan));
    }
    fault = CheckRing(g_saveData, "after playing on");
    if (!fault.empty()) return fault;
    SaveSlot(3);
    for (int slot : {2, 3}) {
        fault = CheckWritten(slot);
        if (!fault.empty()) return fault;
    }
    return {};
}

inline std::string CheckSaveSystemData(SaveGame& game, PlayingHost& player, const uint8_t* data,
                                       size_t size) {
    const bool damaged = size > 0 && (data[0] & 0x80);
    std::string record = game.Overlay(data + 1, size - 1, damaged);
    if (!WriteBytes(game.Folder() / "Save000.dat", record.data(), record.size()))
        return "cannot write the system data";
    SystemLoad();
    std::string fault = CheckRing(g_saveData, "after the system load");
    if (!fault.empty()) return fault;
    game.Script().LoadScript("scr\\main.scr", &g_saveData, true);
    std::vector<PlayingHost::Step> plan = PlayerPlan(data[0]);
    game.Play(player, plan, WaitsFor(plan));
    fault = CheckRing(g_saveData, "after playing on");
    if (!fault.empty()) return fault;
    SystemSave();
    for (int slot : {0, 2}) {
        fault = CheckWritten(slot);
        if (!fault.empty()) return fault;
    }
    return {};
}

// The read marks: what was read writes out and reads back as the same, also
// after the story has registered and marked its lines.
inline std::string CheckReadMarks(SaveGame& game, PlayingHost& player, const uint8_t* data,
                                  size_t size) {
    const char* const file = "SaveXXX.dat";
    if (!WriteBytes(game.Folder() / file, data + 1, size - 1)) return "cannot write the read marks";
    g_readList.Load(file);
    std::string first = g_readList.Serialize();
    CReadList again;
    again.Parse(first);
    if (again.Serialize() != first) return "the read marks change when written and read back";

    // A few messages: each looks up and marks its line.
    game.Script().LoadScript("scr\\main.scr", &g_saveData, true);
    game.Play(player, {}, 4);
    if (g_readList.ReadCount() < 0) return "a negative count of lines read";
    std::string played = g_readList.Serialize();
    if (!g_readList.Save(file)) return "cannot save the read marks";
    CReadList saved;
    saved.Load(file);
    if (saved.Serialize() != played) return "the read marks saved after playing read back otherwise";
    return {};
}

// The starting inputs: the base save in each kind, and the read marks of
// the run that made it.
inline std::vector<std::pair<std::string, std::string>> SaveSeeds() {
    SaveGame& game = SaveGame::Get();
    const std::string view = game.View(game.Base());
    std::vector<std::pair<std::string, std::string>> seeds;
    const char* const plans[4] = {"read-on", "backlog", "backlog-close", "screens"};
    for (int plan = 0; plan < 4; ++plan)
        seeds.push_back({std::string("record-") + plans[plan],
                         std::string(1, char(kSaveRecord | plan << 2)) + view});
    seeds.push_back({"record-load-screen", std::string(1, char(kSaveRecordScreen)) + view});
    seeds.push_back({"system-data", std::string(1, char(kSaveSystemData | 1 << 2)) + view});
    seeds.push_back({"read-marks", std::string(1, char(kSaveReadMarks)) + game.Marks()});
    return seeds;
}

inline std::string CheckSave(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    static PlayingHost player;
    SaveGame& game = SaveGame::Get();
    SaveGame::Scope scope(game, player);
    if (!scope.Ok()) return "cannot enter the game folder";
    game.Fresh(player);
    switch (data[0] & 3) {
        case kSaveRecord: return CheckSaveRecord(game, player, data, size, false);
        case kSaveRecordScreen: return CheckSaveRecord(game, player, data, size, true);
        case kSaveSystemData: return CheckSaveSystemData(game, player, data, size);
        default: return CheckReadMarks(game, player, data, size);
    }
}

}  // namespace talex::fuzz
