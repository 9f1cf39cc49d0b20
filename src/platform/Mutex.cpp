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
    std::string path = dir && *dir ? std::string(dir) + "/" + name
                                    : "/tmp/" + name + "-" + std::to_string(getuid());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace talex
