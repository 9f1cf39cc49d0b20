// The bundled demo game played as a player plays it: from the title through
// the story and the ending back to the title, and the read colour of its
// lines on a first pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/DemoGame.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

// A copy of the built demo game folder: archives, tables, settings, movie
// and MIDI file.
struct TraceLine {
    long ms;
    std::string script;
    std::string statement;
};

// The statements of a trace (its present lines left out).
std::vector<TraceLine> Statements(const std::string& trace) {
    std::vector<TraceLine> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t sp = line.find(' '), open = line.find(" (");
        const size_t close = line.find(") ", open == std::string::npos ? 0 : open);
        if (sp == std::string::npos || open == std::string::npos || close == std::string::npos) continue;
        out.push_back({std::atol(line.c_str()), line.substr(sp + 1, open - sp - 1), line.substr(close + 2)});
    }
    return out;
}

// The RMS level in dBFS of frames [from, to) of a 16-bit stereo dump.
double Level(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += double(s[i]) * s[i];
    const double rms = std::sqrt(sum / double(2 * (to - from)));
    return 20 * std::log10(std::max(rms, 1e-3) / 32768);
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The rows of each section of a content.ini, each cut at its commas.
std::map<std::string, std::vector<std::vector<std::string>>> ContentRows(const std::string& text) {
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, ',');) fields.push_back(Trim(field));
        out[section].push_back(fields);
    }
    return out;
}

}  // namespace

// Every voice a script names and every picture, script, music track and
// voice the demo's gallery rows name is in the game's archives.
TEST(DemoRun, EveryVoiceAndGalleryEntryExists) {
    const std::string game = std::string(TALEX_BINARY_DIR) + "/demo-game/";
    talex::CArcFile scr, cg, wav;
    ASSERT_TRUE(scr.Open(game + "scr.dat", true));
    ASSERT_TRUE(cg.Open(game + "cg.dat", true));
    ASSERT_TRUE(wav.Open(game + "wav.dat", false));
    std::vector<uint8_t> data;
    auto has = [&data](talex::CArcFile& arc, const std::string& path) {
        return talex::LoadGameFile(talex::Utf8ToCp932(path), &arc, data) == talex::GameFileStatus::kOk;
    };
    int voices = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TALEX_SOURCE_DIR) + "/demo/scr")) {
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            line = Trim(line);
            if (line.rfind("vo ", 0) != 0) continue;
            const std::string name = Trim(line.substr(3));
            EXPECT_TRUE(has(wav, "wav\\" + name + ".wav")) << e.path().filename() << ": vo " << name;
            ++voices;
        }
    }
    EXPECT_GT(voices, 20);

    std::ifstream ini(game + "content.ini");
    const auto rows = ContentRows(std::string(std::istreambuf_iterator<char>(ini), {}));
    const struct {
        const char* section;
        size_t field;  // the field that names the file
        talex::CArcFile* archive;
        const char* folder;
        std::vector<const char*> extensions;
        size_t flagField;  // the gallery flag's field, or a large value
    } sections[] = {
        {"CgGallery", 2, &cg, "cg\\", {".bmp", ".psd"}, 3},
        {"SceneGallery", 1, &scr, "scr\\", {".scr"}, 0},
        {"CharaGallery", 1, &scr, "scr\\", {".scr"}, 0},
        {"MusicGallery", 3, &wav, "wav\\", {".wav"}, 0},
        {"VoiceGallery", 3, &wav, "wav\\", {".wav"}, 0},
        {"TitleMusic", 0, &wav, "wav\\", {".wav"}, 99},
    };
    for (const auto& s : sections) {
        SCOPED_TRACE(s.section);
        ASSERT_TRUE(rows.count(s.section));
        for (const auto& row : rows.at(s.section)) {
            ASSERT_GT(row.size(), s.field);
            bool found = false;
            for (const char* ext : s.extensions) found |= has(*s.archive, s.folder + row[s.field] + ext);
            EXPECT_TRUE(found) << row[s.field];
            if (s.flagField < row.size()) {
                const int flag = std::atoi(row[s.flagField].c_str());
                EXPECT_GE(flag, 1024) << row[s.flagField];
                EXPECT_LE(flag, 2020) << row[s.flagField];
            }
        }
    }
}

TEST(DemoRun, AutoGoesFromTheTitleThroughTheEndingBackToTheTitle) {
    TempDir dir;
    CopyDemoGame(dir);
    const int maxSeconds = 240;
    RunResult r = RunTalex({"--game", dir.path(), "--auto", "--max-time", std::to_string(maxSeconds),
                            "--trace", dir / "trace.txt", "--frame-log", dir / "frames.txt",
                            "--dump-audio", dir / "audio.wav"},
                           "", 600);
    EXPECT_EQ(r.exitCode, 0) << r.All();
    // The one box is the close question of the title's quit item, last.
    const std::string closeQuestion = "[box] 確認 | 本当に終了してもよろしいですか？";
    int closeQuestions = 0;
    for (const auto& l : r.lines) {
        EXPECT_NE(l.rfind("[script-error]", 0), 0u) << l;
        if (l == closeQuestion) {
            ++closeQuestions;
            continue;
        }
        EXPECT_NE(l.rfind("[box]", 0), 0u) << l;
    }
    EXPECT_EQ(closeQuestions, 1) << r.All();

    // The title first, then every chapter in order, the ending, and the
    // title again.
    const std::vector<TraceLine> trace = Statements(dir.Read("trace.txt"));
    const std::vector<std::pair<std::string, std::string>> path = {
        {"open", "menu"},          {"open", "change demo1"},  {"demo1", "change scene"},
        {"scene", "change story"}, {"story", "change saves"}, {"saves", "change choice"},
        {"choice", "change memory"}, {"memory", "change sound"}, {"sound", "change finale"},
        {"finale", "ending 1"},    {"finale", "title"},       {"open", "menu"}};
    size_t at = 0, firstMenu = 0, secondMenu = 0;
    for (const auto& step : path) {
        while (at < trace.size() &&
               !(trace[at].script == step.first && trace[at].statement.rfind(step.second, 0) == 0))
            ++at;
        ASSERT_LT(at, trace.size()) << "never reached: " << step.first << " " << step.second;
        if (step.second == "menu" && firstMenu == 0 && secondMenu == 0) firstMenu = at;
        secondMenu = at++;
    }
    // The title stands within a second of the start: nothing waits before it.
    EXPECT_LT(trace[firstMenu].ms, 1000);
    // The title menu waits for the player (its logo takes time); the second
    // visit picks quit and the run closes there, before --max-time.
    ASSERT_LT(firstMenu + 1, trace.size());
    EXPECT_GT(trace[firstMenu + 1].ms, trace[firstMenu].ms);
    for (size_t i = secondMenu + 1; i < trace.size(); ++i)
        EXPECT_NE(trace[i].statement, "change demo1") << "a new game after the second title";
    EXPECT_LT(trace.back().ms, maxSeconds * 1000L);
    const long endMs = trace.back().ms;

    // Pictures throughout: every 15 seconds of the run show a new picture.
    std::istringstream frames(dir.Read("frames.txt"));
    std::vector<long> fresh;
    for (std::string line; std::getline(frames, line);)
        if (line.size() > 4 && line.compare(line.size() - 4, 4, " new") == 0) fresh.push_back(std::atol(line.c_str()));
    ASSERT_FALSE(fresh.empty());
    for (long t = 0; t + 15000 <= endMs; t += 15000) {
        bool any = false;
        for (long f : fresh) any |= f >= t && f < t + 15000;
        EXPECT_TRUE(any) << "no new picture from " << t << " ms";
    }

    // What the player saw is kept in the system data: every gallery row's
    // flag, and F2000 for the finished game.
    const std::string system = dir.Read("Save000.dat");
    ASSERT_EQ(system.size(), sizeof(talex::tagSAVE_DATA));
    const auto* record = reinterpret_cast<const talex::tagSAVE_DATA*>(system.data());
    EXPECT_EQ(record->flags[2000], 1);
    const auto rows = ContentRows(dir.Read("content.ini"));
    for (const auto& [section, flagField] : std::vector<std::pair<std::string, size_t>>{
             {"CgGallery", 3}, {"SceneGallery", 0}, {"CharaGallery", 0}, {"MusicGallery", 0}, {"VoiceGallery", 0}}) {
        ASSERT_TRUE(rows.count(section)) << section;
        for (const auto& row : rows.at(section)) {
            const int flag = std::clamp(std::atoi(row.at(flagField).c_str()), 0, 2047);
            EXPECT_EQ(record->flags[flag], 1) << section << " F" << flag;
        }
    }

    // Sound throughout: no ten seconds of the dump below -45 dBFS.
    const std::string wav = dir.Read("audio.wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    const size_t frameCount = s.size() / 2, window = 441000;
    ASSERT_GT(frameCount, 4 * window);
    for (size_t f = 0; f + window <= frameCount; f += window)
        EXPECT_GT(Level(s, f, f + window), -45.0) << "quiet from " << f / 44100 << " s";
}

// On a first pass no line is drawn in the read colour: each run below stops
// at the next wait for the player and its screenshot is looked at. Read
// text is drawn in grey 128 ([Message] ReadedLumi), unread text in white.
TEST(DemoRun, NoLineIsDrawnAsReadOnAFirstPass) {
    struct Chapter {
        const char* script;
        // The events that pass each wait, in order; the run stops at the
        // wait after the ones given.
        std::vector<const char*> waits;
    } chapters[] = {
        // Story: three lines, one with a key inside it, two in novel mode
        // with a key between them, her last line; the second pass follows.
        {"story", {"click\n", "click\n", "click\n", "click\n", "click\n", "click\n", "click\n"}},
        // Choice: her question, the choice (the top row: the pointer moves
        // off the rows, Down selects the first), her answer, the second
        // choice (go on), the closing line.
        {"choice",
         {"click\nmove 0 0\n", "key Down\nkey Enter\n", "click\nmove 0 0\n", "key Down\nkey Enter\n", "click\n"}},
    };
    for (const Chapter& c : chapters) {
        for (size_t stop = 0; stop < c.waits.size(); ++stop) {
            SCOPED_TRACE(std::string(c.script) + " wait " + std::to_string(stop + 1));
            TempDir dir;
            CopyDemoGame(dir);
            // The story before a chapter has made ret and key wait.
            dir.Write("scr/open.scr", std::string("Nauto_ret_off\r\nchange ") + c.script + "\r\n");
            std::string input;
            for (size_t i = 0; i < stop; ++i) input += c.waits[i];
            dir.Write("input.txt", input);
            RunResult r = RunTalex({"--game", dir.path(), "--input", dir / "input.txt", "--screenshot",
                                    dir / "shot.bmp"});
            ASSERT_EQ(r.exitCode, 0) << r.All();
            const std::string shot = dir.Read("shot.bmp");
            ASSERT_EQ(shot.size(), 54u + 800 * 600 * 3);
            int white = 0, grey = 0;
            for (size_t p = 54; p + 3 <= shot.size(); p += 3) {
                const auto* px = reinterpret_cast<const uint8_t*>(&shot[p]);
                if (px[0] == 255 && px[1] == 255 && px[2] == 255) ++white;
                if (px[0] == 128 && px[1] == 128 && px[2] == 128) ++grey;
            }
            // The icon bar's marks are white too (about 800 pixels); a line
            // of text adds several hundred more.
            EXPECT_GT(white, 1100);
            EXPECT_LT(grey, 50);
        }
    }
}
