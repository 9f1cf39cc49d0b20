// The extras' unlock test: a record flag, or the debug menu's switch.
#include <gtest/gtest.h>

#include <memory>

#include "record/SaveData.h"
#include "story/ExtrasUnlock.h"

namespace talex::test {
namespace {

TEST(ExtrasUnlockTest, AFlagOrTheSwitchOpensAnEntry) {
    auto record = std::make_unique<tagSAVE_DATA>();
    FreshRecord(*record);
    record->flags[1101] = 1;
    const struct {
        bool allOpen;
        int flag;
        bool open;
    } cases[] = {
        {false, 1101, true},  {false, 1102, false}, {false, -1, false},
        {false, 4096, false}, {true, 1102, true},   {true, 4096, true},
    };
    for (const auto& c : cases) {
        SetAllExtrasOpen(c.allOpen);
        EXPECT_EQ(ExtraOpen(*record, c.flag), c.open) << c.allOpen << " F" << c.flag;
    }
    SetAllExtrasOpen(false);
    // The switch sets no flag: the record is the player's own.
    EXPECT_EQ(record->flags[1102], 0);
}

}  // namespace
}  // namespace talex::test
