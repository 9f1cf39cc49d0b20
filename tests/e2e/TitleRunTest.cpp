// The title menu seen from outside: the automatic player's way through it,
// and a click that picks the item under the pointer.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/DIBitmap.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;
using talex::tagSAVE_DATA;

namespace {

struct TitleGame {
    TempDir dir;
    std::string record;
    TitleGame() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    }
    void Script(const std::string& name, const std::string& utf8) {
        dir.Write("scr/" + name + ".scr", ScriptFileText(utf8));
    }
    // Title items as opaque bands: item i covers rows 0 to 44 (i + 1) of its
    // picture, and the lower items are found first, so each row of the menu
    // belongs to one item.
    void Items() {
        const char* names[] = {"_MnStart", "_MnLoad", "_MnOmake", "_MnOption", "_MnEnd"};
        for (int i = 0; i < 5; ++i) {
            talex::CDIBitmap bmp;
            ASSERT_TRUE(bmp.Create(220, 44 * (i + 1), 1, true));
            std::filesystem::create_directories(dir / "cg");
            ASSERT_TRUE(bmp.SaveBmp(dir / ("cg/" + std::string(names[i]) + ".bmp"), 0, 0, false));
        }
    }
    RunResult Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--game", dir.path(), "--dump-record", dir / "rec.bin"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = RunTalex(args);
        record = dir.Read("rec.bin");
        return r;
    }
    const tagSAVE_DATA* Record() const {
        return record.size() == sizeof(tagSAVE_DATA)
                   ? reinterpret_cast<const tagSAVE_DATA*>(record.data()) : nullptr;
    }
};

const char kCloseQuestion[] = "[box] 確認 | 本当に終了してもよろしいですか？";

}  // namespace

TEST(TitleRun, AutoStartsAGameAndQuitsAtTheNextTitle) {
    TitleGame g;
    // The game counts its plays in a persistent flag of the system data and
    // goes back to the title; the title applies the system data again.
    g.Script("open", "menu\nF1500+=1\nflag_update\ntitle\n");
    RunResult r = g.Run({"--auto", "--max-time", "60"});
    EXPECT_FALSE(r.HasPrefix("[script-error]")) << r.All();
    EXPECT_TRUE(r.Has(kCloseQuestion)) << r.All();
    ASSERT_NE(g.Record(), nullptr);
    // The second title read the count back and started no second game.
    EXPECT_EQ(g.Record()->flags[1500], 1);
}

TEST(TitleRun, AClickPicksTheItemUnderItEvenWhenThePointerMovesOnAtOnce) {
    TitleGame g;
    g.Items();
    g.Script("open", "menu\nA=5\n");
    // The quit row is clicked; the pointer then moves onto the new game row
    // before the menu looks at the click.
    g.dir.Write("input.txt", "wait 10000\nclick 640 540\nmove 640 370\nanswer yes\n");
    RunResult r = g.Run({"--input", g.dir / "input.txt"});
    EXPECT_TRUE(r.Has(kCloseQuestion)) << r.All();
    EXPECT_FALSE(r.HasPrefix("[script-error]")) << r.All();
    ASSERT_NE(g.Record(), nullptr);
    EXPECT_EQ(g.Record()->vars[0], 0);
}
