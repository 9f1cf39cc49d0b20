/*
 * Creates, checksums and repairs the game-state record and moves text in and out of its fixed
 * fields. A record read from a file goes through BringRecordIntoRange. It clamps numbers with the
 * coordinate, cell and ring-slot helpers and ends every text field at its last byte, so later sums
 * and indexes stay in bounds. FieldText and SetFieldText convert between the zero-padded CP932
 * fields and strings.
 */
#include "record/SaveData.h"

#include <algorithm>
#include <cstring>

#include "platform/Encoding.h"
#include "record/List.h"

namespace talex {

tagSAVE_DATA g_saveData;

void FreshRecord(tagSAVE_DATA& record) {
    // Zeroing the whole object, padding included, makes a fresh record's bytes, and so its
    // checksum, the same every time.
    std::memset(&record, 0, sizeof record);
    record.version = kSaveVersion;
    std::strcpy(record.scriptName, "open");
}

uint32_t RecordChecksum(const tagSAVE_DATA& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    uint32_t sum = 0;
    // Starting at 4 leaves out the checksum field itself, so storing the sum does not change it;
    // the sum wraps modulo 2^32.
    for (size_t i = 4; i < sizeof record; ++i) sum += bytes[i];
    return sum;
}

// Taking a 64-bit value lets a caller clamp the sum of two 32-bit values before it could overflow.
int32_t CoordInRange(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, kCoordMin, kCoordMax)); }

tagWINDOW_DEF WindowInRange(tagWINDOW_DEF w) {
    for (int32_t* v : {&w.x, &w.y, &w.imageDx, &w.imageDy, &w.textDx, &w.textDy}) *v = CoordInRange(*v);
    w.columns = std::clamp(w.columns, 0, kWindowCellsMax);
    w.rows = std::clamp(w.rows, 0, kWindowCellsMax);
    return w;
}

namespace {

// Picture layers: 5 x, 5 y in the coordinate range, then 5 brightness and
// 5 opacity values in 0-255.
void LayerPropsInRange(int32_t (&props)[20]) {
    for (int i = 0; i < 10; ++i) props[i] = CoordInRange(props[i]);
    for (int i = 10; i < 20; ++i) props[i] = std::clamp(props[i], 0, 255);
}

// An identifier the read list does not hold is read as 0, as the engine
// uses 0 for a voice command beyond the limit.
int32_t LineIdInRange(int32_t id) { return id >= 0 && id < CReadList::kMaxIds ? id : 0; }

// A text field ends within itself: the engine never fills its last byte.
template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = 0;
}

}  // namespace

void BringRecordIntoRange(tagSAVE_DATA& r) {
    Terminate(r.scriptName);
    for (auto& name : r.layerNames) Terminate(name);
    LayerPropsInRange(r.layerProps);
    Terminate(r.bgmName);
    Terminate(r.se2Name);
    Terminate(r.se5Name);
    Terminate(r.se6Name);
    Terminate(r.voiceName);
    r.lineId = LineIdInRange(r.lineId);
    Terminate(r.extraName);
    r.window = WindowInRange(r.window);
    Terminate(r.choiceBgName);
    for (int32_t& v : r.windowSelArgs) v = CoordInRange(v);
    Terminate(r.comment);
    // A write index of -1 becomes 511, and 600 becomes 88.
    r.backlogWrite = BacklogSlot(r.backlogWrite);
    r.backlogCount = std::clamp(r.backlogCount, 0, kBacklogEntries);
    // Text origins are a window position plus its text offset.
    constexpr int32_t kOriginMin = 2 * kCoordMin, kOriginMax = 2 * kCoordMax;
    for (tagBACKLOG_ENTRY& e : r.backlog) {
        e.lineId = LineIdInRange(e.lineId);
        Terminate(e.speaker);
        Terminate(e.text);
        for (auto& name : e.layerNames) Terminate(name);
        LayerPropsInRange(e.layerProps);
        Terminate(e.scriptName);
        Terminate(e.bgmName);
        Terminate(e.se2Name);
        Terminate(e.se5Name);
        Terminate(e.se6Name);
        Terminate(e.voiceName);
        Terminate(e.extraName);
        e.textX = std::clamp(e.textX, kOriginMin, kOriginMax);
        e.textY = std::clamp(e.textY, kOriginMin, kOriginMax);
    }
    Terminate(r.window0Name);
    r.window0 = WindowInRange(r.window0);
    Terminate(r.window2Name);
    r.window2 = WindowInRange(r.window2);
    Terminate(r.window3Name);
    r.window3 = WindowInRange(r.window3);
}

// strnlen stops at size, so a field without a zero still yields at most size bytes.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void SetFieldText(char* field, size_t size, const std::string& text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    size_t n = 0;
    while (n < text.size() && text[n]) {
        size_t step = IsLeadByte(static_cast<unsigned char>(text[n])) ? 2 : 1;
        // A character that would reach the last byte is left out whole: with size 4, "ab" followed
        // by a two-byte character keeps only "ab".
        if (n + step > size - 1) break;
        n += step;
    }
    // A lead byte that ends the text counts two bytes, but only one exists; the min copies just
    // that one.
    std::memcpy(field, text.data(), std::min(n, text.size()));
}

}  // namespace talex
