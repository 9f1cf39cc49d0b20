// The browser build's audio stream (see sdl/SDL.h): linear interpolation
// between neighbouring input frames, the fraction kept across calls.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

struct _SDL_AudioStream {
    int channels = 2;
    double step = 1.0;           // input frames per output frame
    double position = 0.0;       // of the next output frame, in input frames after `in`'s start
    std::deque<int16_t> in;      // input frames not yet passed
    std::deque<int16_t> out;     // output ready to be taken
    bool flushed = false;

    void Produce() {
        const size_t ch = static_cast<size_t>(channels);
        for (;;) {
            size_t frames = in.size() / ch;
            size_t i = static_cast<size_t>(position);
            // The last frame of a flushed stream is followed by itself.
            if (i + 1 >= frames && !(flushed && i < frames)) break;
            double f = position - i;
            for (size_t c = 0; c < ch; ++c) {
                int a = in[i * ch + c];
                int b = i + 1 < frames ? in[(i + 1) * ch + c] : a;
                out.push_back(static_cast<int16_t>(std::lround(a + (b - a) * f)));
            }
            position += step;
            size_t drop = std::min(static_cast<size_t>(position), frames);
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(drop * ch));
            position -= static_cast<double>(drop);
        }
    }
};

SDL_AudioStream* SDL_NewAudioStream(SDL_AudioFormat, uint8_t srcChannels, int srcRate, SDL_AudioFormat,
                                    uint8_t dstChannels, int dstRate) {
    if (srcChannels != dstChannels || srcChannels == 0 || srcRate <= 0 || dstRate <= 0) return nullptr;
    auto* s = new SDL_AudioStream;
    s->channels = srcChannels;
    s->step = static_cast<double>(srcRate) / dstRate;
    return s;
}

int SDL_AudioStreamPut(SDL_AudioStream* s, const void* buf, int len) {
    if (!s || len < 0) return -1;
    const auto* p = static_cast<const int16_t*>(buf);
    s->in.insert(s->in.end(), p, p + len / 2);
    s->flushed = false;
    s->Produce();
    return 0;
}

int SDL_AudioStreamGet(SDL_AudioStream* s, void* buf, int len) {
    if (!s || len < 0) return -1;
    size_t n = std::min(s->out.size(), static_cast<size_t>(len) / 2);
    auto* p = static_cast<int16_t*>(buf);
    std::copy(s->out.begin(), s->out.begin() + static_cast<std::ptrdiff_t>(n), p);
    s->out.erase(s->out.begin(), s->out.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n * 2);
}

int SDL_AudioStreamAvailable(SDL_AudioStream* s) { return s ? static_cast<int>(s->out.size() * 2) : 0; }

int SDL_AudioStreamFlush(SDL_AudioStream* s) {
    if (!s) return -1;
    s->flushed = true;
    s->Produce();
    return 0;
}

void SDL_AudioStreamClear(SDL_AudioStream* s) {
    if (!s) return;
    s->in.clear();
    s->out.clear();
    s->position = 0;
    s->flushed = false;
}

void SDL_FreeAudioStream(SDL_AudioStream* s) { delete s; }
