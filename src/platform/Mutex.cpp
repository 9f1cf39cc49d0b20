#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace talex {

CMutex::~CMutex() {
    if (fd_ >= 0) close(fd_);
}

bool CMutex::SingleInstance(const std::string& name) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // /tmp is shared by every user: the lock there carries the user id.
    std::string tmpPath = "/tmp/" + name + "-" + std::to_string(getuid());
    std::string path = dir && *dir ? std::string(dir) + "/" + name : tmpPath;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && path != tmpPath) fd = open(tmpPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Only another holder refuses the start: a lock that cannot be made at
    // all lets this copy run unguarded.
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace talex
