// The demo game's MIDI music, written event by event: a tempo track and
// three instrument tracks, all General MIDI, so any GM SoundFont plays it.
#include "MidiArt.h"

#include <cstdint>
#include <string>
#include <vector>

#include "DemoFiles.h"

namespace {

constexpr int kTicks = 480;  // a quarter note

class Track {
public:
    // An event `delta` ticks after the one before.
    void Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        Delta(delta);
        data_.insert(data_.end(), bytes);
    }
    // A note of `length` ticks starting `rest` ticks after the last event ended.
    void Note(int channel, int key, int length, int velocity, int rest = 0) {
        Event(rest, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
        Event(length, {uint8_t(0x80 | channel), uint8_t(key), 0});
    }
    // Notes sounding together.
    void Chord(int channel, std::initializer_list<int> keys, int length, int velocity) {
        for (int k : keys) Event(0, {uint8_t(0x90 | channel), uint8_t(k), uint8_t(velocity)});
        bool first = true;
        for (int k : keys) {
            Event(first ? length : 0, {uint8_t(0x80 | channel), uint8_t(k), 0});
            first = false;
        }
    }
    std::vector<uint8_t> Chunk() {
        Event(0, {0xFF, 0x2F, 0x00});
        std::vector<uint8_t> c = {'M', 'T', 'r', 'k'};
        uint32_t n = static_cast<uint32_t>(data_.size());
        for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(n >> s));
        c.insert(c.end(), data_.begin(), data_.end());
        return c;
    }

private:
    void Delta(uint32_t v) {
        uint8_t bytes[5];
        int n = 0;
        bytes[n++] = v & 0x7F;
        while (v >>= 7) bytes[n++] = 0x80 | (v & 0x7F);
        while (n) data_.push_back(bytes[--n]);
    }
    std::vector<uint8_t> data_;
};

}  // namespace

bool DemoMidi(const std::string& path) {
    // 96 beats a minute: 625000 microseconds a quarter note.
    Track tempo;
    tempo.Event(0, {0xFF, 0x51, 0x03, 0x09, 0x89, 0x68});
    tempo.Event(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});

    // Eight bars in C major: C Am F G, twice, the second time ending on C.
    const int roots[8] = {60, 57, 53, 55, 60, 57, 53, 55};
    const bool minor[8] = {false, true, false, false, false, true, false, false};
    const int melody[8][4] = {{72, 71, 72, 76}, {76, 74, 72, 69}, {69, 72, 77, 76},
                              {74, 71, 74, 79}, {79, 77, 76, 72}, {72, 74, 76, 72},
                              {77, 76, 74, 72}, {71, 74, 72, 72}};

    Track piano;  // channel 0, Acoustic Grand Piano
    piano.Event(0, {0xC0, 0});
    for (int bar = 0; bar < 8; ++bar)
        for (int beat = 0; beat < 4; ++beat)
            piano.Note(0, melody[bar][beat], bar == 7 && beat == 3 ? kTicks * 2 : kTicks - 40, 88,
                       beat == 0 && bar == 0 ? 0 : 40 * (beat != 0 || bar != 0));

    Track strings;  // channel 1, String Ensemble 1
    strings.Event(0, {0xC1, 48});
    for (int bar = 0; bar < 8; ++bar) {
        int r = roots[bar];
        strings.Chord(1, {r, r + (minor[bar] ? 3 : 4), r + 7}, kTicks * 4, 56);
    }
    strings.Chord(1, {60, 64, 67}, kTicks * 2, 56);

    Track bass;  // channel 2, Acoustic Bass
    bass.Event(0, {0xC2, 32});
    for (int bar = 0; bar < 8; ++bar)
        for (int half = 0; half < 2; ++half) bass.Note(2, roots[bar] - 24 + 7 * half, kTicks * 2 - 20, 90, half ? 20 : (bar ? 20 : 0));

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, kTicks >> 8, kTicks & 0xFF};
    for (Track* t : {&tempo, &piano, &strings, &bass}) {
        std::vector<uint8_t> c = t->Chunk();
        file.insert(file.end(), c.begin(), c.end());
    }
    return demo::WriteBytes(path, file);
}
