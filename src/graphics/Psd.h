// The Photoshop document reader: 8-bit RGB documents, read either as their
// composite image (3 channels) or layer by layer with transparency
// (4 channels and a negative layer count). Every failure is reported with
// ShowSystemError under the module "SCRIPT".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

// The header fields the reader uses, all big-endian in the file.
struct PsdImageInfo {
    int colorMode = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int channels = 0;
    int layerCount = 0;   // absolute value of the stored count
    int mergedAlpha = 0;  // 1 when the stored count was negative
    // Positions in the file image, found by walking the section lengths.
    size_t layerSection = 0;  // the layer and mask section's length field
    size_t layerInfo = 0;     // the layer info's length field (0 when there is none)
    size_t imageData = 0;     // the composite's compression field
};

class CPSD {
public:
    // Reads the document (loose file or image archive, unpacked) and checks
    // it; on success Width, Height, HasAlpha and FrameCount describe it.
    bool Open(const std::string& fileName);
    // The same checks on bytes already read and unpacked.
    bool OpenBytes(std::vector<uint8_t> bytes, const std::string& fileName);
    // The same on bytes the caller keeps alive until Close (no copy is made).
    bool OpenView(const uint8_t* data, size_t size, const std::string& fileName);
    void Close();

    int Width() const { return width_; }
    int Height() const { return height_; }
    // 1 when frames are read layer by layer with transparency.
    uint8_t HasAlpha() const { return hasAlpha_; }
    // Frames to create: the layer count (at least 1), at most 200.
    int FrameCount() const { return frameCount_; }

    // Decodes the composite's red, green and blue planes into bytes 2, 1, 0
    // of each pixel (pitch in bytes) and sets every alpha byte to 255.
    bool ReadComposite(uint8_t* dest, int pitch);
    // Decodes one channel (0 red, 1 green, 2 blue, -1 transparency) of a
    // layer into byte `byteOffset` of each pixel it covers; `pixelStep` is
    // the byte distance between pixels. Pixels outside the document are skipped.
    bool ReadLayerChannel(uint8_t* dest, int layer, int channelId, int pixelStep, int byteOffset,
                          int pitch);
    // Frame i: the composite, or layer i's colour and transparency channels.
    bool ReadFrame(uint8_t* dest, int frame, int pitch, bool* alphaRead);

private:
    struct Layer;
    bool Validate(const std::string& fileName);
    bool ParseHeader(PsdImageInfo& info) const;
    bool EnoughForComposite(const PsdImageInfo& info) const;
    // Finds channel `channelId` of layer `layer`: its record and the
    // position of its compression field. Reports nothing; answers the line
    // of the message that fits the failure (0 on success).
    int FindChannel(const PsdImageInfo& info, int layer, int channelId, Layer& found) const;
    bool DecodeCompositeRows(uint8_t* dest, int pitch, bool rle, size_t rows) const;
    bool CheckDocument(int badPointerLine, int noInfoLine, int badHeaderLine, uint8_t* dest,
                       PsdImageInfo& info);
    void Error(int line, const char* utf8Message) const;

    std::vector<uint8_t> owned_;  // the file image when the reader holds it
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    uint8_t hasAlpha_ = 0;
    int frameCount_ = 0;
    int channels_ = 0;
    std::string name_;
};

}  // namespace talex
