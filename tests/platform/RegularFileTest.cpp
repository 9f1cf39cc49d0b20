// The readers' one way in: only a regular file is read, and nothing placed
// at a name (a folder, a FIFO, a link to either) stops the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "support/TempDir.h"

using namespace talex;
using talex::test::TempDir;

namespace {
// A FIFO makes an open wait for a writer: the alarm ends a test that hangs.
struct HangGuard {
    HangGuard() { alarm(30); }
    ~HangGuard() { alarm(0); }
};
}  // namespace

TEST(RegularFile, OnlyRegularFilesAreRead) {
    HangGuard guard;
    TempDir dir;
    dir.Write("file", "contents");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const char* target : {"file", "folder", "fifo", "nothing"})
        ASSERT_EQ(symlink(target, (dir / (std::string("to-") + target)).c_str()), 0);
    const struct {
        const char* name;
        FileRead result;
    } cases[] = {
        {"file", FileRead::kOk},          {"to-file", FileRead::kOk},
        {"folder", FileRead::kNotRegular}, {"to-folder", FileRead::kNotRegular},
        {"fifo", FileRead::kNotRegular},   {"to-fifo", FileRead::kNotRegular},
        {"nothing", FileRead::kMissing},   {"to-nothing", FileRead::kMissing},
        {"/dev/null", FileRead::kNotRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.name[0] == '/' ? std::string(c.name) : dir / c.name;
        std::string out = "stale";
        EXPECT_EQ(ReadRegularFile(path, out, 100), c.result);
        EXPECT_EQ(out, c.result == FileRead::kOk ? "contents" : "");
        int fd = OpenRegularFile(path);
        EXPECT_EQ(fd >= 0, c.result == FileRead::kOk);
        if (fd >= 0) close(fd);
    }
    // Writing refuses the same names, and never empties what is behind them.
    EXPECT_LT(OpenRegularFileForWriting(dir / "fifo"), 0);
    EXPECT_LT(OpenRegularFileForWriting(dir / "folder"), 0);
    int fd = OpenRegularFileForWriting(dir / "file");
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(dir.Read("file"), "");
}

TEST(RegularFile, ALimitReadsTheBeginningAndSaysSo) {
    TempDir dir;
    dir.Write("ten", "0123456789");
    const struct {
        size_t limit;
        const char* read;
        bool truncated;
    } cases[] = {{0, "", true}, {4, "0123", true}, {9, "012345678", true}, {10, "0123456789", false},
                 {11, "0123456789", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string out;
        bool truncated = !c.truncated;
        EXPECT_EQ(ReadRegularFile(dir / "ten", out, c.limit, &truncated), FileRead::kOk);
        EXPECT_EQ(out, c.read);
        EXPECT_EQ(truncated, c.truncated);
    }
}
