// The trace of a run (headless --trace): one line for every statement run
// and one for every present, each with the clock's milliseconds, so that an
// author or a test can see what a run did and when. The lines go to the
// file as they come, so a long run (or one that never ends) keeps nothing
// of it in memory, and a run cut short leaves what it did so far.
#pragma once

#include <string>

namespace talex {

// Starts tracing into a new file at `path` (whatever was at the name is
// replaced, never written through). False when it cannot be created.
bool StartTrace(const std::string& path);
bool Tracing();
// Adds one line (without its line end).
void TraceLine(const std::string& line);
// Ends the trace and closes its file; false when a line could not be written.
bool EndTrace();

}  // namespace talex
