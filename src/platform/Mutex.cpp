#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talex {

namespace {

// A folder that only this user can write in: owned by us, a real folder
// (not a link), with no rights for the group or others.
bool PrivateFolder(const std::string& dir) {
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is ours, else a folder of our own in /tmp made
// with mode 0700; empty when neither can be had (another user made the /tmp
// folder first, say).
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && PrivateFolder(runtime)) return runtime;
    std::string dir = "/tmp/talex-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return PrivateFolder(dir) ? dir : std::string();
}

}  // namespace

CMutex::~CMutex() {
    if (fd_ >= 0) close(fd_);
}

CMutex::Result CMutex::SingleInstance(const std::string& name) {
    std::string dir = LockFolder();
    // Only another holder refuses the start: a lock that cannot be made at
    // all lets this copy run unguarded.
    if (dir.empty()) return Result::Unguarded;
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Unguarded;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unguarded;
    }
    fd_ = fd;
    return Result::Acquired;
}

}  // namespace talex
