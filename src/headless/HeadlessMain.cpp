#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "graphics/DIB.h"
#include "headless/HeadlessHost.h"
#include "platform/Globals.h"
#include "platform/SafeWrite.h"
#include "story/SaveData.h"

namespace talex {

namespace {

void DumpRecord(const std::string& path) {
    tagSAVE_DATA* copy = new tagSAVE_DATA(g_saveData);
    copy->checksum = RecordChecksum(*copy);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(copy), sizeof *copy);
    delete copy;
    if (!out) std::fprintf(stderr, "talex: cannot write %s\n", path.c_str());
}

// The engine writes files by their CP932 names; the screenshot's path is the
// caller's own (UTF-8, any characters), so the picture is written under a
// plain name in the same folder and then renamed.
void WriteScreenshot(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string tmp = dir + "/.talex-screenshot-" + std::to_string(getpid()) + ".bmp";
    g_screen->BackBuffer()->SaveBmp(tmp, 0, 0, false);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "talex: cannot write %s\n", path.c_str());
    }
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
    // Relative output paths are taken from where the run was started, not
    // from the game folder the engine moves into.
    auto absolute = [](const std::string& p) {
        if (p.empty() || p[0] == '/') return p;
        char cwd[4096];
        return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + p : p;
    };
    cl.dumpRecord = absolute(cl.dumpRecord);
    cl.screenshot = absolute(cl.screenshot);
    cl.frameLog = absolute(cl.frameLog);
    g_composeEveryFrame = cl.composeEveryFrame;
    host.KeepFrameLog(!cl.frameLog.empty());

    SetHost(&host);
    SetClock(&host);
    Engine::Options opts;
    opts.gameDir = ChooseGameFolder(cl.gameDir);
    opts.iniName = IniFileName();
    opts.args = cl.words;
    opts.maxSteps = cl.steps;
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
        if (!cl.frameLog.empty() && !WriteFileAtomic(cl.frameLog, host.FrameLog()))
            std::fprintf(stderr, "talex: cannot write %s\n", cl.frameLog.c_str());
        engine.Destroy();
        host.SetEngine(nullptr);
    }
    return code;
}

}  // namespace talex
