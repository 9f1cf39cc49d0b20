/*
 * Speaks text through libspeechd when built with TALEX_SPEECHD; otherwise every method does
 * nothing and Connect returns false. The first Say opens a threaded connection set to Japanese,
 * and a failed open is remembered, so the service is never retried.
 */
#include "shell/SpeechDispatcher.h"

#ifdef TALEX_SPEECHD
#include <libspeechd.h>
#endif

namespace talex {

#ifdef TALEX_SPEECHD
namespace {
// Casts the opaque handle the header stores.
SPDConnection* Spd(void* c) { return static_cast<SPDConnection*>(c); }
}  // namespace
#endif

SpeechDispatcherOutput::~SpeechDispatcherOutput() {
#ifdef TALEX_SPEECHD
    if (connection_) spd_close(Spd(connection_));
#endif
}

bool SpeechDispatcherOutput::Connect() {
#ifdef TALEX_SPEECHD
    if (connection_) return true;
    if (failed_) return false;
    connection_ = spd_open("talex", "main", nullptr, SPD_MODE_THREADED);
    if (!connection_) {
        failed_ = true;
        return false;
    }
    spd_set_language(Spd(connection_), "ja");
    return true;
#else
    return false;
#endif
}

void SpeechDispatcherOutput::Say(const std::string& utf8) {
#ifdef TALEX_SPEECHD
    // A message priority queues behind what is being said; Stop clears it.
    if (Connect()) spd_say(Spd(connection_), SPD_MESSAGE, utf8.c_str());
#else
    (void)utf8;
#endif
}

void SpeechDispatcherOutput::Stop() {
#ifdef TALEX_SPEECHD
    // Stop never opens a connection; with none open it does nothing.
    if (connection_) spd_cancel(Spd(connection_));
#endif
}

}  // namespace talex
