#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "graphics/DIB.h"
#include "headless/HeadlessHost.h"
#include "platform/AudioOutput.h"
#include "platform/Globals.h"
#include "platform/SafeWrite.h"
#include "platform/Speech.h"
#include "platform/Trace.h"
#include "sound/Wave.h"
#include "record/SaveData.h"

namespace talex {

namespace {

constexpr double kStatementsPerSecond = 1e6;

// The output paths are the caller's own (UTF-8, any characters) and are
// written as given.
void DumpRecord(const std::string& path) {
    std::unique_ptr<tagSAVE_DATA> copy(new tagSAVE_DATA(g_saveData));
    copy->checksum = RecordChecksum(*copy);
    if (!WriteFileAtomic(path, copy.get(), sizeof *copy))
        std::fprintf(stderr, "talex: cannot write %s\n", path.c_str());
}

void WriteScreenshot(const std::string& path) {
    std::vector<uint8_t> bmp;
    if (!g_screen->BackBuffer()->EncodeBmp(bmp, 0, 0, false) ||
        !WriteFileAtomic(path, bmp.data(), bmp.size()))
        std::fprintf(stderr, "talex: cannot write %s\n", path.c_str());
}

}  // namespace

int RunHeadless(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(argc, argv, cl, error)) {
        std::fprintf(stderr, "talex: %s\n", error.c_str());
        return 2;
    }
    HeadlessHost host;
    if (!host.Init(cl.startTime, error)) {
        std::fprintf(stderr, "talex: %s\n", error.c_str());
        return 2;
    }
    if (!cl.inputFile.empty()) {
        std::ifstream in(cl.inputFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "talex: cannot read %s\n", cl.inputFile.c_str());
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::deque<InputEvent> events;
        if (!ParseInput(ss.str(), events, error)) {
            std::fprintf(stderr, "talex: %s\n", error.c_str());
            return 2;
        }
        host.SetInput(std::move(events));
    }
    host.SetAuto(cl.autoPlay);
    if (cl.maxTime >= 0) host.SetMaxTime(cl.maxTime);
    // Relative output paths are taken from where the run was started, not
    // from the game folder the engine moves into.
    auto absolute = [](const std::string& p) {
        if (p.empty() || p[0] == '/') return p;
        char cwd[4096];
        return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + p : p;
    };
    cl.dumpRecord = absolute(cl.dumpRecord);
    cl.screenshot = absolute(cl.screenshot);
    cl.traceFile = absolute(cl.traceFile);
    if (!cl.traceFile.empty() && !StartTrace(cl.traceFile))
        std::fprintf(stderr, "talex: cannot write %s\n", cl.traceFile.c_str());
    cl.dumpAudio = absolute(cl.dumpAudio);
    cl.frameLog = absolute(cl.frameLog);
    g_composeEveryFrame = cl.composeEveryFrame;
    host.KeepFrameLog(!cl.frameLog.empty());

    SetHost(&host);
    SetClock(&host);
    // What the window would say aloud, as lines tests can read.
    struct : SpeechOutput {
        void Say(const std::string& utf8) override { std::fprintf(stderr, "[speak] %s\n", utf8.c_str()); }
        void Stop() override {}
    } speech;
    SetSpeechOutput(&speech);
    SetAudioOutput(&host);
    host.KeepAudio(!cl.dumpAudio.empty());
    Engine::Options opts;
    opts.gameDir = ChooseGameFolder(cl.gameDir);
    opts.iniName = IniFileName();
    opts.args = cl.words;
    opts.maxSteps = cl.steps;
    // A script that loops without waiting never moves the virtual clock, so
    // --max-time also bounds the statements: a million for each second, far
    // more than any script that waits for anything runs in that time, so a
    // run that ends on the clock ends exactly where it did before.
    if (cl.maxTime >= 0) {
        long cap = static_cast<long>(cl.maxTime * kStatementsPerSecond);
        if (opts.maxSteps < 0 || cap < opts.maxSteps) opts.maxSteps = cap;
    }
    opts.gamepads = false;
    int code = 0;
    {
        Engine engine(opts);
        host.SetEngine(&engine);
        engine.Construct();
        if (engine.StartUp()) engine.RunLoop();
        if (engine.FatalStartFailure() && !engine.StartedUp()) code = 1;
        if (!cl.dumpRecord.empty()) DumpRecord(cl.dumpRecord);
        if (!cl.screenshot.empty()) {
            if (g_screen && g_screen->IsValid())
                WriteScreenshot(cl.screenshot);
            else
                std::fprintf(stderr, "talex: no screen to write to %s\n", cl.screenshot.c_str());
        }
        if (!cl.traceFile.empty() && Tracing() && !EndTrace())
            std::fprintf(stderr, "talex: cannot write %s\n", cl.traceFile.c_str());
        if (!cl.frameLog.empty() && !WriteFileAtomic(cl.frameLog, host.FrameLog()))
            std::fprintf(stderr, "talex: cannot write %s\n", cl.frameLog.c_str());
        engine.Destroy();
        host.SetEngine(nullptr);
    }
    SetAudioOutput(nullptr);
    SetSpeechOutput(nullptr);
    if (!cl.dumpAudio.empty() && !WriteFileAtomic(cl.dumpAudio, PcmWaveBytes(host.Audio(), kOutputChannels, kOutputRate)))
        std::fprintf(stderr, "talex: cannot write %s\n", cl.dumpAudio.c_str());
    return code;
}

}  // namespace talex
