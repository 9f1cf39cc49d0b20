// A fresh folder under /tmp for one test, removed afterwards, with helpers
// to write files into it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace talex::test {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/talex-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    // Writes bytes to a file below the folder, making its folders.
    void Write(const std::string& rel, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(path_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(path_ + "/" + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& rel) const {
        return std::filesystem::exists(std::filesystem::path(path_) / rel);
    }

private:
    std::string path_;
};

// Changes the current folder for the life of the object.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    ~ScopedChdir() { (void)!chdir(old_.c_str()); }

private:
    std::string old_;
};

}  // namespace talex::test
