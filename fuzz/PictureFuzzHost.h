// A silent host for the picture reader fuzz targets, and the memory cap
// they run under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/QuietHost.h"

namespace talex::fuzz {


inline void InstallSilentHost() {
    static QuietHost host;
    host.Install();
}

inline uint64_t Be32(const uint8_t* p) { return uint64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline uint64_t Le32(const uint8_t* p) { return uint64_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]; }

// The picture targets read any declared size: the readers refuse sizes
// their bytes cannot fill before they allocate, and a memory cap (one
// allocation above it is a finding) checks that they do. Flags given on the
// command line win over these.
inline void AddMemoryCap(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char mallocCap[] = "-malloc_limit_mb=128";
    static char rssCap[] = "-rss_limit_mb=1024";
    args.assign(*argv, *argv + *argc);
    auto given = [&](const char* name) {
        for (char* a : args)
            if (std::string(a).rfind(name, 0) == 0) return true;
        return false;
    };
    if (!given("-malloc_limit_mb")) args.push_back(mallocCap);
    if (!given("-rss_limit_mb")) args.push_back(rssCap);
    *argc = int(args.size());
    args.push_back(nullptr);
    *argv = args.data();
}

}  // namespace talex::fuzz
