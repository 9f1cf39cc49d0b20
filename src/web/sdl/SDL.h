// The part of SDL2 the engine core uses in the browser build: the audio
// stream that resamples a sound to the mixer's rate. Browsers have no SDL2
// (emscripten's own SDL is version 1, and its stubs would stand in for these
// calls without a word), so the page brings this small one of its own.
#pragma once

#include <cstdint>

#define AUDIO_S16SYS 0x8010

typedef uint16_t SDL_AudioFormat;
struct _SDL_AudioStream;
typedef struct _SDL_AudioStream SDL_AudioStream;

// Signed 16-bit interleaved samples in and out, the same channel count on
// both sides; only the rate changes (linear interpolation).
SDL_AudioStream* SDL_NewAudioStream(SDL_AudioFormat srcFormat, uint8_t srcChannels, int srcRate,
                                    SDL_AudioFormat dstFormat, uint8_t dstChannels, int dstRate);
int SDL_AudioStreamPut(SDL_AudioStream* stream, const void* buf, int len);
int SDL_AudioStreamGet(SDL_AudioStream* stream, void* buf, int len);
int SDL_AudioStreamAvailable(SDL_AudioStream* stream);
int SDL_AudioStreamFlush(SDL_AudioStream* stream);
void SDL_AudioStreamClear(SDL_AudioStream* stream);
void SDL_FreeAudioStream(SDL_AudioStream* stream);
