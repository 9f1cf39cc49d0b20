/*
 * CFile wraps one POSIX file descriptor for a game-relative name that ResolveGamePath turns into a
 * path. Open closes any earlier descriptor, then opens for reading or writing. Read and Write loop
 * until n bytes are done, retrying on EINTR. Size, seek and modification-time queries use fstat
 * and lseek on that same descriptor. fd_ is -1 while closed, and each member that uses the
 * descriptor checks that first.
 */
#include "files/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace talex {
namespace {

// Gives the descriptor's modification time as local broken-down time; false for a negative
// descriptor or a failed fstat or localtime_r.
bool LastWriteTime(int fd, std::tm& out) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    time_t t = st.st_mtime;
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace

CFile::~CFile() { Close(); }

bool CFile::Open(const std::string& name, int access) {
    // Closing first means reopening the same object never keeps the earlier descriptor, even when
    // this open fails.
    Close();
    std::string path = ResolveGamePath(name);
    // An empty result means the name could not be resolved.
    if (path.empty()) return false;
    if (access == kRead) {
        // Only a regular file is a file of the game: a folder, a FIFO or a
        // device at the name is missing, and opening it never waits.
        fd_ = OpenRegularFile(path);
        if (fd_ < 0) return false;
        // The fadvise result is ignored, so a refused hint never fails Open.
        posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
    } else if (access == kWrite) {
        fd_ = OpenRegularFileForWriting(path);
        if (fd_ < 0) return false;
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else {
        // Any other value, such as kRead | kWrite (3), fails and leaves the object closed.
        return false;
    }
    return IsOpen();
}

void CFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int CFile::Read(void* buffer, int n) {
    if (fd_ < 0 || n <= 0) return 0;
    char* p = static_cast<char*>(buffer);
    int done = 0;
    while (done < n) {
        ssize_t r = ::read(fd_, p + done, size_t(n - done));
        if (r < 0 && errno == EINTR) continue;
        // An error after some bytes answers those bytes, so a caller can tell a failure from end
        // of file only by comparing the count with n.
        if (r < 0) return done > 0 ? done : 0;
        if (r == 0) break;
        done += int(r);
    }
    return done;
}

int CFile::Write(const void* buffer, int n) {
    if (fd_ < 0 || n <= 0) return 0;
    const char* p = static_cast<const char*>(buffer);
    int done = 0;
    while (done < n) {
        ssize_t w = ::write(fd_, p + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        // A zero-byte write also ends the loop, so a write that makes no progress cannot spin
        // forever.
        if (w <= 0) break;
        done += int(w);
    }
    return done;
}

int CFile::Size() {
    int64_t size = Size64();
    // A 3 GB file answers INT_MAX (2147483647) rather than a wrapped negative size.
    return size > INT_MAX ? INT_MAX : int(size);
}

int64_t CFile::Size64() {
    struct stat st;
    // A closed file or a failed fstat answers 0, the same as an empty file.
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return st.st_size;
}

bool CFile::Seek(int64_t distance, Origin origin) {
    if (fd_ < 0) return false;
    if (origin != kBegin && origin != kCurrent && origin != kEnd) return false;
    int whence = origin == kBegin ? SEEK_SET : origin == kCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, off_t(distance), whence) >= 0;
}

bool CFile::TimeText(std::string& out) {
    // "Error" is set first so that out holds it on every failing path.
    out = "Error";
    std::tm tm;
    if (!LastWriteTime(fd_, tm)) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    out = buf;
    return true;
}

bool CFile::TimeNumbers(int& date, int& time) {
    date = 0;
    time = 0;
    std::tm tm;
    if (!LastWriteTime(fd_, tm)) return false;
    // tm_year counts from 1900 and tm_mon from 0, hence the adjustments. The month and day each
    // take two decimal digits.
    date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    // 13:05:09 gives 130509.
    time = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
    return true;
}

bool CFile::Delete(const std::string& name) {
    std::string path = ResolveGamePath(name);
    // Works on the name alone, with no open CFile involved; false when the name cannot be resolved
    // or unlink fails.
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace talex
