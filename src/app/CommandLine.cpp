/*
 * Turns the talex program's arguments into a CommandLine, supplies its help and version texts, and
 * finds the folders and file names the program starts from. ParseCommandLine reads every argument
 * in one pass and checks the combinations of options only after the loop, so their order on the
 * line does not matter. ExecutableFolder and IniFileName both take the program's path from
 * /proc/self/exe. ChooseGameFolder falls back on ExecutableFolder to find the bundled demo game.
 */
#include "app/CommandLine.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "platform/Paths.h"

namespace talex {

bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error) {
    // Takes the argument after option i as its value and moves i past it, so the loop never reads
    // the value as an option. When option i is last, it fails with a message such as "--game needs
    // a value".
    auto needValue = [&](int& i, std::string& into) {
        if (i + 1 >= argc) {
            error = std::string(argv[i]) + " needs a value";
            return false;
        }
        into = argv[++i];
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--game") {
            if (!needValue(i, out.gameDir)) return false;
        } else if (a == "--input") {
            if (!needValue(i, out.inputFile)) return false;
        } else if (a == "--auto") {
            out.autoPlay = true;
        } else if (a == "--steps") {
            std::string v;
            if (!needValue(i, v)) return false;
            char* end = nullptr;
            // strtol leaves end on the first character it did not use, so "12x" stops at 'x' and
            // is rejected. An empty value and negative numbers are rejected too, which keeps -1
            // free to mean that no --steps was given.
            out.steps = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || out.steps < 0) {
                error = "--steps needs a number";
                return false;
            }
        } else if (a == "--time") {
            if (!needValue(i, out.startTime)) return false;
        } else if (a == "--dump-record") {
            if (!needValue(i, out.dumpRecord)) return false;
        } else if (a == "--screenshot") {
            if (!needValue(i, out.screenshot)) return false;
        } else if (a == "--max-time") {
            std::string v;
            if (!needValue(i, v)) return false;
            // Read without the locale: "1.5" is one and a half seconds
            // anywhere. (A stream in the classic locale: not every C++
            // library has from_chars for doubles.) Only digits and a point
            // may start it, the whole value must be read.
            std::istringstream in(v);
            in.imbue(std::locale::classic());
            // The first-character test turns away leading spaces, signs and words such as "inf",
            // and the peek at the end turns away trailing text. So "1.5s" and "2 " fail, while
            // ".5" and "3" pass.
            bool read = !v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.') &&
                        static_cast<bool>(in >> std::noskipws >> out.maxTime) &&
                        in.peek() == std::char_traits<char>::eof();
            // Written as !(maxTime >= 0) so that a value comparing false with everything is
            // rejected along with negative ones; -1 stays reserved for no limit.
            if (!read || !(out.maxTime >= 0) || out.maxTime > 1e9) {
                error = "--max-time needs a number of seconds";
                return false;
            }
        } else if (a == "--trace") {
            if (!needValue(i, out.traceFile)) return false;
        } else if (a == "--dump-audio") {
            if (!needValue(i, out.dumpAudio)) return false;
        } else if (a == "--frame-log") {
            if (!needValue(i, out.frameLog)) return false;
        } else if (a == "--record") {
            if (!needValue(i, out.recordFile)) return false;
        } else if (a == "--compose-every-frame") {
            out.composeEveryFrame = true;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            out.words.push_back(a);
        }
    }
    // Each headless-only option counts as given when it differs from its default, so "--steps 0"
    // or "--max-time 0" without --headless is an error. --game, --compose-every-frame and the
    // words are allowed either way.
    if (!out.headless && (!out.inputFile.empty() || out.autoPlay || out.steps >= 0 ||
                          !out.startTime.empty() || !out.dumpRecord.empty() ||
                          !out.screenshot.empty() || out.maxTime >= 0 || !out.traceFile.empty() ||
                          !out.dumpAudio.empty() || !out.frameLog.empty())) {
        error = "--input, --auto, --steps, --time, --max-time, --trace, --dump-record, "
                "--screenshot, --dump-audio and --frame-log need --headless";
        return false;
    }
    if (out.headless && !out.recordFile.empty()) {
        error = "--record is for the window; a headless run takes its input from --input";
        return false;
    }
    if (!out.inputFile.empty() && out.autoPlay) {
        error = "--input and --auto exclude each other";
        return false;
    }
    return true;
}

const char* UsageText() {
    return "usage: talex [--game DIR] [--record FILE] [--compose-every-frame]\n"
           "             [OpenDebugMode|CloseDebugMode]\n"
           "       talex --headless [--game DIR] [--input FILE | --auto] [--steps N]\n"
           "             [--max-time SECONDS] [--trace FILE]\n"
           "             [--time YYYY-MM-DDTHH:MM:SS] [--dump-record FILE]\n"
           "             [--screenshot FILE] [--dump-audio FILE] [--frame-log FILE]\n"
           "             [--compose-every-frame] [OpenDebugMode]\n"
           "       talex --help | --version\n"
           "Plays the game in DIR (else the current folder when it holds a game, else the\n"
           "bundled demo game). --headless runs without a window on a virtual clock, with\n"
           "the player's input read from FILE; see man talex. The scripts of a game are\n"
           "checked with talex-pack check.\n";
}

std::string VersionText(const char* program) {
    return std::string(program) + " " + TALEX_VERSION +
           "\nTALEX for Linux: plays games made for the TALEX 2.70 engine.\n";
}

namespace {

// Joins a relative path onto the current folder without tidying it, so "." becomes something like
// "/srv/game/.". When getcwd fails, the path comes back unchanged.
std::string Absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return p;
    return std::string(cwd) + "/" + p;
}

// Any one of the three names existing is enough, whether it is a file or a folder; each name is
// passed through ResolveGamePath before stat.
bool HoldsGameData(const std::string& dir) {
    for (const char* name : {"scr.dat", "scr/open.scr", "scr\\open.scr"}) {
        std::string p = ResolveGamePath(dir + "/" + name);
        struct stat st;
        if (stat(p.c_str(), &st) == 0) return true;
    }
    return false;
}

}  // namespace

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, n);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// Strips the folder and the last extension from the program's path: "/usr/bin/talex" and
// "talex.bin" both give "talex.ini". The dot > 0 test keeps a name such as ".x" whole, giving
// ".x.ini". Without the link, the name is "talex".
std::string IniFileName() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string name = n > 0 ? std::string(buf, n) : "talex";
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".ini";
}

std::string ChooseGameFolder(const std::string& given) {
    if (!given.empty()) return Absolute(given);
    std::string cwd = Absolute(".");
    // Absolute(".") ends in "/.", and dropping its last two characters leaves the folder itself:
    // "/srv/game/." becomes "/srv/game".
    if (HoldsGameData(cwd)) return cwd.substr(0, cwd.size() - 2);
    // Beside the program in a build folder; installed, in the shared data
    // folder next to the program's bin folder (/usr/bin -> /usr/share/talex).
    for (const char* rel : {"/demo-game", "/../share/talex/demo-game"}) {
        // The first candidate that is a folder wins; it is not checked for game data.
        std::string demo = ExecutableFolder() + rel;
        struct stat st;
        if (stat(demo.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return demo;
    }
    // With no demo folder either, the current folder is answered even though it holds no game
    // data.
    return cwd.substr(0, cwd.size() - 2);
}

}  // namespace talex
