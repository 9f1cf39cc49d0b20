/*
 * Tests CFile on game paths, which use backslashes and are matched against the disk without regard
 * to case. The tests cover reading, writing, seeking, truncation on write and deleting files, and
 * the modification time given as text or as packed numbers. A CP932 name finds a file stored under
 * its UTF-8 name.
 */
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "FilesFixture.h"
#include "files/File.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace talex::test {
namespace {

class FileTest : public GameFolderTest {};

TEST_F(FileTest, ReadWriteSeekAndSize) {
    CFile f;
    // Opening for writing does not create missing folders.
    EXPECT_FALSE(f.Open("save\\Data.bin", CFile::kWrite));  // no such folder
    ASSERT_EQ(mkdir("Save", 0755), 0);
    ASSERT_TRUE(f.Open("save\\Data.bin", CFile::kWrite));
    EXPECT_EQ(f.Write("0123456789", 10), 10);
    f.Close();
    EXPECT_EQ(f.Write("x", 1), 0);

    ASSERT_TRUE(f.Open("SAVE\\data.bin", CFile::kRead));
    EXPECT_EQ(f.Size(), 10);
    char buf[16] = {};
    // Four bytes back from the end of a 10-byte file is position 6, so a 16-byte request returns
    // only 4 bytes.
    ASSERT_TRUE(f.Seek(-4, CFile::kEnd));
    EXPECT_EQ(f.Read(buf, 16), 4);
    EXPECT_STREQ(buf, "6789");
    ASSERT_TRUE(f.Seek(2, CFile::kBegin));
    ASSERT_TRUE(f.Seek(3, CFile::kCurrent));
    // An absolute seek to 2 followed by a relative seek of 3 lands on 5, so the read gives "56".
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "56");
    EXPECT_FALSE(f.Seek(-1, CFile::kBegin));
    EXPECT_EQ(f.Write("x", 1), 0);  // opened for reading

    // An access value other than kRead or kWrite fails, and the failed Open leaves the object
    // closed.
    EXPECT_FALSE(f.Open("save\\data.bin", 3));  // no such access
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(buf, 1), 0);
    EXPECT_EQ(f.Size(), 0);
    EXPECT_FALSE(f.Open("save", CFile::kRead));  // a folder is no file

    // Writing truncates.
    ASSERT_TRUE(f.Open("save\\data.bin", CFile::kWrite));
    f.Close();
    ASSERT_TRUE(f.Open("save\\data.bin", CFile::kRead));
    EXPECT_EQ(f.Size(), 0);
    f.Close();

    EXPECT_TRUE(CFile::Delete("Save\\DATA.bin"));
    EXPECT_FALSE(CFile::Delete("save\\data.bin"));
    EXPECT_FALSE(GameFileExists("save\\data.bin"));
}

TEST_F(FileTest, LastWriteTime) {
    WriteFile("Save001.dat", ToBytes("x"));
    std::tm tm = {};
    tm.tm_year = 2004 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 9;
    tm.tm_hour = 7;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    tm.tm_isdst = -1;
    utimbuf times;
    times.actime = times.modtime = std::mktime(&tm);  // local time, as the helpers answer
    ASSERT_EQ(utime("Save001.dat", &times), 0);

    CFile f;
    std::string text = "junk";
    int date = -1, time = -1;
    // Before Open, TimeText writes "Error" and TimeNumbers sets both outputs to 0.
    EXPECT_FALSE(f.TimeText(text));
    EXPECT_EQ(text, "Error");
    EXPECT_FALSE(f.TimeNumbers(date, time));
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);

    ASSERT_TRUE(f.Open("save001.dat", CFile::kRead));
    EXPECT_TRUE(f.TimeText(text));
    EXPECT_EQ(text, "2004/03/09 07:05");
    EXPECT_TRUE(f.TimeNumbers(date, time));
    EXPECT_EQ(date, 20040309);
    // The time is packed as hhmmss in decimal, so 07:05:03 becomes 70503; the date uses the same
    // scheme as yyyymmdd.
    EXPECT_EQ(time, 70503);
}

TEST_F(FileTest, ShiftJisNamesOnDisk) {
    // A name stored in UTF-8 on disk is found by its CP932 spelling.
    WriteFile("表示.scr", ToBytes("N"));
    CFile f;
    ASSERT_TRUE(f.Open(Sj("表示.scr"), CFile::kRead));
    EXPECT_EQ(f.Size(), 1);
}

}  // namespace
}  // namespace talex::test
