// The script checker: reads every script of a game through the engine's own
// reader and command table, without running anything, and reports what
// would stop or quietly spoil a run (statements the engine cannot take,
// missing jump targets and files, read-tracking traps).
#pragma once

#include <string>
#include <vector>

namespace talex {

enum class CheckSeverity { kError, kWarning, kNote };

struct CheckFinding {
    std::string script;  // "scr\name.scr", UTF-8
    int line = 0;
    CheckSeverity severity = CheckSeverity::kError;
    std::string message;  // UTF-8
};

// Checks the scripts of the game in the current folder. The process
// archives (g_scrArc, g_cgArc, g_wavArc) must be open as at start-up, or
// null where the game has none; loose files are found as the engine finds
// them. Findings come sorted by script, then line. The checker installs a
// quiet host and clock of its own (the reader reports through the host) and
// leaves them installed; a program that runs the engine afterwards installs
// its own again.
std::vector<CheckFinding> CheckGameScripts();

// Checks the named scripts only ("scr\name.scr", CP932); the other scripts
// of the game still count as targets of `change`.
std::vector<CheckFinding> CheckScripts(const std::vector<std::string>& cp932Paths);

// The script paths of the game ("scr\name.scr", CP932): the loose files of
// the scr folder and the entries of the script archive and its overlay,
// each name once (without regard to ASCII case), sorted.
std::vector<std::string> GameScriptPaths();

// "scr\name.scr:LINE: error: message" (the form editors and CI read).
std::string FormatFinding(const CheckFinding& f);
// A JSON array of objects {"file", "line", "severity", "message"}.
std::string FindingsJson(const std::vector<CheckFinding>& findings);

}  // namespace talex
