// talex-pack check: opens the game's archives as the engine does at
// start-up and runs the script checker over every script.
#include "Check.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/ArcFile.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "script/ScriptCheck.h"

namespace talex {

namespace {

// Help text, printed to stdout for -h/--help and to stderr after a usage problem.
const char kCheckUsage[] =
    "usage: talex-pack check [--game DIR] [--json] [NAME...]\n"
    "  Reads every script of the game (loose scr/ files and scr.dat with arc2.scr, as\n"
    "  the engine finds them), or only the scripts NAME (open or scr\\open.scr), and\n"
    "  reports one finding a line: scr\\NAME.scr:LINE: error|warning|note: MESSAGE.\n"
    "  --json writes the findings as a JSON array instead. Exit status 1 when an\n"
    "  error was found, 0 otherwise (warnings and notes alone).\n";

// Returns 2, the wrong-command-line status, after naming the problem when one is given.
int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "talex-pack check: %s\n", problem);
    std::fputs(kCheckUsage, stderr);
    return 2;
}

}  // namespace

// Parses the switches, enters the game folder, opens the archives into the shared globals, and
// runs the checker over all scripts or only the named ones. It then clears the globals and prints
// the findings; only errors change the exit status.
int CheckCommand(int argc, char** argv) {
    std::string game;
    bool json = false;
    std::vector<std::string> names;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--game") {
            // --game takes the next argument, so it cannot come last.
            if (i + 1 >= argc) return Usage("--game needs a value");
            game = argv[++i];
        } else if (a == "--json") {
            json = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kCheckUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(("unknown option " + a).c_str());
        } else {
            names.push_back(a);
        }
    }
    // The folder is entered before anything is opened, because the archive names below are
    // relative to it.
    if (!game.empty() && chdir(game.c_str()) != 0) {
        std::fprintf(stderr, "talex-pack check: cannot enter %s\n", game.c_str());
        return 1;
    }
    // As at start-up: each archive with its overlay; any may be missing.
    CArcFile scr, cg, wav;
    // An overlay is attached only when its base archive opened, except arc3.wav, which is attached
    // to wav regardless.
    if (scr.Open("scr.dat", true)) scr.AttachOverlay("arc2.scr", true);
    if (cg.Open("cg.dat", true)) cg.AttachOverlay("arc2.cg", true);
    if (wav.Open("wav.dat", false)) wav.AttachOverlay("arc2.wav", false);
    wav.AttachOverlay("arc3.wav", false);
    // These globals point at the locals above and are cleared after the check, before those locals
    // go out of scope.
    g_scrArc = &scr;
    g_cgArc = &cg;
    g_wavArc = &wav;
    ConfineToGameFolder(true);

    std::vector<CheckFinding> findings;
    if (names.empty()) {
        findings = CheckGameScripts();
    } else {
        std::vector<std::string> paths;
        for (const std::string& n : names) {
            std::string p = Utf8ToCp932(n);
            if (p.find('\\') == std::string::npos && p.find('/') == std::string::npos)
                p = "scr\\" + p;
            if (p.size() < 4 || !EqualsNoCase(p.substr(p.size() - 4), ".scr")) p += ".scr";
            paths.push_back(p);
        }
        findings = CheckScripts(paths);
    }
    g_scrArc = g_cgArc = g_wavArc = nullptr;

    bool error = false;
    // Warnings and notes alone leave the status at 0.
    for (const CheckFinding& f : findings) error = error || f.severity == CheckSeverity::kError;
    if (json) {
        std::fputs(FindingsJson(findings).c_str(), stdout);
    } else {
        for (const CheckFinding& f : findings) std::printf("%s\n", FormatFinding(f).c_str());
    }
    return error ? 1 : 0;
}

}  // namespace talex
