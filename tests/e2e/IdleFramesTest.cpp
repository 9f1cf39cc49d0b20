// The idle saving seen from outside: a game run headless with and without
// it shows the same picture at every display frame, over everything on the
// screen that moves by itself or is moved by a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include "graphics/PictureBuilder.h"
#include "platform/Encoding.h"
#include "support/DemoGame.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

struct Frame {
    std::string ms, hash, kind;
};

std::vector<Frame> ReadFrameLog(const std::string& path) {
    std::ifstream in(path);
    std::vector<Frame> frames;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Frame f;
        fields >> f.ms >> f.hash >> f.kind;
        frames.push_back(f);
    }
    return frames;
}

struct Comparison {
    int kept = 0;      // frames the saving kept
    int pictures = 0;  // different pictures shown
    std::vector<std::string> reports;  // stderr of the saving run
};

// Runs a game both ways, each run in a game folder of its own made by
// `game` (a run may write saves), and compares every display frame.
using GameMaker = std::function<std::vector<std::string>(const TempDir& folder)>;
Comparison CompareRuns(const GameMaker& game) {
    TempDir out, folderA, folderB;
    std::vector<std::string> every = game(folderA), saving = game(folderB);
    every.insert(every.end(), {"--frame-log", out / "every.log", "--compose-every-frame"});
    saving.insert(saving.end(), {"--frame-log", out / "saving.log"});
    RunResult a = RunTalex(every);
    RunResult b = RunTalex(saving);
    EXPECT_EQ(a.exitCode, 0) << a.All();
    EXPECT_EQ(b.exitCode, 0) << b.All();
    EXPECT_EQ(a.lines, b.lines);
    const auto fa = ReadFrameLog(out / "every.log");
    const auto fb = ReadFrameLog(out / "saving.log");
    Comparison c;
    c.reports = b.lines;
    EXPECT_FALSE(fa.empty());
    EXPECT_EQ(fa.size(), fb.size());
    std::set<std::string> hashes;
    int mismatches = 0;
    for (size_t i = 0; i < fa.size() && i < fb.size(); ++i) {
        EXPECT_EQ(fa[i].ms, fb[i].ms) << i;
        if (fa[i].hash != fb[i].hash && ++mismatches <= 5)
            ADD_FAILURE() << "frame " << i << " at " << fa[i].ms << " ms differs";
        EXPECT_EQ(fa[i].kind, "new") << i;
        if (fb[i].kind == "kept") ++c.kept;
        hashes.insert(fa[i].hash);
    }
    EXPECT_EQ(mismatches, 0);
    c.pictures = int(hashes.size());
    return c;
}

// A picture of `frames` layers, each a frame of its own whose block lies
// elsewhere and has another size (the opaque bounds change every frame),
// half transparent in its upper half.
std::string AnimationPsd(int w, int h, int frames, int step) {
    PsdSpec s;
    s.channels = 4;
    s.width = w;
    s.height = h;
    s.layerSection = true;
    s.storedLayerCount = int16_t(-frames);
    for (int f = 0; f < frames; ++f) {
        const int top = (f * step) % (h / 2), left = (f * step * 2) % (w / 2);
        const int bottom = std::min(h, top + h / 2 + f % 3), right = std::min(w, left + w / 3 + f % 5);
        PsdLayer l = SolidLayer(top, left, bottom, right, uint8_t(40 * f), uint8_t(200 - 30 * f % 200),
                                uint8_t(90 + 17 * f), 255);
        const int lw = right - left, lh = bottom - top;
        Bytes alpha;
        Be16(alpha, 0);
        for (int y = 0; y < lh; ++y) alpha.insert(alpha.end(), size_t(lw), y < lh / 2 ? 150 : 255);
        l.channels.back().data = alpha;
        s.layers.push_back(l);
    }
    s.composite.assign(2, 0);
    s.composite.insert(s.composite.end(), size_t(4) * w * h, 0);
    const Bytes b = BuildPsd(s);
    return std::string(b.begin(), b.end());
}

// A copy of the demo game with a first script of its own, a talex.ini, and
// a few pictures of this test's own: "walk" (a character of five frames)
// and the three strips of the blue-sky sequence; answers the arguments of
// a run (scripted input, or --auto without).
std::vector<std::string> FixtureGame(const TempDir& dir, const std::string& script,
                                     const std::string& ini, const std::string& input) {
    for (const char* f : {"scr.dat", "cg.dat", "wav.dat"})
        std::filesystem::copy_file(std::string(TALEX_BINARY_DIR) + "/demo-game/" + f, dir / f);
    std::string text = ScriptFileText(script);
    dir.Write("scr/open.scr", text);
    if (!ini.empty()) dir.Write("talex.ini", ini);
    dir.Write("cg/walk.psd", AnimationPsd(240, 360, 5, 23));
    for (int i = 1; i <= 3; ++i)
        dir.Write("cg/BlueSky" + std::to_string(i) + ".psd", AnimationPsd(96, 48, 48, i + 2));
    std::vector<std::string> args = {"--game", dir.path()};
    if (input.empty()) {
        args.push_back("--auto");
    } else {
        dir.Write("input.txt", input);
        args.insert(args.end(), {"--input", dir / "input.txt"});
    }
    return args;
}

// The message window of the demo's story chapter.
const char* const kWindows =
    "auto_ret_off\n"
    "window 0 20 400 0 0 16 20 26 3 _Win 0 0\n"
    "window 2 30 355 0 0 12 6 7 1 _WinNam 0 0\n"
    "bg1 bg01\n";

struct Case {
    const char* name;
    std::string script;
    const char* input;  // empty: --auto
    const char* ini;
    int pictures;       // at least this many different pictures
    bool debug = false;  // in debug mode, with the read ratio over the screen
};

const Case kCases[] = {
    {"animations that stop and loop",
     "bg1 bg03\n"
     "sp1 walk\n"          // stops on its last frame
     "wait 0.3\n"
     "sp_loop 0 LOOP\n"
     "wait 0.3\n"
     "sp_loop 0 LOOP_STOP\n"
     "wait 0.2\n"
     "sp_loop 0 LOOP\n"
     "wait 0.1\n"
     "sp_loop 0 LOOP_NONE\n"
     "wait 0.3\n"
     "sp 1 walk FADE_IN\n"
     "sp_wait 1\n"
     "wait 0.2\n"
     "spr 2 walk FADE_SET\n"
     "sp_wait 2\n"
     "blue_sky\n"
     "wait 0.2\n",
     "", "", 60},
    {"transitions",
     "bg1_fi bg03\n"
     "sp1_fi aoi1\n"
     "sp1_cf aoi2\n"
     "sp2_cf aoi1 ren1\n"
     "sp3_cf aoi1 mio1 ren1\n"
     "sp 1 ren1 SCROLL_RIGHT_OUT\n"
     "sp 0 aoi1 SCROLL_LEFT_OUT\n"
     "sp1_ walk\n"
     "bg1_cf bg01\n"
     "bg1_mi bg03\n"
     "bg bg01 FADE_IN2\n"
     "bg2_fi bg03 aoi1\n"
     "bg3 bg01 ren1 mio1\n"
     "bg4_fi bg03 aoi1 ren1 mio1\n"
     "ev1_fi bg02\n"
     "ev1_cf bg01\n"
     "sp_fade_out\n"
     "sp2_fi aoi2 walk\n"
     "sp_fade FADE_STOP\n"
     "sp_fade_in\n"
     "fo2\n"
     "bg1_ bg03\n"
     "sp1_ mio1\n"
     "fi2\n"
     "fade_out\n"
     "bg1_ bg01\n"
     "fade_in\n"
     "effect FADE_IN 0 rule01 bg02\n"
     "ef2 rule01 bg03\n"
     "exchg 0 -1\n"
     "wait 0.1\n",
     "", "", 300},
    {"screen effects",
     "bg1_ bg03\n"
     "sp1_ walk\n"
     "shake SHAKE_1\n"
     "shake SHAKE_2\n"
     "shake2 12 2 8 6\n"
     "shake3 8 2 6 4\n"
     "flash 255 0 0\n"
     "wait 0.1\n"
     "flash -1 0 0\n"
     "flash1 0.1\n"
     "flash2 0.05 0.05 0.05\n"
     "flash3 0.05 0.05 0.05 0.05 0.05\n"
     "zoom ZOOM_OUT\n"
     "zoom ZOOM_IN\n"
     "mosaic 0 MOSAIC_OUTIN\n"
     "mosaic 1 MOSAIC_OUT\n"
     "mosaic 1 MOSAIC_IN\n"
     "mask 80 520\n"
     "set_fade 0 100\n"
     "F2021=60\n"
     "wait 0.1\n"
     "F2021=0\n"
     "mask 0 0\n"
     "set_fade 0 255\n"
     "mono 10 SET\n"
     "wait 0.1\n"
     "mono 10 RESET\n"
     "rotate 0 0 ROTATE_MOVE\n"
     "rotate 0 2 ROTATE_SET\n"
     "wait 0.1\n"
     "rotate 0 0 ROTATE_SET\n"
     "date_disp2 100 100 %y/%m/%d\n"
     "wait 0.1\n"
     "trans_sp4\n"
     "fade_sp4\n"
     "bg1_ bg01\n"
     "sp1_ aoi1\n"
     "fade_all_out\n"
     "fade_all_in\n"
     "fade_all_white_out\n"
     "fade_all_white_in\n"
     "wait 0.1\n",
     "", "", 120},
    {"moves",
     "bg1_ bg03\n"
     "sp1_ aoi1\n"
     "sp 1 walk FADE_SET\n"
     "posi 1 100 120\n"
     "wait 0.1\n"
     "set_alpha2 1 60 12\n"
     "set_alpha2 1 255 20\n"
     "move_yposi 1 40 6\n"
     "scroll 1 UP\n"
     "move_xyposi 1 420 130 20\n"
     "move_xyset 1 40 60 30 0 -9\n"
     "move_xyset 2 500 40 25 -12 0\n"
     "wait 0.3\n"
     "move_xyset 1 300 160 40 0 10\n"
     "move_xywait 1\n"
     "set_alpha 2 255\n"
     "set_fade 2 255\n"
     "wait 0.2\n",
     "", "", 90},
    // The text appears a character at a time; in auto mode the return icon
    // animates while each message waits.
    {"text and the return icon",
     std::string(kWindows) +
         "sp1_ walk\n"
         "vo st001\n"
         "msg2 ユキ\n"
         "「おはよう。今日は川沿いを歩いてみない？」\n"
         "ret\n"
         "$rかわぞ$川沿いの道はまっすぐに続いていた。\n"
         "key\n"
         "そして遠い山までよく見渡せた。\n"
         "ret\n",
     "key Left\nmenu MnSkip\n", "[Message]\r\nSpeed=2\r\n[Skip]\r\nWait=20\r\n", 40},
    // In debug mode the read ratio stands over the screen and counts the
    // messages read; each click reads one.
    {"read ratio in debug mode",
     std::string(kWindows) +
         "sp1_ walk\n"
         "vo yuk0001\n"
         "msg2 ユキ\n"
         "「おはよう。」\n"
         "ret\n"
         "vo yuk0001\n"
         "川沿いの道はまっすぐに続いていた。\n"
         "ret\n"
         "vo yuk0001\n"
         "そして遠い山までよく見渡せた。\n"
         "ret\n",
     "", "", 6, true},
    // The backlog browsed page by page and closed, then the save screen
    // and the load screen.
    {"backlog and the save screen",
     std::string(kWindows) +
         "vo t001\n"
         "msg2 ユキ\n"
         "「一つ目の言葉」\n"
         "ret\n"
         "vo t002\n"
         "二つ目の言葉\n"
         "ret\n"
         "vo t003\n"
         "三つ目の言葉\n"
         "ret\n"
         "vo t004\n"
         "四つ目の言葉\n"
         "ret\n",
     "click\nclick\nwheel up\nkey Left\nwheel up\nkey Left\nwheel down\nkey Left\nwheel down\n"
     "wheel down\nkey Left\nsave 2\nkey Left\nload 2\nkey Left\nclick\n",
     "", 10},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MovingThings : public testing::TestWithParam<Case> {};

TEST_P(MovingThings, ShowTheSameFramesWithAndWithoutTheIdleSaving) {
    const Case& c = GetParam();
    const Comparison r = CompareRuns([&c](const TempDir& dir) {
        std::vector<std::string> args = FixtureGame(dir, c.script, c.ini, c.input);
        if (c.debug) args.push_back("OpenDebugMode");
        return args;
    });
    // The fixture did what it was written for: no picture was missing, and
    // the screen moved.
    for (const std::string& line : r.reports)
        if (line.rfind("[box]", 0) == 0 || line.rfind("[script-error]", 0) == 0) {
            EXPECT_NE(line.find("最後まで実行しました"), std::string::npos) << line;
        }
    EXPECT_GE(r.pictures, c.pictures);
}

INSTANTIATE_TEST_SUITE_P(IdleFrames, MovingThings, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(IdleFrames, DemoGameShowsTheSameFramesWithAndWithoutTheSaving) {
    // The whole game once, from the title through the ending (about 40
    // seconds), each run in a copy of the demo, since a run writes the
    // system data that the next one would read. The demo loops back to its
    // title, so the time bounds the run.
    const Comparison r = CompareRuns([](const TempDir& game) {
        CopyDemoGame(game);
        return std::vector<std::string>{"--game", game.path(), "--auto", "--max-time", "45"};
    });
    EXPECT_GT(r.pictures, 100);
}

TEST(IdleFrames, AStillWaitPresentsNoNewFrames) {
    // Two seconds of waiting with the dimming and the letterbox changed
    // halfway; the run ends after the fifth statement. In debug mode the
    // read ratio stands over the screen, drawn again only when it changes.
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "");
        const Comparison r = CompareRuns([debug](const TempDir& game) {
            for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) game.Write(a, std::string(16, '\0'));
            game.Write("scr/open.scr", "N\r\nwait 1\r\nF2035=2\r\nF2036=70\r\nF2021=40\r\nwait 1\r\n");
            std::vector<std::string> args = {"--game", game.path(), "--steps", "5"};
            if (debug) args.push_back("OpenDebugMode");
            return args;
        });
        // About 120 frames, of which only the first few are new.
        EXPECT_GT(r.kept, 100);
    }
}

}  // namespace
