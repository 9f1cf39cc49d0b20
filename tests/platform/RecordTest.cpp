#include <gtest/gtest.h>

#include <cstring>

#include "record/SaveData.h"

using namespace talex;

TEST(SaveData, FreshRecordAndChecksum) {
    auto* r = new tagSAVE_DATA;
    std::memset(r, 0xAB, sizeof *r);
    FreshRecord(*r);
    const auto* bytes = reinterpret_cast<const unsigned char*>(r);
    EXPECT_EQ(sizeof *r, 1930924u);
    EXPECT_EQ(r->version, 600);
    EXPECT_STREQ(r->scriptName, "open");
    // Every other byte is zero: the sum is that of "open" and 600.
    uint32_t expected = 'o' + 'p' + 'e' + 'n' + (600 & 0xFF) + (600 >> 8);
    EXPECT_EQ(RecordChecksum(*r), expected);
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof *r; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 6u);

    // The checksum field itself does not count; every byte after it does.
    r->checksum = 0xFFFFFFFF;
    bytes = reinterpret_cast<const unsigned char*>(r);
    EXPECT_EQ(RecordChecksum(*r), expected);
    r->window3.rows = 0x01FF;  // the very last bytes of the record
    EXPECT_EQ(RecordChecksum(*r), expected + 0xFF + 0x01);
    // The last backlog entry ends where window 0's name begins.
    EXPECT_EQ(reinterpret_cast<const char*>(&r->backlog[511] + 1), r->window0Name);
    delete r;
}

#include "platform/Globals.h"

TEST(Random, ThirtyOneBitsAndRepeatable) {
    talex::SeedRandom(12345);
    int high = 0, first = talex::NextRandom();
    for (int i = 0; i < 1000; ++i) {
        int v = talex::NextRandom();
        ASSERT_GE(v, 0);
        high += v > 0x40000000;
    }
    EXPECT_GT(high, 300);  // values spread over the whole 31-bit range
    talex::SeedRandom(12345);
    EXPECT_EQ(talex::NextRandom(), first);
}

#include "record/List.h"

// The read marks file as it is written and read again: a script whose every
// identifier (4096) is registered ends its record with the same 0xFF as any
// other, and the script after it keeps its own name and marks.
TEST(ReadMarks, FullEntriesReadBackAsWritten) {
    const struct {
        const char* what;
        int firstCount;  // identifiers of the first script, all marked
    } cases[] = {{"an entry of one identifier", 1},
                 {"an entry one short of full", CReadList::kMaxIds - 1},
                 {"a full entry", CReadList::kMaxIds}};
    for (const auto& c : cases) {
        std::string file = std::string("scr\\a.scr") + '\0' + std::string(c.firstCount, '\1') +
                           '\xFF' + "scr\\b.scr" + '\0' + std::string("\1\0\1", 3) + '\xFF';
        CReadList marks;
        marks.Parse(file);
        EXPECT_EQ(marks.Count(), 2) << c.what;
        EXPECT_EQ(marks.Registered("scr\\a.scr"), c.firstCount) << c.what;
        EXPECT_EQ(marks.Registered("scr\\b.scr"), 3) << c.what;
        EXPECT_TRUE(marks.IsRead("scr\\b.scr", 2, false)) << c.what;
        EXPECT_EQ(marks.ReadCount(), c.firstCount + 2) << c.what;
        EXPECT_TRUE(marks.Serialize() == file) << c.what;
    }
}
