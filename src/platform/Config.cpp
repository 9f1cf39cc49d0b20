/*
 * Defines the global settings; the constructor sets the array rows and the CP932 name.
 */
#include "platform/Config.h"

#include "platform/Encoding.h"

namespace talex {

Config g_config;

Config::Config() {
    for (int i = 0; i < kMaxCharaRows; ++i) {
        charaVoice[i] = true;
        charaVolume[i] = 127;
    }
    userName = Sj("名無");
}

}  // namespace talex
