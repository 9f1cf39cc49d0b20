// Writing a whole file so that a crash, a full disk or a power cut leaves the
// old file or the new one, never a torn one, and so that a link planted at
// the file's name or beside it is replaced, never followed.
#pragma once

#include <cstddef>
#include <string>

namespace talex {

// Writes `size` bytes to a new temporary file in the folder of `path`
// (created exclusively, never through a link), flushes it to the disk,
// renames it over `path` and flushes the folder. False, with `path`
// untouched and no temporary file left, when any step fails.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace talex
