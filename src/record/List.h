// A small table of key and value texts (CP932), searched from the first
// entry: the scripts' `define` aliases and `def_cg` unlock entries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace talex {

class CList {
public:
    explicit CList(int capacity = 1000) : capacity_(capacity) {}

    // Replaces the value of an existing key (exact comparison) or appends the
    // pair. Fails, changing nothing, when the table is already full, also
    // for a key it holds.
    bool Add(const std::string& key, const std::string& value);
    // The value of the first entry whose key equals `key` exactly, or null.
    const std::string* Find(const std::string& key) const;
    // The same, comparing ASCII letters without regard to case.
    const std::string* FindNoCase(const std::string& key) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    int Capacity() const { return capacity_; }
    void Clear() { entries_.clear(); }

private:
    int capacity_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace talex

namespace talex {

// The read marks: per script (the key "scr\name.scr", compared without
// regard to ASCII case) where each line identifier stands in the script
// text and whether it has been read. At most 1000 scripts of 4096
// identifiers; kept across runs in "SaveXXX.dat".
class CReadList {
public:
    static constexpr int kMaxEntries = 1000;
    static constexpr int kMaxIds = 4096;

    CReadList();
    // Finds the entry (adding it when missing) and forgets its positions'
    // count: the script is about to be registered again.
    void Reset(const std::string& key);
    // positions[id] = offset; false when the key is unknown or full.
    bool Register(const std::string& key, int id, int32_t offset);
    // The identifier whose position is `offset`: 0 when an unused position
    // comes first, -1 when none of the 4096 matches; an unknown key is added
    // (answer 0).
    int FindId(const std::string& key, int32_t offset);
    // positions[id], or 1 when unused or unknown.
    int32_t OffsetOf(const std::string& key, int id);
    // Whether the identifier is read; with `mark`, marks it read.
    bool IsRead(const std::string& key, int id, bool mark);
    // Whether the identifier is read, adding nothing for an unknown key.
    bool Marked(const std::string& key, int id);
    // Marks equal to 1 over all entries, within each entry's registered count.
    int ReadCount() const;
    int Count() const { return static_cast<int>(entries_.size()); }
    int Registered(const std::string& key);
    // The registered positions of a key, in identifier order.
    std::vector<int32_t> Positions(const std::string& key);
    void Clear();

    // The file: records of key, NUL, the registered marks and 0xFF, in entry
    // order. Save writes through a temporary file; Load keeps what it can
    // read of a short or damaged file.
    bool Save(const std::string& file) const;
    bool Load(const std::string& file);
    // The same on bytes.
    std::string Serialize() const;
    void Parse(const std::string& bytes);

private:
    struct Entry {
        std::string key;
        std::vector<int32_t> positions;  // kMaxIds, -1 unused
        std::vector<uint8_t> marks;      // kMaxIds
        int registered = 0;
    };
    // The entry of a key (searching from the cursor), or null.
    Entry* Find(const std::string& key);
    Entry* Add(const std::string& key);

    std::vector<Entry> entries_;
    int cursor_ = 0;
};

extern CReadList g_readList;

}  // namespace talex
