/*
 * Supplies the test runner's entry point: one static TestHost serves as both the engine's host and
 * its clock, and a test listener resets it as each test starts, so every test begins with no
 * recorded boxes or errors, an empty answer queue and no callbacks. The host converts the engine's
 * CP932 text to UTF-8 before recording it.
 */
#include <gtest/gtest.h>

#include "platform/Encoding.h"
#include "support/TestHost.h"

namespace talex::test {

void TestHost::SetCaption(const std::string& text) { caption = Cp932ToUtf8(text); }

MsgResult TestHost::MessageBox(const std::string& text, const std::string& cap, MsgButtons,
                               MsgIcon, MsgResult def) {
    boxes.push_back({Cp932ToUtf8(cap), Cp932ToUtf8(text)});
    // Queued answers are used in order, one for each box; once the queue is empty, the caller's
    // default button is returned.
    if (answers.empty()) return def;
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
}

void TestHost::ShowScriptError(const std::string& edLine, const std::string& m1,
                               const std::string& m2, const std::string& m3) {
    scriptErrors.push_back(
        {Cp932ToUtf8(edLine), Cp932ToUtf8(m1), Cp932ToUtf8(m2), Cp932ToUtf8(m3)});
}

// Assigning a freshly built host clears every field, the base class's included.
void TestHost::Reset() { *this = TestHost(); }

TestHost& testHost() {
    static TestHost h;
    return h;
}

namespace {
class ResetHost : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { testHost().Reset(); }
};
}  // namespace

}  // namespace talex::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    talex::SetHost(&talex::test::testHost());
    talex::SetClock(&talex::test::testHost());
    ::testing::UnitTest::GetInstance()->listeners().Append(new talex::test::ResetHost);
    return RUN_ALL_TESTS();
}
