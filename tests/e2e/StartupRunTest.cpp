// Whole runs of the talex program, headless, as an author or CI runs it.
#include <gtest/gtest.h>

#include <cstring>

#include "record/SaveData.h"
#include "support/DemoGame.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

const std::string kEmptyArchive(16, '\0');

// A game folder with empty archives and the given title script (CP932 bytes).
void WriteGame(const TempDir& dir, const std::string& openScr) {
    dir.Write("scr.dat", kEmptyArchive);
    dir.Write("cg.dat", kEmptyArchive);
    dir.Write("wav.dat", kEmptyArchive);
    dir.Write("scr/open.scr", openScr);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(HeadlessRun, DemoGameRunsAndDumpsTheRecord) {
    TempDir out;
    // The title's first item, new game.
    out.Write("input", "click 640 374\n");
    TempDir game;
    CopyDemoGame(game);
    RunResult r = RunTalex({"--game", game.path(), "--input", out / "input", "--dump-record", out / "rec.bin", "--screenshot",
                            out / "shot é.bmp"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    for (const auto& l : r.lines) EXPECT_NE(l.rfind("[box]", 0), 0u) << l;
    std::string rec = ReadAll(out / "rec.bin");
    ASSERT_EQ(rec.size(), 1930924u);
    talex::tagSAVE_DATA* data = reinterpret_cast<talex::tagSAVE_DATA*>(rec.data());
    EXPECT_EQ(data->version, 600);
    // New game leads through the scenes into the story, whose first message
    // waits for the player: there the run ends.
    EXPECT_STREQ(data->scriptName, "story");
    EXPECT_EQ(data->checksum, talex::RecordChecksum(*data));
    std::string shot = ReadAll(out / "shot é.bmp");
    ASSERT_EQ(shot.size(), 54u + 800 * 600 * 3);
    EXPECT_EQ(shot.substr(0, 2), "BM");
}

TEST(HeadlessRun, MissingTitleScript) {
    TempDir dir;
    WriteGame(dir, "N");
    std::remove((dir / "scr/open.scr").c_str());
    RunResult r = RunTalex({"--game", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("[box] TALEX ver 2.70 | シナリオが初期化できません")) << r.All();

    // In debug mode the start-up goes on without a word from the start-up sequence.
    RunResult d = RunTalex({"--game", dir.path(), "OpenDebugMode"});
    EXPECT_EQ(d.exitCode, 0);
    for (const auto& l : d.lines) EXPECT_NE(l.rfind("[box]", 0), 0u) << l;
}

TEST(HeadlessRun, MissingGameFolderAndBadArguments) {
    RunResult r = RunTalex({"--game", "/nonexistent/talex-game"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.Has("[box] TALEX ver 2.70 | フォルダが変更できません")) << r.All();
    EXPECT_EQ(RunTalex({"--steps"}).exitCode, 2);
    EXPECT_EQ(RunTalex({"--input", "/nonexistent/input"}).exitCode, 2);
}

TEST(HeadlessRun, CloseWithConfirmationWritesTheSettings) {
    TempDir dir;
    // The title waits (30 s) long enough for the player to close the window.
    WriteGame(dir, "N; title\r\nwait 30\r\n");
    dir.Write("input", "close\nanswer yes\n");
    RunResult r = RunTalex({"--game", dir.path(), "--input", dir / "input"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.Has("[box] 確認 | 本当に終了してもよろしいですか？")) << r.All();
    std::string ini = dir.Read("talex.ini");
    EXPECT_EQ(ini.rfind("[Display]\r\nWindow=1\r\nRefresh=60\r\n", 0), 0u) << ini;
    EXPECT_NE(ini.find("Jump Option=\r\n"), std::string::npos);

    // A changed value survives the next run and its close.
    std::string changed = ini;
    size_t at = changed.find("Bgm=100");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 7, "Bgm=42");
    changed += "garbage without a key\r\n[Broken\r\n";
    dir.Write("talex.ini", changed);
    r = RunTalex({"--game", dir.path(), "--input", dir / "input"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(dir.Read("talex.ini").find("Bgm=42\r\n"), std::string::npos);

    // Answered No, the close is refused and nothing is written.
    std::remove((dir / "talex.ini").c_str());
    dir.Write("input", "close\nanswer no\n");
    r = RunTalex({"--game", dir.path(), "--input", dir / "input"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(dir.Exists("talex.ini"));
}

TEST(HeadlessRun, BadScriptsAreReportedNotFatal) {
    const std::string err = "[script-error] open (1) | スクリプトエラー | ";
    const struct {
        const char* name;
        std::string script;
        int exitCode;
        std::string expected;  // the start of a line that must be on stderr
    } cases[] = {
        {"one byte", "N", 0, err + "最後まで実行しました  | "},
        {"empty", "", 1, "[script-error] SCRIPT (485) | スクリプトエラー | サイズがおかしい  | scr\\open.scr"},
        {"long command", "N" + std::string(70, 'a') + "\r\n", 0, err + "未定義のコマンド aaaa"},
        {"long argument", "Nchange " + std::string(70, 'a') + "\r\n", 0, err + "トークンが長すぎる"},
        {"long line", "N;" + std::string(1100, 'b') + "\r\n", 0, err + "１行が１０２４文字を超えている"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteGame(dir, c.script);
        RunResult r = RunTalex({"--game", dir.path(), "--steps", "50"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.HasPrefix(c.expected)) << r.All();
    }
}

TEST(HeadlessRun, IgnoreBranchesRunsEveryBlockAndTheNextScript) {
    TempDir out;
    // The choices on the way are taken by the debug menu's automatic choice;
    // the click starts a new game from the title.
    out.Write("input", "menu MnDebugRoot\nmenu MnDebugSelect\nclick 640 374\n");
    TempDir game;
    CopyDemoGame(game);
    RunResult r = RunTalex({"--game", game.path(), "--input", out / "input", "--dump-record", out / "rec.bin",
                            "OpenDebugMode"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    std::string rec = ReadAll(out / "rec.bin");
    ASSERT_EQ(rec.size(), 1930924u);
    auto* data = reinterpret_cast<talex::tagSAVE_DATA*>(rec.data());
    // The first chapter's never-taken block ran, and the run went on through the
    // archive's other scripts to the first that waits for the player.
    EXPECT_EQ(data->vars['E' - 'A'], 1);
    EXPECT_STREQ(data->scriptName, "saves");
    // Outside debug mode the same input changes nothing.
    r = RunTalex({"--game", game.path(), "--input", out / "input", "--dump-record", out / "rec.bin"});
    rec = ReadAll(out / "rec.bin");
    data = reinterpret_cast<talex::tagSAVE_DATA*>(rec.data());
    EXPECT_EQ(data->vars['E' - 'A'], 0);
    EXPECT_STREQ(data->scriptName, "story");
}
