// The command line shared by the window and the headless run.
#pragma once

#include <string>
#include <vector>

namespace talex {

struct CommandLine {
    bool help = false;              // --help, -h: the usage on stdout
    bool version = false;           // --version
    bool headless = false;
    std::string gameDir;            // --game, as given
    std::vector<std::string> words; // arguments that are not options
    // Headless only.
    std::string inputFile;
    bool autoPlay = false;
    long steps = -1;
    std::string startTime;          // YYYY-MM-DDTHH:MM:SS
    std::string dumpRecord;
    std::string screenshot;
    double maxTime = -1;            // --max-time: seconds of virtual time, -1 for no limit
    std::string traceFile;          // --trace
    std::string dumpAudio;          // the mixed output as a WAVE file
    std::string frameLog;           // --frame-log: one line per display frame
    // The window only: what the player does, written as a headless input file.
    std::string recordFile;
    // Compose and present every frame, changed or not (window and headless).
    bool composeEveryFrame = false;
};

// Parses argv; on a bad argument answers false with a message in `error`.
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);

// The usage text of the talex program (--help).
const char* UsageText();
// "NAME VERSION" and the line about the port, for --version of each program.
std::string VersionText(const char* program);

// The game folder: --game, else the current folder when it holds game data,
// else the bundled demo game beside the executable. Answers an absolute path.
std::string ChooseGameFolder(const std::string& given);

// The folder of the running executable.
std::string ExecutableFolder();

// The configuration file's name: the executable's base name with ".ini".
std::string IniFileName();

}  // namespace talex
