/*
 * Checks the save record and three helpers built around it. FreshRecord must zero the whole record
 * except the version and the script name, and RecordChecksum must sum every byte after the
 * checksum field. BringRecordIntoRange is the one place loaded values are corrected: it wraps or
 * clamps each bounded number and ends every text field within itself, yet it must leave a record
 * that is already in range byte for byte. The seeded random generator must give 31-bit values and
 * repeat from the same seed, and CReadList must parse its read-marks file and serialize it back to
 * the same bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "record/SaveData.h"

using namespace talex;

TEST(SaveData, FreshRecordAndChecksum) {
    // The record is 1930924 bytes, so it is allocated on the heap rather than on the test's stack.
    auto* r = new tagSAVE_DATA;
    // Filling with 0xAB first shows that FreshRecord writes every byte, not only the fields it
    // names: a skipped byte would stay nonzero and break the count below.
    std::memset(r, 0xAB, sizeof *r);
    FreshRecord(*r);
    const auto* bytes = reinterpret_cast<const unsigned char*>(r);
    EXPECT_EQ(sizeof *r, 1930924u);
    EXPECT_EQ(r->version, 600);
    EXPECT_STREQ(r->scriptName, "open");
    // Every other byte is zero: the sum is that of "open" and 600.
    uint32_t expected = 'o' + 'p' + 'e' + 'n' + (600 & 0xFF) + (600 >> 8);
    // Worked: 'o'+'p'+'e'+'n' is 111+112+101+110 = 434, and 600 splits into the bytes 88 and 2, so
    // the expected sum is 524.
    EXPECT_EQ(RecordChecksum(*r), expected);
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof *r; ++i) nonZero += bytes[i] != 0;
    // Six nonzero bytes: the four letters of "open" and the two nonzero bytes of 600; the name's
    // terminator and the version's other bytes are zero.
    EXPECT_EQ(nonZero, 6u);

    // The checksum field itself does not count; every byte after it does.
    r->checksum = 0xFFFFFFFF;
    bytes = reinterpret_cast<const unsigned char*>(r);
    // All ones in the checksum field leave the sum unchanged, which shows the field is skipped
    // rather than counted.
    EXPECT_EQ(RecordChecksum(*r), expected);
    r->window3.rows = 0x01FF;  // the very last bytes of the record
    // 0x01FF adds 0xFF and 0x01 to the sum in either byte order, proving the final field is still
    // covered.
    EXPECT_EQ(RecordChecksum(*r), expected + 0xFF + 0x01);
    // The last backlog entry ends where window 0's name begins.
    EXPECT_EQ(reinterpret_cast<const char*>(&r->backlog[511] + 1), r->window0Name);
    delete r;
}

// Values read from a file are brought into range once, in the reader; the
// ones already in range stay as they are.
TEST(SaveData, LoadedValuesAreBroughtIntoTheirRanges) {
    using Field = int32_t& (*)(tagSAVE_DATA&);
    // Each case reaches its field through a function returning a reference, so one loop can set
    // and read back a field at any depth of the record.
    struct Case {
        const char* what;
        Field field;
        int32_t in, want;
    };
    const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    // The write index wraps modulo 512: -1 and -513 both give 511, INT_MAX gives 511 and INT_MIN,
    // a multiple of 512, gives 0. The count is clamped to 0..512 instead, and an out-of-range line
    // identifier becomes 0 rather than 4095.
    const Case cases[] = {
        {"write index -1", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogWrite; }, -1, 511},
        {"write index -513", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogWrite; }, -513, 511},
        {"write index 512", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogWrite; }, 512, 0},
        {"write index INT_MAX", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogWrite; }, kMax, 511},
        {"write index INT_MIN", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogWrite; }, kMin, 0},
        {"write index 511", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogWrite; }, 511, 511},
        {"count -1", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogCount; }, -1, 0},
        {"count INT_MAX", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogCount; }, kMax, 512},
        {"count 512", [](tagSAVE_DATA& r) -> int32_t& { return r.backlogCount; }, 512, 512},
        {"current window x", [](tagSAVE_DATA& r) -> int32_t& { return r.window.x; }, kMax, 32767},
        {"window 0 image dy", [](tagSAVE_DATA& r) -> int32_t& { return r.window0.imageDy; }, kMin, -32768},
        {"window 2 columns", [](tagSAVE_DATA& r) -> int32_t& { return r.window2.columns; }, kMax, 1024},
        {"window 3 rows", [](tagSAVE_DATA& r) -> int32_t& { return r.window3.rows; }, -1, 0},
        {"window 3 text dx", [](tagSAVE_DATA& r) -> int32_t& { return r.window3.textDx; }, -32769, -32768},
        {"window 0 extra1 drives nothing", [](tagSAVE_DATA& r) -> int32_t& { return r.window0.extra1; }, kMax, kMax},
        {"choice window top", [](tagSAVE_DATA& r) -> int32_t& { return r.windowSelArgs[5]; }, kMax, 32767},
        {"line identifier 4096", [](tagSAVE_DATA& r) -> int32_t& { return r.lineId; }, 4096, 0},
        {"line identifier -1", [](tagSAVE_DATA& r) -> int32_t& { return r.lineId; }, -1, 0},
        {"line identifier 4095", [](tagSAVE_DATA& r) -> int32_t& { return r.lineId; }, 4095, 4095},
        {"entry line identifier", [](tagSAVE_DATA& r) -> int32_t& { return r.backlog[511].lineId; }, kMin, 0},
        {"layer x", [](tagSAVE_DATA& r) -> int32_t& { return r.layerProps[0]; }, kMin, -32768},
        {"layer y", [](tagSAVE_DATA& r) -> int32_t& { return r.layerProps[9]; }, 40000, 32767},
        {"layer brightness", [](tagSAVE_DATA& r) -> int32_t& { return r.layerProps[10]; }, -1, 0},
        {"layer opacity", [](tagSAVE_DATA& r) -> int32_t& { return r.layerProps[19]; }, 256, 255},
        {"entry layer x", [](tagSAVE_DATA& r) -> int32_t& { return r.backlog[7].layerProps[4]; }, kMax, 32767},
        {"entry text x", [](tagSAVE_DATA& r) -> int32_t& { return r.backlog[0].textX; }, kMax, 65534},
        {"entry text y", [](tagSAVE_DATA& r) -> int32_t& { return r.backlog[0].textY; }, -65536, -65536},
        {"variable A is any number", [](tagSAVE_DATA& r) -> int32_t& { return r.vars[0]; }, kMin, kMin},
    };
    auto* r = new tagSAVE_DATA;
    for (const Case& c : cases) {
        // Each case starts from a fresh record, so a field corrected in one case cannot hide a
        // failure in the next.
        FreshRecord(*r);
        c.field(*r) = c.in;
        BringRecordIntoRange(*r);
        EXPECT_EQ(c.field(*r), c.want) << c.what;
    }

    // Text fields end within themselves; the bytes before the last stay.
    FreshRecord(*r);
    // A text field with no terminator gets a NUL in its last byte, keeping the 63 (or 1023) bytes
    // before it.
    std::memset(r->scriptName, 'a', sizeof r->scriptName);
    std::memset(r->window3Name, 'b', sizeof r->window3Name);
    std::memset(r->backlog[3].text, 'c', sizeof r->backlog[3].text);
    BringRecordIntoRange(*r);
    EXPECT_EQ(std::string(r->scriptName), std::string(63, 'a'));
    EXPECT_EQ(std::string(r->window3Name), std::string(63, 'b'));
    EXPECT_EQ(std::string(r->backlog[3].text), std::string(1023, 'c'));
    delete r;
}

// The same corrections must leave alone values sitting exactly at either end of their ranges.
TEST(SaveData, ARecordInRangeIsLeftByteForByte) {
    auto* r = new tagSAVE_DATA;
    FreshRecord(*r);
    // Every bounded value at an end of its range, every text field full.
    r->backlogWrite = 511;
    r->backlogCount = 512;
    r->backlogWrapped = 1;
    r->lineId = 4095;
    r->window = {-32768, 32767, INT32_MIN, INT32_MAX, -32768, 32767, -32768, 32767, 0, 1024};
    r->window0 = r->window2 = r->window3 = {32767, -32768, 0, 0, 32767, -32768, 32767, -32768, 1024, 0};
    // Choice window arguments alternate between the two 16-bit ends.
    for (int i = 0; i < 12; ++i) r->windowSelArgs[i] = i % 2 ? 32767 : -32768;
    // The first ten layer properties alternate between the 16-bit ends; the last ten alternate
    // between 0 and 255.
    for (int i = 0; i < 20; ++i) r->layerProps[i] = i < 10 ? (i % 2 ? 32767 : -32768) : (i % 2 ? 255 : 0);
    for (int i = 0; i < 26; ++i) r->vars[i] = i % 2 ? INT32_MIN : INT32_MAX;
    // Text is filled to one short of its size, keeping the terminating zero that FreshRecord
    // wrote.
    std::memset(r->comment, 'x', sizeof r->comment - 1);
    std::memset(r->scriptName, 'y', sizeof r->scriptName - 1);
    for (int k = 0; k < kBacklogEntries; ++k) {
        tagBACKLOG_ENTRY& e = r->backlog[k];
        e.lineId = k * 8;
        e.textX = k % 2 ? 65534 : -65536;
        e.textY = -k;
        std::memset(e.text, 'z', sizeof e.text - 1);
        std::memcpy(e.layerProps, r->layerProps, sizeof e.layerProps);
        e.pageStart = 1;
    }
    // A byte copy taken before the call lets memcmp catch any change, padding included.
    std::string before(reinterpret_cast<const char*>(r), sizeof *r);
    BringRecordIntoRange(*r);
    EXPECT_TRUE(std::memcmp(before.data(), r, sizeof *r) == 0);
    delete r;
}

#include "platform/Globals.h"

// More than 300 of 1000 values above 0x40000000 (2^30) is impossible for a generator giving only
// 30 bits; reseeding with 12345 must give the same first value again.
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
        // The layout built here is the script path, a NUL, one byte per identifier with 1 meaning
        // read, and 0xFF ending the entry; b's entry holds two read marks out of three.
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
