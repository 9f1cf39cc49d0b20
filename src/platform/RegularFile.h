// Opening the files the engine reads so that nothing planted at their names
// can stop it. A game folder or a save someone sent may hold a FIFO, a
// device or a folder where a file is expected: opening a FIFO for reading
// waits for a writer for ever, and reading a folder fails in ways the
// standard streams turn into exceptions. Every reader of the game's and the
// player's files opens them here; anything but a regular file is treated as
// missing.
#pragma once

#include <cstddef>
#include <string>

namespace talex {

// Opens `path` for reading when it names a regular file (a link to one is
// followed). Answers the descriptor (close-on-exec, blocking reads), or -1
// for a missing file, a folder, a FIFO, a device or a socket. The open
// itself never waits.
int OpenRegularFile(const std::string& path);

// Opens `path` for writing (created when missing, truncated) under the same
// rule: a FIFO, a device or a folder at the name is refused, never waited on.
int OpenRegularFileForWriting(const std::string& path, int mode = 0644);

enum class FileRead {
    kOk,          // the whole file, or its first `limit` bytes
    kMissing,     // nothing there (or nothing that may be opened)
    kNotRegular,  // a folder, a FIFO, a device or a socket
    kError,       // opened, but a read failed
};

// Reads the regular file at `path` into `out`: the whole file, or its first
// `limit` bytes when it is longer (`*truncated` then says so). `out` is
// empty unless the answer is kOk.
FileRead ReadRegularFile(const std::string& path, std::string& out, size_t limit,
                         bool* truncated = nullptr);

}  // namespace talex
