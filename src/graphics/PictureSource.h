// Where picture bytes come from: a loose file of the game folder, else the
// image archive (whose entries carry a scrambled head), then unpacked when
// they are stored LZSS-packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

enum class PictureRead {
    kOk,
    kNotFound,   // no loose file and no archive entry
    kBadSize,    // empty file or entry
    kNoMemory,   // the (unpacked) size cannot be held
    kShortRead,  // fewer bytes than the file's size
    kBadPacking, // a packed picture without its size, or one that cannot fill it
};

// Reads `name` as the engine does and unpacks it. `psd` selects the
// signature of an unpacked picture ("8BPS", else "BM").
PictureRead ReadPictureBytes(const std::string& name, bool psd, std::vector<uint8_t>& out);

// The packing test and the unpacking alone, on bytes already read (with the
// archive's head scrambling undone).
PictureRead UnpackPicture(std::vector<uint8_t>& data, bool psd);

}  // namespace talex
