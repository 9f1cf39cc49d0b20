/*
 * Finds game data as a loose file through CFile first, then as an entry of the given archive.
 * LoadGameFile checks the size, allocates the buffer and reads, reporting each failure as a
 * status. ReadGameFile and GameFileFound use the same lookup order, and ArchiveForPath picks a
 * process archive by file ending.
 */
#include "files/GameFile.h"

#include <climits>
#include <new>

#include "files/ArcFile.h"
#include "files/File.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace talex {

GameFileStatus LoadGameFile(const std::string& cp932Path, CArcFile* archive,
                            std::vector<uint8_t>& out, bool* fromArchive) {
    out.clear();
    if (fromArchive) *fromArchive = false;

    // loose stays open through the read; its IsOpen later chooses which source to read from.
    CFile loose;
    int64_t size = 0;
    int64_t available = 0;
    if (loose.Open(cp932Path, CFile::kRead)) {
        size = loose.Size64();
        available = size;
    } else if (archive && archive->Find(cp932Path)) {
        if (fromArchive) *fromArchive = true;
        size = archive->EntrySize();
        // An entry can have fewer bytes available than its size. The buffer is sized by available,
        // so a shortfall ends as kShortRead.
        available = archive->EntryAvailable();
    } else {
        return GameFileStatus::kNotFound;
    }
    // Only the size is checked here; available can still be 0.
    if (size <= 0 || size > INT_MAX) return GameFileStatus::kBadSize;

    try {
        out.resize(size_t(available));
    } catch (const std::bad_alloc&) {
        return GameFileStatus::kNoMemory;
    }
    int got = 0;
    if (available > 0)
        got = loose.IsOpen() ? loose.Read(out.data(), int(available))
                             : archive->Read(out.data(), int(available));
    // With size 1000 and 600 bytes available, 600 bytes are read and kept, and the answer is
    // kShortRead.
    out.resize(size_t(got));
    return got == size ? GameFileStatus::kOk : GameFileStatus::kShortRead;
}

bool ReadGameFile(const std::string& cp932Path, CArcFile* archive, std::vector<uint8_t>& out) {
    return LoadGameFile(cp932Path, archive, out) == GameFileStatus::kOk;
}

bool GameFileFound(const std::string& cp932Path, CArcFile* archive) {
    CFile loose;
    // The loose file closes when this function returns.
    if (loose.Open(cp932Path, CFile::kRead)) return true;
    return archive && archive->Find(cp932Path);
}

CArcFile* ArchiveForPath(const std::string& cp932Path) {
    // "a.s" is too short to have a four-character ending.
    if (cp932Path.size() < 4) return nullptr;
    // "scr\open.SCR" ends in ".SCR" and so maps to g_scrArc.
    std::string_view ending = std::string_view(cp932Path).substr(cp932Path.size() - 4);
    if (EqualsNoCase(ending, ".scr")) return g_scrArc;
    if (EqualsNoCase(ending, ".bmp") || EqualsNoCase(ending, ".psd")) return g_cgArc;
    if (EqualsNoCase(ending, ".wav")) return g_wavArc;
    return nullptr;
}

}  // namespace talex
