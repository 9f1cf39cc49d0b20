// The single-instance lock: an advisory lock on a file named after the
// mutex name in $XDG_RUNTIME_DIR (else /tmp), held until the object dies.
#pragma once

#include <string>

namespace talex {

class CMutex {
public:
    ~CMutex();
    // False when another process holds the lock. A lock file that cannot be
    // made in $XDG_RUNTIME_DIR is made in /tmp; one that cannot be made at
    // all does not stop the program.
    bool SingleInstance(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace talex
