// A small table of key and value texts (CP932), searched from the first
// entry: the scripts' `define` aliases and `def_cg` unlock entries.
#pragma once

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
