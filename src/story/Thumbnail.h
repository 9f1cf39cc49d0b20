// The thumbnails of a save: "Save%03ds.bmp" (320x240) and, with
// [Save] SamSaveBig, "Save%03db.bmp" (800x600).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

// The event pictures whose presence as the background mosaics the
// thumbnails: [Mosaic] of content.ini when the game has it (one name a row),
// else the built-in names.
const std::vector<std::string>& MosaicTable();
void ResetMosaicTable();
bool InMosaicTable(const std::string& backgroundName);

// A 24-bit uncompressed bottom-up BMP of 32-bit B G R A pixels.
std::string BmpFile(const uint32_t* pixels, int width, int height);

// Shrinks 800x600 to 320x240: each 2x2 block averaged in place, then the
// rows and columns whose index is even and not a multiple of 10.
std::vector<uint32_t> SmallThumbnail(std::vector<uint32_t> screen);

// Composes the scene as the save shows it (slots 0-29, mosaicked when the
// background is in the table, dimmed, then slots 30-79 and 130-189) with
// the visibility of slots 0-189 given, and writes the thumbnails of a slot.
bool WriteThumbnails(int slot, const uint8_t* visibility);

}  // namespace talex
