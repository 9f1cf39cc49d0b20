// The read marks and the positions of every script's line identifiers.
#include <string>

#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SafeWrite.h"
#include "record/List.h"

namespace talex {

CReadList g_readList;

// Reserving the full capacity, together with Add's cap at kMaxEntries, means push_back never
// reallocates, so the Entry pointers handed out by Find and Add stay valid.
CReadList::CReadList() { entries_.reserve(kMaxEntries); }

void CReadList::Clear() {
    entries_.clear();
    cursor_ = 0;
}

// Searches round the list from cursor_, ignoring case, and leaves cursor_ on the match, so
// repeated lookups of one script succeed at the first try; after a miss the cursor is back where
// it started.
CReadList::Entry* CReadList::Find(const std::string& key) {
    int count = Count();
    if (count == 0) return nullptr;
    if (cursor_ >= count) cursor_ = 0;
    for (int k = 0; k < count; ++k) {
        if (EqualsNoCase(entries_[cursor_].key, key)) return &entries_[cursor_];
        if (++cursor_ >= count) cursor_ = 0;
    }
    return nullptr;
}

CReadList::Entry* CReadList::Add(const std::string& key) {
    // An empty key is refused because Serialize treats it as the end of the list; other keys are
    // cut to 255 bytes.
    if (Count() >= kMaxEntries || key.empty()) return nullptr;
    Entry e;
    e.key = key.substr(0, 255);
    // -1 marks an unregistered position; FindId and OffsetOf stop or fail on it.
    e.positions.assign(kMaxIds, -1);
    e.marks.assign(kMaxIds, 0);
    entries_.push_back(std::move(e));
    cursor_ = Count() - 1;
    return &entries_.back();
}

// Marks survive a reset; only the positions and their count start over, so a script can be
// registered again without losing its read state.
void CReadList::Reset(const std::string& key) {
    Entry* e = Find(key);
    if (!e) e = Add(key);
    if (e) {
        e->registered = 0;
        e->positions.assign(kMaxIds, -1);
    }
}

bool CReadList::Register(const std::string& key, int id, int32_t offset) {
    Entry* e = Find(key);
    // The count grows with each successful call, and Positions and ReadCount use it as the length
    // of the leading slots.
    if (!e || e->registered >= kMaxIds || id < 0 || id >= kMaxIds) return false;
    e->positions[id] = offset;
    ++e->registered;
    return true;
}

// Example: positions {10, 50, -1, ...} give 1 for offset 50 and 0 for offset 70; an unknown script
// is added and also answers 0, and -1 comes only when all kMaxIds positions are filled without a
// match.
int CReadList::FindId(const std::string& key, int32_t offset) {
    Entry* e = Find(key);
    if (!e) {
        Add(key);
        return 0;
    }
    for (int i = 0; i < kMaxIds; ++i) {
        if (e->positions[i] == offset) return i;
        if (e->positions[i] == -1) return 0;
    }
    return -1;
}

int32_t CReadList::OffsetOf(const std::string& key, int id) {
    Entry* e = Find(key);
    // Answers 1 for an unknown script, an id out of range or an unregistered position.
    if (!e || id < 0 || id >= kMaxIds || e->positions[id] == -1) return 1;
    return e->positions[id];
}

// Test and set: the answer is the mark as it was, so the first call with `mark` true answers false
// and later calls answer true.
bool CReadList::IsRead(const std::string& key, int id, bool mark) {
    Entry* e = Find(key);
    if (!e) e = Add(key);
    if (!e || id < 0 || id >= kMaxIds) return false;
    if (e->marks[id] == 1) return true;
    if (mark) e->marks[id] = 1;
    return false;
}

bool CReadList::Marked(const std::string& key, int id) {
    Entry* e = Find(key);
    return e && id >= 0 && id < kMaxIds && e->marks[id] == 1;
}

int CReadList::Registered(const std::string& key) {
    Entry* e = Find(key);
    return e ? e->registered : 0;
}

std::vector<int32_t> CReadList::Positions(const std::string& key) {
    Entry* e = Find(key);
    if (!e) return {};
    return std::vector<int32_t>(e->positions.begin(), e->positions.begin() + e->registered);
}

int CReadList::ReadCount() const {
    int n = 0;
    for (const Entry& e : entries_)
        for (int i = 0; i < e.registered && i < kMaxIds; ++i) n += e.marks[i] == 1;
    return n;
}

// Each entry is written as its key, a NUL, one mark byte per registered id and 0xFF; Parse reads
// the same layout back.
std::string CReadList::Serialize() const {
    std::string out;
    for (const Entry& e : entries_) {
        if (e.key.empty()) break;
        out += e.key;
        out += '\0';
        out.append(reinterpret_cast<const char*>(e.marks.data()),
                   static_cast<size_t>(e.registered < kMaxIds ? e.registered : kMaxIds));
        out += '\xFF';
    }
    return out;
}

void CReadList::Parse(const std::string& bytes) {
    Clear();
    size_t i = 0, n = bytes.size();
    // Example: "open\0\x01\x00\xFF" gives the key open with the two marks 1 and 0; a NUL where a
    // key would start ends the list.
    while (i < n && bytes[i] != 0 && Count() < kMaxEntries) {
        std::string key;
        while (i < n && bytes[i] != 0 && key.size() < 255) key += bytes[i++];
        if (i < n && bytes[i] == 0) ++i;  // the key's NUL
        Entry* e = Add(key);
        if (!e) break;
        e->registered = 0;
        while (e->registered < kMaxIds) {
            if (i >= n) {
                // A file cut short: the entry ends with what was read.
                break;
            }
            uint8_t m = static_cast<uint8_t>(bytes[i++]);
            if (m == 0xFF) break;
            e->marks[e->registered++] = m;
        }
        // A full entry ends with its 0xFF too: it is not the next key's.
        if (e->registered == kMaxIds && i < n && static_cast<uint8_t>(bytes[i]) == 0xFF) ++i;
    }
    cursor_ = 0;
}

bool CReadList::Save(const std::string& file) const {
    // An empty list writes nothing and leaves any earlier file as it was.
    if (entries_.empty()) return true;
    return WriteFileAtomic(ResolveGamePath(file), Serialize());
}

bool CReadList::Load(const std::string& file) {
    Clear();
    // The parser never reads further than this: every entry a key, its NUL,
    // its marks and their end.
    constexpr size_t kMaxBytes = size_t(kMaxEntries) * (255 + 1 + kMaxIds + 1);
    std::string bytes;
    // A file that cannot be read leaves the list empty and answers false.
    if (ReadRegularFile(ResolveGamePath(file), bytes, kMaxBytes) != FileRead::kOk) return false;
    Parse(bytes);
    return true;
}

}  // namespace talex
