#include "record/SaveData.h"

#include <algorithm>
#include <cstring>

#include "platform/Encoding.h"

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

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void SetFieldText(char* field, size_t size, const std::string& text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    size_t n = 0;
    while (n < text.size() && text[n]) {
        size_t step = IsLeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
        if (n + step > size - 1) break;
        n += step;
    }
    std::memcpy(field, text.data(), std::min(n, text.size()));
}

}  // namespace talex
