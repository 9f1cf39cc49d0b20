// Whole-file writes: a link planted at the name is replaced, never written
// through, and a failed write leaves the old file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SafeWrite.h"
#include "support/TempDir.h"

using namespace talex;
using talex::test::TempDir;

namespace {
bool IsLink(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

TEST(SafeWrite, PlantedLinksAreReplacedNotFollowed) {
    TempDir dir, victim;
    victim.Write("profile", "the player's own file\n");
    // A link at the name itself and at the old temporary name beside it.
    for (const char* name : {"talex.ini", "talex.ini.tmp", "Save001.dat"})
        ASSERT_EQ(symlink((victim / "profile").c_str(), (dir / name).c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(dir / "talex.ini", std::string("[Display]\r\n")));
    ASSERT_TRUE(WriteFileAtomic(dir / "Save001.dat", std::string(1000, 'S')));
    EXPECT_EQ(victim.Read("profile"), "the player's own file\n");
    EXPECT_FALSE(IsLink(dir / "talex.ini"));
    EXPECT_EQ(dir.Read("talex.ini"), "[Display]\r\n");
    EXPECT_EQ(dir.Read("Save001.dat"), std::string(1000, 'S'));
    EXPECT_TRUE(IsLink(dir / "talex.ini.tmp")) << "a stray link is left alone, not used";
}

TEST(SafeWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    dir.Write("Save001.dat", "old");
    // A folder at the final name cannot be replaced by a file.
    ASSERT_EQ(mkdir((dir / "Save002.dat").c_str(), 0755), 0);
    EXPECT_FALSE(WriteFileAtomic(dir / "Save002.dat", std::string("new")));
    EXPECT_FALSE(WriteFileAtomic(dir / "missing/Save001.dat", std::string("new")));
    EXPECT_EQ(dir.Read("Save001.dat"), "old");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "no temporary file may be left behind";
    // Written files get the usual mode, not the temporary file's private one.
    ASSERT_TRUE(WriteFileAtomic(dir / "Save003.dat", std::string("x")));
    struct stat st;
    ASSERT_EQ(stat((dir / "Save003.dat").c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(SafeWrite, TheOwnerCanReadAndWriteBackUnderAnyUmask) {
    TempDir dir;
    // Each umask and the mode the written file must get: the umask is kept
    // for the group and the others, never for the owner's own access.
    const struct { mode_t umask; mode_t mode; } cases[] = {
        {022, 0644}, {077, 0600}, {0277, 0600}, {0777, 0600}, {0700, 0666},
    };
    mode_t old = umask(022);
    for (const auto& c : cases) {
        umask(c.umask);
        std::string name = "Save" + std::to_string(c.umask) + ".dat";
        bool written = WriteFileAtomic(dir / name, std::string("slot"));
        umask(022);
        ASSERT_TRUE(written) << std::oct << c.umask;
        struct stat st;
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << std::oct << c.umask;
        EXPECT_EQ(dir.Read(name), "slot");
    }
    umask(old);
}

TEST(SafeWrite, OnlyTemporariesNoWriterHoldsAreRemoved) {
    TempDir dir;
    auto isSave = [](std::string_view n) { return n == "Save001.dat"; };
    dir.Write(".Save001.dat.aaaaaa", "left by a crash");
    dir.Write(".Save001.dat.bbbbbb", "being written");
    dir.Write(".Save002.dat.aaaaaa", "a target not named");
    dir.Write(".Save001.dat.aaaaa", "five letters");
    ASSERT_EQ(mkdir((dir / ".Save001.dat.cccccc").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / ".Save001.dat.dddddd").c_str(), 0644), 0);
    // A writer holds the lock on its temporary until the rename.
    int writer = open((dir / ".Save001.dat.bbbbbb").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), isSave), 1);
    EXPECT_FALSE(dir.Exists(".Save001.dat.aaaaaa"));
    for (const char* kept : {".Save001.dat.bbbbbb", ".Save002.dat.aaaaaa", ".Save001.dat.aaaaa",
                             ".Save001.dat.cccccc", ".Save001.dat.dddddd"})
        EXPECT_TRUE(dir.Exists(kept)) << kept;
    close(writer);
    // Once its writer is gone, it is stale too.
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), isSave), 1);
    EXPECT_FALSE(dir.Exists(".Save001.dat.bbbbbb"));
    // A write in progress elsewhere does not stop this one.
    ASSERT_TRUE(WriteFileAtomic(dir / "Save001.dat", std::string("whole")));
    EXPECT_EQ(dir.Read("Save001.dat"), "whole");
}

TEST(SafeWrite, AFreshFileReplacesWhatWasAtItsName) {
    TempDir dir, victim;
    victim.Write("profile", "the player's own file\n");
    ASSERT_EQ(symlink((victim / "profile").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    dir.Write("old", "old contents");
    for (const char* name : {"link", "fifo", "old", "new"}) {
        SCOPED_TRACE(name);
        int fd = CreateFreshFile(dir / name);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "x", 1), 1);
        close(fd);
        EXPECT_FALSE(IsLink(dir / name));
        EXPECT_EQ(dir.Read(name), "x");
    }
    EXPECT_EQ(victim.Read("profile"), "the player's own file\n");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_LT(CreateFreshFile(dir / "folder"), 0);
}
