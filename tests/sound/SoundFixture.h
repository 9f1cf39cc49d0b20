// Sound test files made at test time by ffmpeg, and the mixer set up on an
// output that the test pulls itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"
#include "sound/DS.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace talex::test {

inline bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// Runs ffmpeg quietly with the arguments; true on success.
inline bool Ffmpeg(const std::string& args) {
    return std::system(("ffmpeg -nostdin -loglevel error -y " + args).c_str()) == 0;
}

inline std::vector<int16_t> ReadS16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// An output that never pulls by itself: the test renders.
class PullOutput : public AudioOutput {
public:
    bool Start(AudioSource*) override { return true; }
    void Stop() override {}
};

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAudioOutput(&output_);
        CreateSound();
        chdir_ = std::make_unique<ScopedChdir>(dir_.path());
    }
    void TearDown() override {
        chdir_.reset();
        DestroySound();
        SetAudioOutput(nullptr);
    }
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        g_ds->Render(out.data(), frames);
        return out;
    }
    static int Peak(const std::vector<int16_t>& s, int channel, size_t from = 0) {
        int peak = 0;
        for (size_t i = from * 2 + channel; i < s.size(); i += 2) peak = std::max(peak, std::abs(s[i]));
        return peak;
    }
    PullOutput output_;
    TempDir dir_;
    std::unique_ptr<ScopedChdir> chdir_;
};

}  // namespace talex::test
