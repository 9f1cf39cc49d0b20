/*
 * Holds the installed audio output, null until SetAudioOutput installs one.
 */
#include "platform/AudioOutput.h"

namespace talex {

namespace {
AudioOutput* g_output = nullptr;
}

AudioOutput* audioOutput() { return g_output; }
void SetAudioOutput(AudioOutput* output) { g_output = output; }

}  // namespace talex
