// A temporary game folder for script tests: scripts are written into scr\,
// the process works inside the folder, and a fresh record and engine are
// ready for each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "record/SaveData.h"
#include "support/TestHost.h"

namespace talex::test {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/talex-script-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("scr");
        FreshRecord(g_saveData);
        g_reportScriptEnd = true;
        g_ignoreBranches = false;
        g_jumpLine = 0;
        g_inputHeld = g_inputPressed = 0;
        g_readList.Clear();
        g_defineList.Clear();
        g_unlockList.Clear();
        g_main = MainState();
        g_config = Config();
        g_debugMode = false;
        // A screen, so that every redraw presents and the test clock moves.
        screen_ = std::make_unique<CDIB>();
        ASSERT_TRUE(screen_->Create());
        g_screen = screen_.get();
        script_ = std::make_unique<CScript>();
        g_script = script_.get();
    }
    void TearDown() override {
        g_script = nullptr;
        script_.reset();
        g_screen = nullptr;
        screen_.reset();
        DestroySprites();
        g_ignoreBranches = false;
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

    // Writes scr/<name>.scr: the marker "N" and the UTF-8 text in CP932.
    static void WriteScript(const std::string& name, const std::string& utf8Text) {
        WriteRaw("scr/" + name + ".scr", "N" + Sj(utf8Text));
    }
    static void WriteRaw(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
    }

    bool Load(const std::string& name, bool topLevel = true) {
        std::snprintf(g_saveData.scriptName, sizeof g_saveData.scriptName, "%s", name.c_str());
        return script_->LoadScript("scr\\" + name + ".scr", &g_saveData, topLevel);
    }
    // Writes and loads a script, then runs it.
    int RunScript(const std::string& utf8Text, int limit = 1000) {
        WriteScript("main", utf8Text);
        if (!Load("main")) return -1;
        return Run(limit);
    }
    // Runs until the end of the script is reported (or a step answers false).
    // Answers false when a step answered false.
    bool RunToEnd(int limit = 100000) {
        for (int i = 0; i < limit; ++i) {
            if (!script_->Step()) return false;
            if (!g_reportScriptEnd) return true;
        }
        ADD_FAILURE() << "the script did not end";
        return false;
    }
    static int32_t Var(char c) { return g_saveData.vars[c - 'A']; }
    static int Flag(int n) { return g_saveData.flags[n]; }
    // The "message detail" lines of every report, in order.
    static std::vector<std::string> ErrorTexts() {
        std::vector<std::string> r;
        for (const auto& e : Errors()) r.push_back(e[2]);
        return r;
    }

    // Runs up to `limit` steps; answers how many answered true before one
    // answered false (or the limit).
    int Run(int limit = 1000) {
        for (int i = 0; i < limit; ++i)
            if (!script_->Step()) return i;
        return limit;
    }

    static const std::vector<std::vector<std::string>>& Errors() {
        return testHost().scriptErrors;
    }
    // "message detail" of the n-th report.
    static std::string ErrorText(size_t n) {
        return n < Errors().size() ? Errors()[n][2] : std::string("<none>");
    }

    std::unique_ptr<CScript> script_;
    std::unique_ptr<CDIB> screen_;
    std::filesystem::path dir_, oldDir_;
};

}  // namespace talex::test
