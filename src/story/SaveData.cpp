/*
 * Builds a fresh save record, zeroed, stamped with kSaveVersion and starting at the script "open".
 * It also computes the record's checksum as a sum of its bytes, skipping the first four.
 */
#include "story/SaveData.h"

#include <cstring>

namespace talex {

tagSAVE_DATA g_saveData;

void FreshRecord(tagSAVE_DATA& record) {
    std::memset(&record, 0, sizeof record);
    record.version = kSaveVersion;
    std::strcpy(record.scriptName, "open");
}

uint32_t RecordChecksum(const tagSAVE_DATA& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    uint32_t sum = 0;
    for (size_t i = 4; i < sizeof record; ++i) sum += bytes[i];
    return sum;
}

}  // namespace talex
