// The trace of a run (headless --trace): one line for every statement run
// and one for every present, each with the clock's milliseconds, so that an
// author or a test can see what a run did and when.
#pragma once

#include <string>

namespace talex {

void StartTrace();
bool Tracing();
// Adds one line (without its line end).
void TraceLine(const std::string& line);
// The lines so far, each ended by "\n"; the trace is left empty.
std::string TakeTrace();

}  // namespace talex
