// The command table: one row per script keyword, from the keyword to its
// handler with the fixed parameters the row adds.
#pragma once

namespace talex {

class CScript;

struct CommandRow {
    const char* keyword;
    bool (CScript::*handler)(const CommandRow& row);
    // The arguments a handler reads, one letter each: v value, n name,
    // w word, k token, a any (read and dropped), t text (up to 1023 bytes).
    const char* args;
    // The fixed parameters of the row: a transition, loop or size word of
    // the family, and two numbers (channel, speed, flag...).
    const char* fixed;
    int p1;
    int p2;
};

// The row of a keyword (whole token, byte for byte, case-sensitive), or null.
const CommandRow* FindCommand(const char* token);

// Every row, for listings and tests.
const CommandRow* CommandTable(int* count);

}  // namespace talex
