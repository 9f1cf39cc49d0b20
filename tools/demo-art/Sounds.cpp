// The demo game's sounds: a tone sequence for the music (turned into Ogg
// Vorbis by the build), a soft noise loop for the effect loop.
#include "Sounds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "DemoFiles.h"

using demo::WriteWave;

// Eight bars of an arpeggio over a bass note, stereo 44100 Hz, mastered
// near full scale; the length is a whole number of beats so that the loop
// joins on the beat. Track 1 is the slow evening tune of the story, track 2
// the brighter morning theme of the title.
bool DemoMusic(const std::string& path, int track) {
    const int rate = 44100;
    const double beat = track == 2 ? 0.3 : 0.375;
    const int evening[] = {0, 4, 7, 12, 7, 4, -3, 0, 4, 9, 4, 0, -5, -1, 2, 7};
    const int morning[] = {0, 7, 12, 16, 14, 12, 7, 9, 5, 9, 12, 17, 16, 12, 7, 11};
    const int* notes = track == 2 ? morning : evening;
    const int eveningBass[] = {-12, -12, -15, -17};
    const int morningBass[] = {-12, -19, -15, -17};
    const int* bass = track == 2 ? morningBass : eveningBass;
    int total = 16 * 2;
    int n = static_cast<int>(total * beat * rate);
    std::vector<int16_t> pcm(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        double t = double(i) / rate;
        int b = static_cast<int>(t / beat);
        double tb = t - b * beat;
        double f = 440.0 * std::pow(2.0, (notes[b % 16] + 3) / 12.0);
        double fb = 440.0 * std::pow(2.0, (bass[b / 8 % 4] + 3) / 12.0);
        double env = std::exp(-5.0 * tb) * std::min(1.0, tb * 200);
        double lead = std::sin(2 * M_PI * f * t) * env;
        double low = std::sin(2 * M_PI * fb * t) * 0.5;
        pcm[2 * i] = static_cast<int16_t>(9000 * (0.8 * lead + 0.6 * low));
        pcm[2 * i + 1] = static_cast<int16_t>(9000 * (0.6 * lead + 0.8 * low));
    }
    demo::Master(pcm);
    return WriteWave(path, pcm, 2, rate);
}

// A second of soft filtered noise, like rain, mono 22050 Hz.
bool DemoRainLoop(const std::string& path) {
    const int rate = 22050;
    std::vector<int16_t> pcm(rate);
    uint32_t x = 12345;
    double y = 0;
    for (int i = 0; i < rate; ++i) {
        x = x * 1103515245u + 12345u;
        double r = ((x >> 16) & 0x7FFF) / 16384.0 - 1.0;
        y = 0.85 * y + 0.15 * r;
        pcm[i] = static_cast<int16_t>(6000 * y);
    }
    // Rain is a background sound: mastered lower than the chime.
    demo::Master(pcm, 0.5);
    return WriteWave(path, pcm, 1, rate);
}
