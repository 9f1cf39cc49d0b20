// The lookup every reader of game data shares: a loose file in the game
// folder first, then the archive of that kind (its overlay before itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

class CArcFile;

enum class GameFileStatus {
    kOk,
    kNotFound,   // neither a loose file nor an archive entry of that name
    kBadSize,    // the file or entry is empty, or its size is negative or over 2 GB
    kNoMemory,   // the buffer could not be allocated
    kShortRead,  // fewer bytes than the size could be read
};

// Loads the whole of `cp932Path` ("scr\open.scr") into `out`: the loose file
// when it opens, else the entry that `archive` (may be null) finds by the
// path's last component. `fromArchive` tells the caller which: archived
// pictures carry a scrambled head that loose ones do not. On kShortRead `out`
// holds the bytes that could be read; otherwise on failure it is empty.
// Content encodings (script scrambling, picture head scrambling, LZSS) are
// left to the caller.
GameFileStatus LoadGameFile(const std::string& cp932Path, CArcFile* archive,
                            std::vector<uint8_t>& out, bool* fromArchive = nullptr);

// The same, answering only whether every byte was read.
bool ReadGameFile(const std::string& cp932Path, CArcFile* archive, std::vector<uint8_t>& out);

// Whether `cp932Path` exists as a loose file or in `archive` (may be null).
bool GameFileFound(const std::string& cp932Path, CArcFile* archive);

// The process archive for a path by its last four characters, ignoring case:
// ".scr" the script archive, ".bmp" and ".psd" the picture archive, ".wav"
// the sound archive; null for any other ending or an archive not created.
CArcFile* ArchiveForPath(const std::string& cp932Path);

}  // namespace talex
