#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace talex {

namespace {

// O_NONBLOCK lets the open of a FIFO return at once instead of waiting for
// the other end; the type is then checked on the descriptor itself, so a
// name swapped between a check and the open cannot slip through. Regular
// files ignore the flag, but it is cleared so that no read behaves otherwise.
int OpenChecked(const std::string& path, int flags, int mode, bool* notRegular = nullptr) {
    if (notRegular) *notRegular = false;
    if (path.empty()) return -1;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (notRegular) *notRegular = true;
        ::close(fd);
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path) { return OpenChecked(path, O_RDONLY, 0); }

int OpenRegularFileForWriting(const std::string& path, int mode) {
    // O_TRUNC is applied only after the check: truncating first would empty
    // whatever the name turned out to be.
    int fd = OpenChecked(path, O_WRONLY | O_CREAT, mode);
    if (fd >= 0 && ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

FileRead ReadRegularFile(const std::string& path, std::string& out, size_t limit,
                         bool* truncated) {
    out.clear();
    if (truncated) *truncated = false;
    bool notRegular = false;
    int fd = OpenChecked(path, O_RDONLY, 0, &notRegular);
    if (fd < 0) {
        if (notRegular) return FileRead::kNotRegular;
        // A socket does not open at all; it is still something other than
        // a file, not a missing one.
        struct stat st;
        return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? FileRead::kNotRegular
                                                                      : FileRead::kMissing;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size) < limit ? static_cast<size_t>(st.st_size) : limit);
    char buf[65536];
    FileRead result = FileRead::kOk;
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            result = FileRead::kError;
            break;
        }
        if (r == 0) break;
        size_t room = limit - out.size();
        if (static_cast<size_t>(r) > room) {
            out.append(buf, room);
            if (truncated) *truncated = true;
            break;
        }
        out.append(buf, static_cast<size_t>(r));
        if (out.size() == limit) {
            // Exactly at the limit: one more byte tells whether the file is longer.
            char one;
            ssize_t more;
            do {
                more = ::read(fd, &one, 1);
            } while (more < 0 && errno == EINTR);
            if (more > 0 && truncated) *truncated = true;
            break;
        }
    }
    ::close(fd);
    if (result != FileRead::kOk) out.clear();
    return result;
}

}  // namespace talex
