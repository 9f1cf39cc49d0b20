// Every input the fuzz targets found a fault with, run again through the same
// checks (fuzz/*Checks.h): each must now go through cleanly. The inputs lie
// in tests/data/fuzz/<target>/, one file each; those named clean-* found
// nothing but take a check through its main paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ContentChecks.h"
#include "FuzzChecks.h"
#include "MovieChecks.h"
#include "PackChecks.h"
#include "SaveChecks.h"
#include "ScriptChecks.h"

namespace talex::test {
namespace {

using Check = std::string (*)(const uint8_t*, size_t);

struct Target {
    const char* name;
    Check check;
};

const Target kTargets[] = {
    {"fuzz_ini", fuzz::CheckIni},
    {"fuzz_headless_input", fuzz::CheckHeadlessInput},
    {"fuzz_encoding", fuzz::CheckEncoding},
    {"fuzz_game_path", fuzz::CheckGamePath},
    {"fuzz_pack_create", fuzz::CheckPackCreate},
    {"fuzz_pack_extract", fuzz::CheckPackExtract},
    {"fuzz_content", fuzz::CheckContent},
    {"fuzz_save", fuzz::CheckSave},
    {"fuzz_script", fuzz::CheckScript},
    {"fuzz_movie", fuzz::CheckMovie},
};

std::vector<std::filesystem::path> Inputs(const std::string& target) {
    std::vector<std::filesystem::path> files;
    std::filesystem::path dir = std::filesystem::path(TALEX_TEST_DATA) / "fuzz" / target;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class FoundInputsTest : public ::testing::TestWithParam<Target> {};

TEST_P(FoundInputsTest, GoesThroughCleanly) {
    const Target& t = GetParam();
    std::vector<std::filesystem::path> files = Inputs(t.name);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(t.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << file.filename();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FoundInputsTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talex::test
