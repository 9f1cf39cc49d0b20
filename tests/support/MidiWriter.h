// Standard MIDI Files written by the tests: one track of notes, one after
// the other, on one channel with one instrument.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace talex::test {

struct MidiNote {
    int key;       // 69 is A4, 440 Hz
    int ticks;     // length; 480 ticks a quarter note, 500 ms at the default tempo
    int velocity = 100;
};

inline std::string MidiBytes(const std::vector<MidiNote>& notes, int program = 73, int channel = 0) {
    auto be = [](uint32_t v, int n) {
        std::string s;
        for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    auto delta = [](uint32_t v) {  // variable-length quantity
        std::string s(1, static_cast<char>(v & 0x7F));
        while (v >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
        return s;
    };
    std::string track = delta(0) + std::string{char(0xC0 | channel), char(program)};
    for (const MidiNote& n : notes) {
        track += delta(0) + std::string{char(0x90 | channel), char(n.key), char(n.velocity)};
        track += delta(n.ticks) + std::string{char(0x80 | channel), char(n.key), char(0)};
    }
    track += delta(0) + std::string("\xFF\x2F\x00", 3);
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" +
           be(static_cast<uint32_t>(track.size()), 4) + track;
}

inline double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The strongest frequency (1 Hz steps) in [lo, hi] of one channel of
// interleaved stereo samples, frames [from, to).
inline double StrongestFrequency(const std::vector<int16_t>& s, size_t from, size_t to, int lo,
                                 int hi, int rate = 44100) {
    double best = 0, bestPower = -1;
    for (int f = lo; f <= hi; ++f) {
        // Goertzel
        double w = 2 * M_PI * f / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
        for (size_t i = from; i < to; ++i) {
            double s0 = s[2 * i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) bestPower = power, best = f;
    }
    return best;
}

}  // namespace talex::test
