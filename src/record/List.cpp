/*
 * Keeps key and value pairs in insertion order and searches them from the first. Keys stay unique
 * only under exact comparison, so keys that differ in case can coexist, and FindNoCase answers the
 * earliest of them.
 */
#include "record/List.h"

#include "platform/Encoding.h"

namespace talex {

bool CList::Add(const std::string& key, const std::string& value) {
    // The count is tested first, so a full table refuses redefinitions too.
    if (Count() >= capacity_) return false;
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = value;
            return true;
        }
    }
    entries_.emplace_back(key, value);
    return true;
}

// The answer points into the vector and holds only until an Add that appends, or a Clear.
const std::string* CList::Find(const std::string& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

const std::string* CList::FindNoCase(const std::string& key) const {
    for (const auto& e : entries_)
        if (EqualsNoCase(e.first, key)) return &e.second;
    return nullptr;
}

}  // namespace talex
