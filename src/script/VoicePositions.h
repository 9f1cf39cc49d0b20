// Where each voice command of a script stands: per script path (compared
// without regard to letter case) up to 4096 byte offsets, indexed by voice
// ordinal. The load fills a script's table; the voice commands look their
// ordinal up by their read position. The table belongs with read tracking
// and moves there when read tracking is built.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace talex {

class CVoicePositions {
public:
    static constexpr int kLimit = 4096;

    // The table of a path, created empty when new; emptied by Clear.
    std::vector<int32_t>& Table(const std::string& path);
    // Empties a path's table (creating it when new).
    void Clear(const std::string& path) { Table(path).clear(); }
    // Records the next ordinal's position; silently ignored once full.
    void Add(const std::string& path, int32_t position);
    // The ordinal of the voice command at `position`: the matching entry, or
    // 0 when an empty entry comes first. `limitExceeded` is set when the
    // table is full and holds no match (the answer is then 0).
    int Ordinal(const std::string& path, int32_t position, bool* limitExceeded);

private:
    std::unordered_map<std::string, std::vector<int32_t>> tables_;
};

extern CVoicePositions g_voicePositions;

}  // namespace talex
