#include "graphics/PictureSource.h"

#include <cstring>
#include <new>

#include "files/ArcFile.h"
#include "files/GameFile.h"
#include "files/Lzss.h"
#include "files/Scramble.h"
#include "graphics/DIBitmap.h"

namespace talex {

PictureRead UnpackPicture(std::vector<uint8_t>& data, bool psd) {
    const char* sig = psd ? "8BPS" : "BM";
    const size_t sigLen = psd ? 4 : 2;
    if (data.size() >= sigLen && std::memcmp(data.data(), sig, sigLen) == 0) return PictureRead::kOk;
    // Packed: the unpacked size, then the LZSS stream.
    if (data.size() < 4) return PictureRead::kBadPacking;
    const uint32_t declared = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
    if (declared > kMaxImageBytes) return PictureRead::kNoMemory;
    std::vector<uint8_t> out;
    try {
        // A stream that ends early leaves the rest of the declared size zero.
        LzssUnpackContainer(data.data(), data.size(), out);
    } catch (const std::bad_alloc&) {
        return PictureRead::kNoMemory;
    }
    if (out.size() != declared) return PictureRead::kBadPacking;
    data.swap(out);
    return PictureRead::kOk;
}

PictureRead ReadPictureBytes(const std::string& name, bool psd, std::vector<uint8_t>& out) {
    bool fromArchive = false;
    switch (LoadGameFile(name, g_cgArc, out, &fromArchive)) {
    case GameFileStatus::kOk: break;
    case GameFileStatus::kNotFound: return PictureRead::kNotFound;
    case GameFileStatus::kBadSize: return PictureRead::kBadSize;
    case GameFileStatus::kNoMemory: return PictureRead::kNoMemory;
    case GameFileStatus::kShortRead: return PictureRead::kShortRead;
    }
    // Only archive entries carry the scrambled head; loose files are used as they are.
    if (fromArchive) XorScrambleHead(out.data(), out.size());
    return UnpackPicture(out, psd);
}

}  // namespace talex
