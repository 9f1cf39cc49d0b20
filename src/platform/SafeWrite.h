// Writing a whole file so that a crash, a full disk or a power cut leaves the
// old file or the new one, never a torn one, and so that a link planted at
// the file's name or beside it is replaced, never followed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace talex {

// Writes `size` bytes to a new temporary file in the folder of `path`
// (created exclusively, never through a link), flushes it to the disk,
// renames it over `path` and flushes the folder. False, with `path`
// untouched and no temporary file left, when any step fails.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

// Creates `path` anew for a file written as it goes (a trace): whatever is
// at the name (a file, a link, a FIFO) is removed first, never followed or
// opened, and the new file is created exclusively, so nothing planted at
// the name between the two is written through either. Answers the
// descriptor, or -1 (a folder at the name, a folder that cannot be written).
int CreateFreshFile(const std::string& path);

// Whether a folder entry is a temporary file WriteFileAtomic makes for a
// target whose name `isTarget` accepts.
bool IsTemporaryName(std::string_view entry, const std::function<bool(std::string_view)>& isTarget);

// Removes from `folder` the temporary files a write left behind when its
// process ended before the rename (a crash, a kill, a power cut): those of
// the targets `isTarget` accepts, regular files of this user that no
// writer holds. A write in progress, in this process or another, keeps its
// temporary. Answers how many were removed.
int RemoveStaleTemporaries(const std::string& folder,
                           const std::function<bool(std::string_view)>& isTarget);

}  // namespace talex
