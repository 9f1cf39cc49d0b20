// Saving and loading seen from outside: headless runs save through the save
// screen and the quick actions, fresh runs load, and the record that
// --dump-record writes shows what came back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;
using talex::tagSAVE_DATA;

namespace {

// Three messages, each begun by its voice command; a persistent and a local
// flag change between the second and the third.
const char* const kStory =
    "auto_ret_off\n"
    "window 0 20 400 0 0 16 20 26 3 NULL 0 0\n"
    "vo t001\n"
    "msg2 ユキ\n"
    "「一つ目の言葉」\n"
    "ret\n"
    "vo t002\n"
    "二つ目の言葉\n"
    "ret\n"
    "F1500=1\n"
    "F10=5\n"
    "vo t003\n"
    "三つ目の言葉\n"
    "ret\n";

struct Game {
    TempDir dir;
    Game() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
        Script("open", kStory);
    }
    void Script(const std::string& name, const std::string& utf8) {
        std::string text = ScriptFileText(utf8);
        dir.Write("scr/" + name + ".scr", text);
    }
    RunResult Run(const std::string& input, const std::string& shot = "shot.bmp") {
        dir.Write("input.txt", input);
        RunResult r = RunTalex({"--game", dir.path(), "--input", dir / "input.txt", "--dump-record",
                                dir / "rec.bin", "--screenshot", dir / shot});
        record = dir.Read("rec.bin");
        return r;
    }
    const tagSAVE_DATA* Record() const {
        return record.size() == sizeof(tagSAVE_DATA)
                   ? reinterpret_cast<const tagSAVE_DATA*>(record.data()) : nullptr;
    }
    std::string Voice() const { return Record() ? Record()->voiceName : ""; }
    std::string record;
};

// The checksum as the file format defines it, written here independently.
uint32_t Checksum(const std::string& bytes) {
    uint32_t sum = 0;
    for (size_t i = 4; i < bytes.size(); ++i) sum += static_cast<unsigned char>(bytes[i]);
    return sum;
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// A save made outside the engine, from the layout alone: every offset here
// is written as a number, not taken from the engine's structure.
std::string OutsideSave(const std::string& script, int lineId, int a) {
    std::string b(1930924, '\0');
    PutU32(b, 4, 600);
    std::memcpy(&b[8], script.data(), script.size());
    PutU32(b, 72 + 4 * 0, static_cast<uint32_t>(a));  // variable A
    b[176 + 2047] = 1;                                  // ret waits for the player
    PutU32(b, 2956, static_cast<uint32_t>(lineId));
    // Window 0 and the current window: x 20, y 400, text 16/20, 26 columns, 3 rows.
    const int32_t w[10] = {20, 400, 0, 0, 0, 0, 16, 20, 26, 3};
    for (int i = 0; i < 10; ++i) {
        PutU32(b, 3024 + 4 * i, static_cast<uint32_t>(w[i]));
        PutU32(b, 1930676 + 4 * i, static_cast<uint32_t>(w[i]));
    }
    std::memcpy(&b[1930612], "NULL", 4);
    PutU32(b, 0, Checksum(b));
    return b;
}

}  // namespace

TEST(SaveRun, SavedGameLoadsInAFreshRunWithTheSameRecordAndPicture) {
    Game g;
    RunResult saved = g.Run("click\nsave 3\ntext 二つ目\n", "saved.bmp");
    ASSERT_NE(g.Record(), nullptr) << saved.All();
    EXPECT_TRUE(saved.HasPrefix("[comment] ")) << saved.All();
    std::string file = g.dir.Read("Save003.dat");
    ASSERT_EQ(file.size(), sizeof(tagSAVE_DATA));
    EXPECT_EQ(GetU32(file, 0), Checksum(file));
    EXPECT_EQ(GetU32(file, 4), 600u);
    EXPECT_STREQ(file.c_str() + 3176, talex::Utf8ToCp932("二つ目").c_str());
    EXPECT_EQ(g.dir.Read("Save003s.bmp").size(), 54u + 320 * 240 * 3);
    EXPECT_EQ(g.dir.Read("Save003b.bmp").size(), 54u + 800 * 600 * 3);
    const std::string atSave = g.record;

    RunResult loaded = g.Run("load 3\n", "loaded.bmp");
    ASSERT_NE(g.Record(), nullptr) << loaded.All();
    EXPECT_EQ(g.Voice(), "t002") << loaded.All();
    EXPECT_EQ(g.record, atSave) << loaded.All();
    EXPECT_EQ(g.dir.Read("loaded.bmp"), g.dir.Read("saved.bmp"));
}

TEST(SaveRun, ASaveMadeOutsideTheEngineLoads) {
    Game g;
    // Find the second message's line identifier from a run that stops there.
    g.Run("click\n");
    ASSERT_NE(g.Record(), nullptr);
    ASSERT_EQ(g.Voice(), "t002");
    const int lineId = g.Record()->lineId;
    g.dir.Write("Save005.dat", OutsideSave("open", lineId, 42));
    RunResult r = g.Run("load 5\n");
    ASSERT_NE(g.Record(), nullptr) << r.All();
    EXPECT_EQ(g.Voice(), "t002") << r.All();
    EXPECT_EQ(g.Record()->vars[0], 42);
    EXPECT_EQ(g.Record()->backlogCount, 1);
}

TEST(SaveRun, DamagedOrOlderSavesAreRefusedAndChangeNothing) {
    Game g;
    g.Run("click\nsave 3\n");
    std::string good = g.dir.Read("Save003.dat");
    ASSERT_EQ(good.size(), sizeof(tagSAVE_DATA));
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string flipped = good;
    flipped[500000] = static_cast<char>(flipped[500000] ^ 0x01);
    std::string older = good;
    PutU32(older, 4, 599);
    PutU32(older, 0, Checksum(older));
    std::string shortFile = good.substr(0, good.size() - 1);
    const Case cases[] = {
        {"one changed byte", flipped, "セーブデータが壊れています"},
        {"one byte short", shortFile, "セーブデータが壊れています"},
        {"version 599", older, "セーブデータのバージョンが違います"},
    };
    for (const Case& c : cases) {
        g.dir.Write("Save003.dat", c.bytes);
        RunResult r = g.Run("load 3\n");
        ASSERT_NE(g.Record(), nullptr) << c.what;
        EXPECT_TRUE(r.HasPrefix(std::string("[box] System Error | SCRIPT (")) &&
                    r.All().find(c.message) != std::string::npos)
            << c.what << "\n" << r.All();
        // Still at the first message, as before the load.
        EXPECT_EQ(g.Voice(), "t001") << c.what;
    }
    RunResult missing = g.Run("load 9\n");
    EXPECT_EQ(g.Voice(), "t001");
    EXPECT_EQ(missing.All().find("セーブデータがありません"), std::string::npos)
        << "an empty position of the load screen loads nothing";
}

TEST(SaveRun, PersistentFlagsSurviveALoadAndLocalFlagsComeBack) {
    Game g;
    RunResult r = g.Run("click\nsave 3\nclick\nload 3\n");
    ASSERT_NE(g.Record(), nullptr) << r.All();
    EXPECT_EQ(g.Voice(), "t002") << r.All();
    EXPECT_EQ(g.Record()->flags[1500], 1);  // set after the save, kept
    EXPECT_EQ(g.Record()->flags[10], 0);    // set after the save, taken from the save
}

TEST(SaveRun, QuickSaveAndQuickLoadAndReadMode) {
    Game g;
    // A menu line runs at the pump right after the player event before it:
    // the Left key (nothing in a message wait) holds each request back until
    // the wait it is meant for.
    RunResult r = g.Run("click\nkey Left\nmenu MnQSave\nkey Left\nclick\nkey Left\nmenu MnQLoad\nkey Left\n");
    ASSERT_NE(g.Record(), nullptr) << r.All();
    EXPECT_EQ(g.dir.Read("Save800.dat").size(), sizeof(tagSAVE_DATA));
    EXPECT_EQ(g.Voice(), "t002") << r.All();
    EXPECT_EQ(g.Record()->flags[1500], 1);
    // Read mode refuses both silently.
    g.Script("open", std::string("F2023=1\n") + kStory);
    std::remove((g.dir / "Save800.dat").c_str());
    g.Run("click\nmenu MnQSave\nkey Left\n");
    EXPECT_TRUE(g.dir.Read("Save800.dat").empty());
}

namespace {

// A short mono 16-bit tone as a RIFF WAVE file.
std::string Tone(int ms) {
    const int rate = 22050, n = rate * ms / 1000;
    std::string data;
    for (int i = 0; i < n; ++i) {
        int16_t v = static_cast<int16_t>((i / 20) % 2 ? 30000 : -30000);
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>((v >> 8) & 0xFF);
    }
    std::string out = "RIFF";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    u32(36 + static_cast<uint32_t>(data.size()));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(static_cast<uint32_t>(data.size()));
    return out + data;
}

// Samples of a 16-bit WAVE file that are not silent.
size_t Loud(const std::string& wave) {
    size_t n = 0;
    for (size_t i = 44; i + 1 < wave.size(); i += 2) {
        int16_t v = static_cast<int16_t>(static_cast<unsigned char>(wave[i]) |
                                         static_cast<unsigned char>(wave[i + 1]) << 8);
        if (v != 0) ++n;
    }
    return n;
}

}  // namespace

TEST(SaveRun, BacklogReplaysAVoiceAndResumesFromAnOlderMessage) {
    Game g;
    for (const char* v : {"t001", "t002", "t003"}) g.dir.Write(std::string("wav/") + v + ".wav", Tone(300));
    // Entries play their voice only through the replay button or key.
    g.dir.Write("talex.ini", "[Log]\r\nVoice=0\r\n");
    auto run = [&](const std::string& input) {
        g.dir.Write("input.txt", input);
        RunResult r = RunTalex({"--game", g.dir.path(), "--input", g.dir / "input.txt",
                                "--dump-record", g.dir / "rec.bin", "--dump-audio", g.dir / "a.wav"});
        g.record = g.dir.Read("rec.bin");
        return r;
    };
    // At the third message: open the backlog, one page back, wait.
    const std::string browse = "click\nclick\nwait 1000\nwheel up\nkey Left\nwheel up\nkey Left\n";
    run(browse + "wait 1000\nkey Left\n");
    size_t silentBrowse = Loud(g.dir.Read("a.wav"));
    RunResult replay = run(browse + "key Home\nwait 1000\nkey Left\n");
    size_t withReplay = Loud(g.dir.Read("a.wav"));
    // The replay is the second entry's 300 ms voice (stereo output at 44.1 kHz).
    EXPECT_GT(withReplay, silentBrowse + 44100 / 10) << replay.All();

    // Right click resumes from the entry shown: the story runs again from the
    // second message, and the newer entry is gone.
    RunResult resumed = run(browse + "rclick\n");
    ASSERT_NE(g.Record(), nullptr) << resumed.All();
    EXPECT_EQ(g.Voice(), "t002") << resumed.All();
    EXPECT_EQ(g.Record()->backlogCount, 2);
    EXPECT_EQ(g.Record()->flags[10], 0);  // the state at the start of that message

    // Wheel up at the first message and closing at once shows it again.
    RunResult closed = run("wheel up\nkey Left\nclick\n");
    EXPECT_EQ(g.Voice(), "t001") << closed.All();
    EXPECT_EQ(g.Record()->backlogCount, 1);
}

TEST(SaveRun, KillingTheProcessWhileItSavesNeverLeavesATornSave) {
    Game g;
    // A long run of quick saves at the first message.
    std::string input;
    for (int i = 0; i < 4000; ++i) input += "key Left\nmenu MnQSave\n";
    g.dir.Write("input.txt", input);
    std::mt19937 random(12345);
    int sawSave = 0;
    for (int round = 0; round < 50; ++round) {
        std::remove((g.dir / "Save800.dat").c_str());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string bin = std::string(TALEX_BINARY_DIR) + "/talex";
            std::string dir = g.dir.path(), in = g.dir / "input.txt";
            execl(bin.c_str(), bin.c_str(), "--headless", "--game", dir.c_str(), "--input", in.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Kill it at a random moment among the saves that follow its first
        // one, however long a slow build takes to start.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (access((g.dir / "Save800.dat").c_str(), F_OK) != 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string save = g.dir.Read("Save800.dat");
        if (save.empty()) continue;  // killed before the first save
        ++sawSave;
        ASSERT_EQ(save.size(), sizeof(tagSAVE_DATA)) << "round " << round;
        ASSERT_EQ(GetU32(save, 0), Checksum(save)) << "round " << round;
    }
    EXPECT_EQ(sawSave, 50);
}

namespace {

// A solid 24-bit BMP picture.
std::string SolidBmp(int w, int h, uint32_t rgb) {
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    std::string b(54 + stride * h, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<uint32_t>(b.size()));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, static_cast<uint32_t>(w));
    PutU32(b, 22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char* p = &b[54 + y * stride + x * 3];
            p[0] = static_cast<char>(rgb & 0xFF);
            p[1] = static_cast<char>(rgb >> 8 & 0xFF);
            p[2] = static_cast<char>(rgb >> 16 & 0xFF);
        }
    return b;
}

// Pixel (x, y) of an 800x600 24-bit screenshot as 0xRRGGBB.
uint32_t ShotPixel(const std::string& shot, int x, int y) {
    const auto* p = reinterpret_cast<const uint8_t*>(&shot[54 + (599 - y) * 800 * 3 + x * 3]);
    return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

bool SanitizerSpoke(const RunResult& r) {
    const std::string all = r.All();
    return all.find("runtime error") != std::string::npos ||
           all.find("AddressSanitizer") != std::string::npos;
}

}  // namespace

// Every window the engine knows, a speaker for each message, a choice at the
// end: a loaded save reaches every place that places text by the window
// definitions and by the choice window's numbers.
TEST(SaveRun, CraftedSavesWithACorrectChecksumLoadAndPlayOn) {
    Game g;
    g.Script("open",
             "auto_ret_off\n"
             "window 0 20 400 0 0 16 20 26 3 NULL 0 0\n"
             "window 2 30 355 0 0 12 6 7 1 NULL 0 0\n"
             "window 3 40 40 0 0 10 10 24 10 NULL 0 0\n"
             "window_sel 1 0 0 0 0 0 100 0 0 0 0 NULL 0 0\n"
             "vo t001\nmsg2 ユキ\n「一つ目の言葉」\nret\n"
             "vo t002\nmsg2 ユキ\n二つ目の言葉\nret\n"
             "vo t003\nmsg2 ユキ\n三つ目の言葉\nret\n"
             "def_sel 左へ\ndef_sel 右へ\nselect2 1\nB=S\n");
    g.Run("click\nsave 3\n");
    const std::string good = g.dir.Read("Save003.dat");
    ASSERT_EQ(good.size(), sizeof(tagSAVE_DATA));

    // Offsets of the layout, written as numbers.
    constexpr size_t kWrite = 3432, kCount = 3440, kWindow = 3024, kWindow0 = 1930676,
                     kWindow2 = 1930780, kWindow3 = 1930884, kSelArgs = 3128, kLineId = 2956,
                     kLayers = 2544, kEntries = 3444, kEntry = 3764;
    constexpr uint32_t kMax = 0x7FFFFFFF, kMin = 0x80000000;
    // A window definition's ten numbers at v, v - 1, ... v - 9.
    using Fields = std::vector<std::pair<size_t, uint32_t>>;
    auto window = [](size_t at, uint32_t v) {
        Fields all;
        for (int i = 0; i < 10; ++i) all.push_back({at + 4 * i, v - static_cast<uint32_t>(i)});
        return all;
    };
    auto both = [](Fields a, const Fields& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Fields fields;
        bool novel;  // novel mode on: window 3 is the current window
    };
    const Case cases[] = {
        {"write index -1", {{kWrite, 0xFFFFFFFF}}, false},
        {"write index -1000", {{kWrite, static_cast<uint32_t>(-1000)}}, false},
        {"write index -511", {{kWrite, static_cast<uint32_t>(-511)}}, false},
        {"write index INT_MAX", {{kWrite, kMax}}, false},
        {"write index INT_MIN", {{kWrite, kMin}}, false},
        {"count -1 and write index 512", {{kCount, 0xFFFFFFFF}, {kWrite, 512}}, false},
        {"count INT_MAX", {{kCount, kMax}}, false},
        {"count INT_MIN", {{kCount, kMin}}, false},
        {"current window near INT_MAX", window(kWindow, kMax), false},
        {"window 0 near INT_MAX", window(kWindow0, kMax), false},
        {"window 2 near INT_MAX", window(kWindow2, kMax), false},
        {"windows 3 and current near INT_MAX, novel mode", both(window(kWindow3, kMax), window(kWindow, kMax)), true},
        {"windows near INT_MIN", both(window(kWindow, kMin + 10), window(kWindow2, kMin + 10)), false},
        {"choice window near INT_MAX", window(kSelArgs, kMax), false},
        {"line identifiers", {{kLineId, kMax}, {kEntries + kEntry * 1, kMin}}, false},
        {"layer values", {{kLayers, kMax}, {kLayers + 20, kMin}, {kLayers + 40, kMax}, {kLayers + 60, kMin}}, false},
        {"entry text origin and layers",
         {{kEntries + 3752, kMax}, {kEntries + 3756, kMin}, {kEntries + 3372, kMax}}, false},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        for (auto& [at, v] : c.fields) PutU32(bytes, at, v);
        if (c.novel) bytes[176 + 2022] = 1;
        PutU32(bytes, 0, Checksum(bytes));
        g.dir.Write("Save003.dat", bytes);
        // Load, the next message, the backlog opened and closed, the message
        // again, and the choice picked.
        // A save whose line identifier is out of range starts at the first
        // message: the lines after the choice take it there.
        RunResult r = g.Run("load 3\nclick\nwheel up\nkey Left\nrclick\nclick\nkey Down\nkey Enter\n"
                            "click\nclick\nkey Down\nkey Enter\n");
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.All();
        EXPECT_FALSE(SanitizerSpoke(r)) << c.what << "\n" << r.All();
        ASSERT_NE(g.Record(), nullptr) << c.what << "\n" << r.All();
        const tagSAVE_DATA& rec = *g.Record();
        EXPECT_TRUE(rec.vars['B' - 'A'] == 1 || rec.vars['B' - 'A'] == 2) << c.what << "\n" << r.All();
        EXPECT_GE(rec.backlogWrite, 0) << c.what;
        EXPECT_LT(rec.backlogWrite, 512) << c.what;
        EXPECT_GE(rec.backlogCount, 0) << c.what;
        EXPECT_LE(rec.backlogCount, 512) << c.what;
    }
}

TEST(SaveRun, ASaveInRangeIsWrittenBackByteForByteAfterALoad) {
    Game g;
    RunResult first = g.Run("click\nsave 3\n");
    const std::string saved = g.dir.Read("Save003.dat");
    ASSERT_EQ(saved.size(), sizeof(tagSAVE_DATA)) << first.All();
    // Loaded and saved again at once, in the same message.
    RunResult again = g.Run("load 3\nsave 4\n");
    EXPECT_EQ(g.dir.Read("Save004.dat"), saved) << again.All();
}

// `vo`, text, `key`, text without a `vo`, `ret`: the second entry continues
// the message the first began.
TEST(SaveRun, AMessageAfterKeyWithoutItsOwnVoiceKeepsItsScene) {
    Game g;
    g.dir.Write("cg/bg01.bmp", SolidBmp(800, 600, 0x3060C0));
    // Read text keeps the colour of unread text, so that the pictures of a
    // first run and of a run again match.
    g.dir.Write("talex.ini", "[Message]\r\nReaded=0\r\n");
    g.Script("open",
             "auto_ret_off\n"
             "window 0 20 400 0 0 16 20 26 3 NULL 0 0\n"
             "bg1 bg01\n"
             "vo t001\n一つ目の言葉\nkey\n二つ目の言葉\nret\n"
             "vo t002\n三つ目の言葉\nret\n");
    // At the end of the second text: the page shows both, on the background.
    RunResult atEnd = g.Run("click\nsave 3\n", "at-end.bmp");
    const std::string seen = g.dir.Read("at-end.bmp");
    ASSERT_EQ(seen.size(), 54u + 800 * 600 * 3) << atEnd.All();
    ASSERT_EQ(ShotPixel(seen, 5, 5), 0x3060C0u);
    ASSERT_NE(g.Record(), nullptr);
    const int entries = g.Record()->backlogCount;
    EXPECT_EQ(entries, 2);
    const std::string save = g.dir.Read("Save003.dat");
    ASSERT_EQ(save.size(), sizeof(tagSAVE_DATA));
    EXPECT_STREQ(save.c_str() + 2224, "bg01") << "the save keeps the background";

    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        // The load runs the message again from its `vo`; one click passes the
        // `key`.
        {"load", "load 3\nclick\n"},
        // Closing the backlog resumes from the newest entry, i.e. from the
        // `vo` that began the message.
        {"backlog closed", "click\nwheel up\nkey Left\nclick\nclick\n"},
    };
    for (const Case& c : cases) {
        RunResult r = g.Run(c.input, "after.bmp");
        EXPECT_FALSE(r.HasPrefix("[box]")) << c.what << "\n" << r.All();
        ASSERT_NE(g.Record(), nullptr) << c.what;
        EXPECT_STREQ(g.Record()->layerNames[0], "bg01") << c.what;
        EXPECT_EQ(g.Voice(), "t001") << c.what;
        EXPECT_EQ(g.Record()->backlogCount, entries) << c.what << ": no entry twice";
        // The same picture: the background and the page, each text once.
        EXPECT_TRUE(g.dir.Read("after.bmp") == seen) << c.what << "\n" << r.All();
    }
}
