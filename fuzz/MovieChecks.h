// The movie player on any bytes: opened, played for up to twenty seconds of
// its time with its pictures drawn and its sound mixed. Shared by the fuzz
// target and the test that replays the inputs it found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"
#include "platform/QuietHost.h"
#include "sound/DS.h"
#include "sound/Movie.h"

namespace talex::fuzz {

// The mixer without a device: the check pulls it itself.
class MoviePullOutput : public AudioOutput {
public:
    bool Start(AudioSource*) override { return true; }
    void Stop() override {}
};

inline std::string CheckMovie(const uint8_t* data, size_t size) {
    static QuietHost host;
    host.Install();
    static MoviePullOutput output;
    SetAudioOutput(&output);
    if (!g_ds) CreateSound();

    static std::vector<uint32_t> screen(800 * 600);
    static std::vector<int16_t> mix(1764 * 2);
    CDSMovie movie;
    if (!movie.OpenBytes(std::vector<uint8_t>(data, data + size))) {
        if (movie.Error().empty()) return "a refused movie says no reason";
        return "";
    }
    movie.Start();
    // 40 ms steps: the pictures due, the sound mixed for the step.
    for (uint64_t ms = 0; ms <= 20000; ms += 40) {
        CDSMovie::State state = movie.Advance(ms);
        if (movie.HasNewPicture()) {
            if (!movie.Draw(screen.data())) break;
            if (movie.PictureWidth() < 1 || movie.PictureHeight() < 1 ||
                movie.PictureLeft() + movie.PictureWidth() > 800 ||
                movie.PictureTop() + movie.PictureHeight() > 600 || movie.PictureLeft() < 0 ||
                movie.PictureTop() < 0)
                return "the picture is placed outside the screen";
        }
        g_ds->Render(mix.data(), 1764);
        if (state == CDSMovie::State::kFailed && movie.Error().empty()) return "a failure says no reason";
        if (state != CDSMovie::State::kPlaying) break;
    }
    movie.Close();
    return "";
}

}  // namespace talex::fuzz
