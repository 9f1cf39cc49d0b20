// Movies played headless: the picture at its time in a screenshot, the
// sound at its time in the audio dump, the script going on after the end,
// a click ending it early, [Movie] Play 0 passing over it, and files that
// are no movie reported while the game goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

bool Ffmpeg(const std::string& args) {
    return std::system(("ffmpeg -nostdin -loglevel error -y " + args).c_str()) == 0;
}

// Two seconds at 640x360 (16:9, so the picture gets black bands above and
// below it): red for the first second, blue for the second, and a 440 Hz
// tone all along; MPEG-1 in an MPEG program stream, as games ship them.
const std::string& MovieFile() {
    static const std::string path = [] {
        std::string p = "/tmp/talex-movie-test-" + std::to_string(getpid()) + ".mpg";
        bool ok = Ffmpeg("-f lavfi -i color=c=0xE01010:s=640x360:r=30:d=1 -f lavfi "
                         "-i color=c=0x1010E0:s=640x360:r=30:d=1 -f lavfi -i sine=frequency=440:d=2 "
                         "-filter_complex \"[0:v][1:v]concat=n=2:v=1:a=0[v]\" -map \"[v]\" -map 2:a "
                         "-c:v mpeg1video -q:v 2 -c:a mp2 -b:a 192k -f mpeg " + p);
        return ok ? p : std::string();
    }();
    return path;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game of loose files (empty archives) whose title script is `script`.
void Game(const TempDir& dir, const std::string& script) {
    for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    dir.Write("scr/open.scr", "N" + script);
}

// The virtual time of the first traced statement that reads `statement`.
long StatementMs(const std::string& trace, const std::string& statement) {
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(") ");
        if (at != std::string::npos && line.compare(at + 2, std::string::npos, statement) == 0)
            return std::stol(line);
    }
    return -1;
}

// Pixel (x, y) of a 24-bit 800x600 BMP as 0xRRGGBB.
uint32_t BmpPixel(const std::string& f, int x, int y) {
    const auto* p = reinterpret_cast<const uint8_t*>(&f[54 + (599 - y) * 2400 + x * 3]);
    return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > tolerance) return false;
    return true;
}

std::vector<int16_t> Samples(const std::string& wav) {
    std::vector<int16_t> s(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    if (!s.empty()) std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    return s;
}

// Level of 440 Hz (Goertzel, normalised) in the left channel, frames [from, to).
double Tone(const std::vector<int16_t>& s, size_t from, size_t to) {
    to = std::min(to, s.size() / 2);
    if (from >= to) return 0;
    double w = 2 * M_PI * 440 / 44100, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        double s0 = s[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(to - from);
}

// The report at the end of the title script, which ends on line `line`.
std::string EndReport(int line) {
    return "[script-error] open (" + std::to_string(line) + ") | スクリプトエラー | 最後まで実行しました  | ";
}

class MovieRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (MovieFile().empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
        std::filesystem::copy_file(MovieFile(), dir / "op.mpg");
    }
    RunResult Run(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--game", dir.path(), "--trace", dir / "trace.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTalex(args);
    }
    TempDir dir;
};

}  // namespace

TEST_F(MovieRun, PlaysToItsEndWithItsPicturesAndItsSound) {
    Game(dir, "wait 0.5\r\nmovie op\r\nF100=1\r\nwait 0.5\r\n");
    RunResult r = Run({"--dump-audio", dir / "a.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_EQ(r.lines, std::vector<std::string>{EndReport(5)}) << r.All();
    const std::string trace = dir.Read("trace.txt");
    const long start = StatementMs(trace, "movie op"), after = StatementMs(trace, "F100=1");
    ASSERT_GE(start, 500) << trace;
    // The script goes on once the two seconds have played.
    EXPECT_NEAR(after - start, 2000, 100) << trace;

    // The tone is heard from the movie's start to its end, and not before.
    const std::vector<int16_t> s = Samples(dir.Read("a.wav"));
    const size_t at = size_t(start) * 44100 / 1000;
    const double playing = Tone(s, at + 4410, at + 44100);
    EXPECT_GT(playing, 50.0);
    EXPECT_GT(Tone(s, at + 70000, at + 84000), playing / 2);
    EXPECT_LT(Tone(s, at - 8820, at), playing / 20);
    EXPECT_LT(Tone(s, size_t(after + 100) * 44100 / 1000, s.size() / 2), playing / 20);
}

TEST_F(MovieRun, AScreenshotShowsThePictureOfThatMomentWithItsAspectKept) {
    Game(dir, "movie op\r\n");
    struct Case {
        const char* time;
        uint32_t colour;  // as the generator drew it
    } cases[] = {{"0.5", 0xE01010}, {"1.5", 0x1010E0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        RunResult r = Run({"--max-time", c.time, "--screenshot", dir / "s.bmp"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        const std::string shot = dir.Read("s.bmp");
        ASSERT_EQ(shot.size(), 54u + 800 * 600 * 3);
        // 16:9 in 800x600: 800x450 from row 75, black bands above and below.
        for (auto [x, y] : {std::pair{400, 300}, {5, 80}, {794, 519}, {400, 200}})
            EXPECT_TRUE(Near(BmpPixel(shot, x, y), c.colour, 24)) << x << "," << y << " "
                                                                 << std::hex << BmpPixel(shot, x, y);
        for (auto [x, y] : {std::pair{400, 10}, {400, 70}, {10, 530}, {790, 590}})
            EXPECT_EQ(BmpPixel(shot, x, y), 0u) << x << "," << y;
    }
}

TEST_F(MovieRun, AClickEndsItAndPlayZeroPassesOverIt) {
    Game(dir, "movie op\r\nF100=1\r\nwait 0.5\r\n");
    struct Case {
        const char* what;
        std::string input, ini;
        long lo, hi;  // the time from the movie to the statement after it
    } cases[] = {
        {"a click", "wait 500\nclick\n", "", 0, 600},
        {"Enter at once", "key Enter\n", "", 0, 40},
        {"[Movie] Play 0", "", "[Movie]\r\nPlay=0\r\n", 0, 0},
        {"[Movie] Play 2 plays it too", "", "[Movie]\r\nPlay=2\r\n", 1900, 2100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("in.txt", c.input);
        std::filesystem::remove(dir / "talex.ini");
        if (!c.ini.empty()) dir.Write("talex.ini", c.ini);
        RunResult r = Run({"--input", dir / "in.txt", "--dump-audio", dir / "a.wav"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        const std::string trace = dir.Read("trace.txt");
        const long start = StatementMs(trace, "movie op"), after = StatementMs(trace, "F100=1");
        ASSERT_GE(start, 0) << trace;
        ASSERT_GE(after, 0) << trace;
        EXPECT_GE(after - start, c.lo) << trace;
        EXPECT_LE(after - start, c.hi) << trace;
        // Nothing of the movie is heard after it ended.
        const std::vector<int16_t> s = Samples(dir.Read("a.wav"));
        EXPECT_LT(Tone(s, size_t(after + 50) * 44100 / 1000, s.size() / 2), 5.0);
    }
}

TEST_F(MovieRun, TheNameGetsMpgOnlyWithoutADot) {
    std::filesystem::copy_file(MovieFile(), dir / "op.avi");
    Game(dir, "movie op.avi\r\nF100=1\r\nmovie nosuch\r\nF101=1\r\n");
    RunResult r = Run({});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    // A missing movie ends the command silently.
    EXPECT_EQ(r.lines, std::vector<std::string>{EndReport(5)}) << r.All();
    const std::string trace = dir.Read("trace.txt");
    EXPECT_NEAR(StatementMs(trace, "F100=1") - StatementMs(trace, "movie op.avi"), 2000, 100);
    EXPECT_EQ(StatementMs(trace, "F101=1"), StatementMs(trace, "movie nosuch"));
}

TEST_F(MovieRun, FilesThatAreNoMovieAreReportedAndTheGameGoesOn) {
    const std::string good = FileBytes(MovieFile());
    std::string noise(20000, '\0');
    uint32_t x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245 + 12345) >> 16);
    std::string damaged = good;
    for (size_t i = 2048; i < damaged.size(); i += 97) damaged[i] = char(damaged[i] ^ 0x5A);
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:d=1 -c:a mp2 -f mpeg " + dir / "sound.mpg"));
    struct Case {
        const char* what;
        std::string bytes;  // empty: the file made above
    } cases[] = {
        {"noise", noise},
        {"the first 3000 bytes of a movie", good.substr(0, 3000)},
        {"sound without pictures", ""},
        {"text", "this is no movie\r\n"},
        {"an empty file", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "bad.mpg";
        if (std::string(c.what) == "sound without pictures") name = "sound.mpg";
        else dir.Write(name, c.bytes);
        Game(dir, "movie " + name + "\r\nF100=1\r\n");
        RunResult r = Run({"--dump-record", dir / "rec.bin"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        ASSERT_EQ(r.lines.size(), 2u) << r.All();
        EXPECT_EQ(r.lines[0].rfind("[script-error] MCIError (8684) | スクリプトエラー | ＭＣＩエラー  | ", 0), 0u)
            << r.All();
        EXPECT_EQ(r.lines[1], EndReport(3));
        EXPECT_GE(StatementMs(dir.Read("trace.txt"), "F100=1"), 0);
    }
    // A movie cut in the middle plays what is there, then reports the cut.
    dir.Write("bad.mpg", good.substr(0, good.size() / 2));
    Game(dir, "movie bad\r\nF100=1\r\n");
    RunResult cut = Run({});
    EXPECT_EQ(cut.exitCode, 0) << cut.All();
    ASSERT_EQ(cut.lines.size(), 2u) << cut.All();
    EXPECT_EQ(cut.lines[0].rfind("[script-error] MCIError (8705) | スクリプトエラー | ＭＣＩエラー  | ", 0), 0u)
        << cut.All();
    EXPECT_GT(StatementMs(dir.Read("trace.txt"), "F100=1"), 300);
    // A movie damaged all through still ends and the game goes on, whether
    // FFmpeg conceals the damage or gives up.
    dir.Write("bad.mpg", damaged);
    Game(dir, "movie bad\r\nF100=1\r\n");
    RunResult r = Run({});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_GE(StatementMs(dir.Read("trace.txt"), "F100=1"), 0);
}
