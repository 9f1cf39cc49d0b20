// Shared helpers of the file and archive tests: a scratch game folder made
// the current folder for the test, and archives built byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/Scramble.h"

namespace talex::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An indexed archive: header, index (optionally scrambled), data in order.
// `name` is copied into the 24-byte field as given (up to 24 bytes, so a
// 24-byte name has no NUL).
struct ArchiveEntry {
    std::string name;
    Bytes data;
};
inline Bytes BuildArchive(const std::vector<ArchiveEntry>& entries, bool scrambled) {
    Bytes out(16 + 32 * entries.size(), 0);
    PutU32(out, 0, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t e = 16 + 32 * i;
        PutU32(out, e, uint32_t(out.size()));
        PutU32(out, e + 4, uint32_t(entries[i].data.size()));
        std::memcpy(&out[e + 8], entries[i].name.data(),
                    std::min<size_t>(24, entries[i].name.size()));
        out.insert(out.end(), entries[i].data.begin(), entries[i].data.end());
    }
    if (scrambled) XorScramble(out.data() + 16, 32 * entries.size(), 0);
    return out;
}

// Runs each test in its own empty folder, made the current folder (the
// engine resolves game paths against it).
class GameFolderTest : public ::testing::Test {
   protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir_ = buf;
        char tmpl[] = "/tmp/talex-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(oldDir_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    const std::string& dir() const { return dir_; }

   private:
    std::string oldDir_, dir_;
};

}  // namespace talex::test
