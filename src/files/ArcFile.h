// The indexed data archives (scr.dat, cg.dat, wav.dat) with their overlays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/File.h"

namespace talex {

class CArcFile {
   public:
    // One index entry exactly as stored (after unscrambling).
    struct Entry {
        uint32_t offset;
        uint32_t size;
        char name[24];
    };
    static_assert(sizeof(Entry) == 32, "index entry");

    CArcFile() = default;
    ~CArcFile();

    // Opens an archive; `sequential` selects the sequential layout instead of
    // the indexed one.
    bool Open(const std::string& name, bool scrambledIndex, bool sequential = false);
    void Close();
    // Replaces the overlay; a failed open leaves a closed overlay that finds nothing.
    bool AttachOverlay(const std::string& name, bool scrambledIndex);
    // Selects the entry named by the path's last component (overlay first).
    bool Find(const std::string& path);
    int Read(void* buffer, int n);
    int EntrySize();
    bool Select(int index);
    int Count() const { return count_; }
    const char* EntryName(int index) const;

    bool IsOpen() const { return file_ && file_->IsOpen(); }
    // The index entry `index` as stored, or null beyond the index (for the
    // archive tool's listing).
    const Entry* EntryAt(int index) const;
    // How many bytes of the current entry lie inside the archive file: the
    // entry size unless the index points past the end. Readers allocate this
    // much, never more, so a damaged index cannot make them allocate what
    // the file does not hold.
    int64_t EntryAvailable();
    // The overlay, or null when none was attached.
    CArcFile* Overlay() const { return overlay_.get(); }
    // The size of the archive file itself.
    int64_t FileSize() const { return fileSize_; }

   private:
    std::unique_ptr<CFile> file_;
    int count_ = 0;
    int current_ = -1;  // -1 nothing found, -2 found in the overlay
    bool sequential_ = false;
    std::vector<Entry> index_;
    std::unique_ptr<CArcFile> overlay_;
    // Each entry's name up to its NUL and at most 24 bytes, so that a name
    // stored without a NUL still ends inside its entry.
    std::vector<std::string> names_;
    int64_t fileSize_ = 0;

    bool ReadIndexed(bool scrambledIndex);
    bool ReadSequential(bool scrambledIndex);
    void AddEntry(const Entry& entry);
};

// The three archives of the process (created at start-up, may be null).
extern CArcFile* g_scrArc;
extern CArcFile* g_cgArc;
extern CArcFile* g_wavArc;

}  // namespace talex
