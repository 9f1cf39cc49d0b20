#include "files/ArcFile.h"

#include <cstring>

#include "files/Scramble.h"
#include "platform/Encoding.h"

namespace talex {

CArcFile* g_scrArc = nullptr;
CArcFile* g_cgArc = nullptr;
CArcFile* g_wavArc = nullptr;

namespace {

constexpr int kHeaderSize = 16;
constexpr int kEntrySize = 32;
// The sequential layout: data starts after a 4096-byte lead-in, each record
// has a 32-byte header, and the index holds at most 2000 records.
constexpr int64_t kSequentialStart = 4096;
constexpr int kSequentialMax = 2000;

uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The name an entry is looked up by: what follows the path's last separator,
// empty when the path ends in one. A 0x5C byte that ends a two-byte character
// ("ソ", "表") does not split the path.
std::string LastComponent(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size())
            ++i;
        else if (c == '\\' || c == '/')
            start = i + 1;
    }
    return path.substr(start);
}

}  // namespace

CArcFile::~CArcFile() { Close(); }

bool CArcFile::Open(const std::string& name, bool scrambledIndex, bool sequential) {
    Close();
    sequential_ = sequential;
    file_ = std::make_unique<CFile>();
    if (!file_->Open(name, CFile::kRead)) return false;
    fileSize_ = file_->Size64();
    bool ok = sequential ? ReadSequential(scrambledIndex) : ReadIndexed(scrambledIndex);
    if (!ok) {
        // A failed open leaves the archive closed, as one never opened.
        index_.clear();
        names_.clear();
        count_ = 0;
        file_->Close();
    }
    return ok;
}

bool CArcFile::ReadIndexed(bool scrambledIndex) {
    uint8_t header[kHeaderSize];
    if (file_->Read(header, kHeaderSize) != kHeaderSize) return false;
    int32_t declared = static_cast<int32_t>(LoadU32(header));
    if (declared < 0) return false;
    // The count comes from the file: only as many entries as the file holds
    // whole are taken, so a damaged count neither allocates nor reads past it.
    int64_t room = (fileSize_ - kHeaderSize) / kEntrySize;
    int count = declared < room ? declared : static_cast<int>(room);
    std::vector<uint8_t> raw(size_t(count) * kEntrySize);
    int got = raw.empty() ? 0 : file_->Read(raw.data(), int(raw.size()));
    count = got / kEntrySize;
    if (scrambledIndex) XorScramble(raw.data(), size_t(count) * kEntrySize, 0);
    index_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Entry e;
        std::memcpy(&e, raw.data() + size_t(i) * kEntrySize, kEntrySize);
        e.offset = LoadU32(raw.data() + size_t(i) * kEntrySize);
        e.size = LoadU32(raw.data() + size_t(i) * kEntrySize + 4);
        AddEntry(e);
    }
    return true;
}

bool CArcFile::ReadSequential(bool scrambledIndex) {
    int64_t pos = kSequentialStart;
    while (count_ < kSequentialMax) {
        uint8_t header[kEntrySize];
        if (!file_->Seek(pos, CFile::kBegin) || file_->Read(header, kEntrySize) != kEntrySize)
            break;
        if (scrambledIndex) XorScramble(header, kEntrySize, 0);
        int32_t size = static_cast<int32_t>(LoadU32(header));
        // A negative size would step back over records already taken.
        if (size < 0) break;
        Entry e;
        e.offset = static_cast<uint32_t>(pos + kEntrySize);
        e.size = static_cast<uint32_t>(size);
        std::memcpy(e.name, header + 4, sizeof e.name);
        if (pos + kEntrySize > int64_t(UINT32_MAX)) break;
        AddEntry(e);
        pos += kEntrySize + ((int64_t(size) + 15) & ~int64_t(15));
    }
    return count_ > 0;
}

void CArcFile::AddEntry(const Entry& entry) {
    index_.push_back(entry);
    names_.emplace_back(entry.name, strnlen(entry.name, sizeof entry.name));
    count_ = static_cast<int>(index_.size());
}

void CArcFile::Close() {
    overlay_.reset();
    file_.reset();
    index_.clear();
    names_.clear();
    count_ = 0;
    current_ = -1;
    fileSize_ = 0;
}

bool CArcFile::AttachOverlay(const std::string& name, bool scrambledIndex) {
    overlay_ = std::make_unique<CArcFile>();
    return overlay_->Open(name, scrambledIndex, sequential_);
}

bool CArcFile::Find(const std::string& path) {
    if (!IsOpen()) return false;
    if (overlay_ && overlay_->Find(path)) {
        current_ = -2;
        return true;
    }
    std::string want = LastComponent(path);
    for (int i = 0; i < count_; ++i) {
        if (EqualsNoCase(names_[size_t(i)], want)) {
            current_ = i;
            return file_->Seek(index_[size_t(i)].offset, CFile::kBegin);
        }
    }
    current_ = -1;
    return false;
}

int CArcFile::Read(void* buffer, int n) {
    if (!IsOpen() || current_ == -1) return 0;
    if (current_ == -2) return overlay_ ? overlay_->Read(buffer, n) : 0;
    return file_->Read(buffer, n);
}

int CArcFile::EntrySize() {
    if (!IsOpen() || current_ == -1) return 0;
    if (current_ == -2) return overlay_ ? overlay_->EntrySize() : 0;
    return static_cast<int>(index_[size_t(current_)].size);
}

int64_t CArcFile::EntryAvailable() {
    if (!IsOpen() || current_ == -1) return 0;
    if (current_ == -2) return overlay_ ? overlay_->EntryAvailable() : 0;
    const Entry& e = index_[size_t(current_)];
    int64_t inside = fileSize_ - int64_t(e.offset);
    if (inside <= 0) return 0;
    return int64_t(e.size) < inside ? int64_t(e.size) : inside;
}

bool CArcFile::Select(int index) {
    if (!IsOpen() || index < 0 || index >= count_) return false;
    current_ = index;
    return file_->Seek(index_[size_t(index)].offset, CFile::kBegin);
}

const char* CArcFile::EntryName(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    return names_[size_t(index)].c_str();
}

const CArcFile::Entry* CArcFile::EntryAt(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    return &index_[size_t(index)];
}

}  // namespace talex
