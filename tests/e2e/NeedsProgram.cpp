// The runs need the talex program, which a build without the window lacks:
// there every run is skipped rather than failed.
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class NeedsProgram : public ::testing::Environment {
public:
    void SetUp() override {
        if (access(TALEX_BINARY_DIR "/talex", X_OK) != 0)
            GTEST_SKIP() << "no talex program in " TALEX_BINARY_DIR;
    }
};

[[maybe_unused]] ::testing::Environment* const kNeedsProgram =
    ::testing::AddGlobalTestEnvironment(new NeedsProgram);

}  // namespace
