// The single-instance lock: an advisory lock on a file named after the
// mutex name in a folder only the player owns ($XDG_RUNTIME_DIR, else
// /tmp/talex-<uid> made with mode 0700), held until the object dies.
#pragma once

#include <string>

namespace talex {

class CMutex {
public:
    enum class Result {
        Acquired,       // this copy holds the lock
        HeldElsewhere,  // another running copy holds it
        Unguarded,      // no lock could be made; the program runs without one
    };

    ~CMutex();
    Result SingleInstance(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace talex
