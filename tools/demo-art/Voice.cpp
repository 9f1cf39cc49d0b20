// The demo's voiced line. No recording: a run of syllables made of a few
// harmonics of a gliding pitch, shaped by two vowel-like resonances and a
// soft attack and release, so that it sounds like a voice humming a phrase
// and stands apart from the music under it.
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "DemoFiles.h"

bool DemoVoice(const std::string& path) {
    const int rate = 22050;
    // Syllables: start pitch, end pitch (Hz), first and second resonance
    // (Hz), length (s). A rising question at the end.
    struct Syllable {
        double f0, f1, formant1, formant2, seconds;
    } syllables[] = {
        {260, 250, 700, 1200, 0.20}, {250, 240, 300, 2300, 0.18}, {240, 245, 500, 1000, 0.22},
        {245, 230, 700, 1200, 0.16}, {235, 232, 400, 2000, 0.20}, {232, 300, 300, 2300, 0.34},
    };
    const double gap = 0.05;
    std::vector<int16_t> pcm;
    double phase = 0;
    for (const Syllable& s : syllables) {
        const int n = static_cast<int>(s.seconds * rate);
        for (int i = 0; i < n; ++i) {
            const double u = double(i) / n;
            const double f0 = s.f0 + (s.f1 - s.f0) * u + 3 * std::sin(2 * M_PI * 5.5 * i / rate);
            phase += 2 * M_PI * f0 / rate;
            double v = 0;
            for (int h = 1; h <= 12; ++h) {
                const double fh = f0 * h;
                // Each harmonic is loudest near one of the two resonances.
                const double g = std::exp(-std::pow((fh - s.formant1) / 250, 2)) +
                                 0.6 * std::exp(-std::pow((fh - s.formant2) / 350, 2)) + 0.05 / h;
                v += g * std::sin(h * phase);
            }
            const double env = std::min(1.0, u * 12) * std::min(1.0, (1 - u) * 8);
            pcm.push_back(static_cast<int16_t>(std::clamp(6000 * v * env, -32000.0, 32000.0)));
        }
        pcm.insert(pcm.end(), static_cast<size_t>(gap * rate), 0);
    }
    return demo::WriteWave(path, pcm, 1, rate);
}
