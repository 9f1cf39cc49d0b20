// talex-pack check: the script checker over a game folder.
#pragma once

namespace talex {

// Takes the arguments after "check": [--game DIR] [--json] [SCRIPT...].
// Exit status 0 when no error was found, 1 otherwise, 2 for a wrong command line.
int CheckCommand(int argc, char** argv);

}  // namespace talex
