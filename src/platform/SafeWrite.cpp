#include "platform/SafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace talex {

namespace {

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool SameFile(int fd, const char* path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // mkstemp creates the file with O_EXCL: a link or a file already at the
    // temporary name makes it pick another name, never write through it.
    std::string tmpl = dir + "/." + base + ".XXXXXX";
    std::vector<char> name;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        name.assign(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        fd = ::mkstemp(name.data());
        if (fd < 0) return false;
        // The lock marks the temporary as being written until it is renamed:
        // the start-up clean-up of another process leaves it alone. That
        // clean-up may have taken the name away between the create and the
        // lock, in which case another name is taken. Where the file system
        // has no locks, the clean-up cannot take one either and removes
        // nothing, so the write goes on without.
        LockExclusive(fd);
        if (!SameFile(fd, name.data())) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    // mkstemp makes the file private (0600); saves and settings are the
    // player's ordinary files, so they get the usual mode under the umask.
    // The player can always read and write back their own file, however the
    // umask reads (some C libraries answer 0777): a save of mode 000 could
    // never be loaded.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, (0666 & ~mask) | S_IRUSR | S_IWUSR);
    bool ok = WriteAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    // rename replaces a link at the final name by the file itself. It runs
    // while the lock is held, so the temporary name never exists unlocked.
    if (!ok || std::rename(name.data(), path.c_str()) != 0) {
        ::unlink(name.data());
        ::close(fd);
        return false;
    }
    ::close(fd);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int CreateFreshFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsTemporaryName(std::string_view entry, const std::function<bool(std::string_view)>& isTarget) {
    // "." + the target's name + "." + the six letters or digits mkstemp chose.
    constexpr size_t kSuffix = 7;
    if (entry.size() < 1 + 1 + kSuffix || entry[0] != '.') return false;
    std::string_view suffix = entry.substr(entry.size() - kSuffix);
    if (suffix[0] != '.') return false;
    for (char c : suffix.substr(1))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return isTarget(entry.substr(1, entry.size() - 1 - kSuffix));
}

int RemoveStaleTemporaries(const std::string& folder,
                           const std::function<bool(std::string_view)>& isTarget) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return 0;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return 0;
    }
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        if (!IsTemporaryName(e->d_name, isTarget)) continue;
        // Never through a link, never waiting on a FIFO; only the player's
        // own regular files.
        int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // A writer still at work holds the lock; a temporary left by a
        // process that ended holds none, since the lock ends with it.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The name must still be the file locked: a writer renames its
            // temporary away only while holding the lock, so it cannot move
            // between this check and the removal.
            struct stat now;
            if (::fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
                now.st_ino == st.st_ino && ::unlinkat(dfd, e->d_name, 0) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

}  // namespace talex
