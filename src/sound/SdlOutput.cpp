/*
 * Opens an SDL audio device at the output rate and channel count in native-order signed 16-bit,
 * and lets SDL's audio thread pull sound by calling the source's Render from Callback. Start first
 * undoes any earlier Start. Stop clears every field, so a second Stop does nothing.
 */
#define SDL_MAIN_HANDLED
#include "sound/SdlOutput.h"

#include <SDL.h>

namespace talex {

namespace {
void Callback(void* user, Uint8* stream, int len) {
    auto* source = static_cast<AudioSource*>(user);
    // SDL's length is in bytes, so it is divided by two bytes per sample times the channels to
    // give frames; for example 4096 bytes of stereo become 1024 frames.
    source->Render(reinterpret_cast<int16_t*>(stream), len / (2 * kOutputChannels));
}
}  // namespace

bool SdlOutput::Start(AudioSource* source) {
    Stop();
    // SDL must leave Ctrl-C and the other signals to the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = source;
    SDL_AudioSpec have{};
    // With no allowed changes, SDL converts to the requested spec itself, so Callback can rely on
    // the format asked for.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Stop();
        return false;
    }
    source_ = source;
    // Unpausing starts the callbacks; source_ is set first and is the same pointer the callbacks
    // receive as userdata.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlOutput::Stop() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    source_ = nullptr;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

}  // namespace talex
