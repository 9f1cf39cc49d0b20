// Small PSD and BMP files built byte by byte for the reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestHost.h"

namespace talex::test {

using Bytes = std::vector<uint8_t>;

inline void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
inline void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

struct PsdChannel {
    int16_t id;
    Bytes data;  // compression field and rows
};
struct PsdLayer {
    int32_t top, left, bottom, right;
    std::vector<PsdChannel> channels;
};

// Raw (uncompressed) channel data of one repeated byte.
inline Bytes RawChannel(int w, int h, uint8_t v) {
    Bytes b;
    Be16(b, 0);
    b.insert(b.end(), size_t(w) * h, v);
    return b;
}

struct PsdSpec {
    int channels = 3;
    int width = 2, height = 2;
    int depth = 8, mode = 3, version = 1;
    bool layerSection = false;
    int16_t storedLayerCount = 0;
    std::vector<PsdLayer> layers;
    Bytes composite;  // compression field and data; empty: raw planes of 0x40
};

inline Bytes BuildPsd(const PsdSpec& s) {
    Bytes b = {'8', 'B', 'P', 'S'};
    Be16(b, s.version);
    b.insert(b.end(), 6, 0);
    Be16(b, s.channels);
    Be32(b, s.height);
    Be32(b, s.width);
    Be16(b, s.depth);
    Be16(b, s.mode);
    Be32(b, 0);  // colour mode data
    Be32(b, 4);  // image resources: four bytes to skip
    b.insert(b.end(), {1, 2, 3, 4});
    if (!s.layerSection) {
        Be32(b, 0);
    } else {
        Bytes info;
        Be16(info, uint16_t(s.storedLayerCount));
        for (const PsdLayer& l : s.layers) {
            Be32(info, l.top);
            Be32(info, l.left);
            Be32(info, l.bottom);
            Be32(info, l.right);
            Be16(info, uint32_t(l.channels.size()));
            for (const PsdChannel& c : l.channels) {
                Be16(info, uint16_t(c.id));
                Be32(info, uint32_t(c.data.size()));
            }
            info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
            Be32(info, 3);  // extra data
            info.insert(info.end(), {9, 9, 9});
        }
        for (const PsdLayer& l : s.layers)
            for (const PsdChannel& c : l.channels) info.insert(info.end(), c.data.begin(), c.data.end());
        Bytes section;
        Be32(section, uint32_t(info.size()));
        section.insert(section.end(), info.begin(), info.end());
        Be32(section, 0);  // global mask info
        Be32(b, uint32_t(section.size()));
        b.insert(b.end(), section.begin(), section.end());
    }
    if (s.composite.empty()) {
        Be16(b, 0);
        b.insert(b.end(), size_t(s.channels) * s.width * s.height, 0x40);
    } else {
        b.insert(b.end(), s.composite.begin(), s.composite.end());
    }
    return b;
}

// A four-channel layer of one colour (raw data).
inline PsdLayer SolidLayer(int top, int left, int bottom, int right, uint8_t r, uint8_t g,
                           uint8_t bl, uint8_t a) {
    const int w = right - left, h = bottom - top;
    return PsdLayer{top, left, bottom, right,
                    {{0, RawChannel(w, h, r)}, {1, RawChannel(w, h, g)},
                     {2, RawChannel(w, h, bl)}, {-1, RawChannel(w, h, a)}}};
}

// A BMP with the given bit count and compression; `pixels` is the stored
// pixel array, the palette follows the info header.
inline Bytes BuildBmp(int w, int h, int bits, int compression, const Bytes& palette,
                      const Bytes& pixels) {
    Bytes b = {'B', 'M'};
    const uint32_t offset = 54 + uint32_t(palette.size());
    Le32(b, offset + uint32_t(pixels.size()));
    Le32(b, 0);
    Le32(b, offset);
    Le32(b, 40);
    Le32(b, uint32_t(w));
    Le32(b, uint32_t(h));
    Le16(b, 1);
    Le16(b, bits);
    Le32(b, compression);
    Le32(b, uint32_t(pixels.size()));
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, uint32_t(palette.size() / 4));
    Le32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The last message box's text, or "" when none was shown.
inline std::string LastBox() {
    auto& boxes = testHost().boxes;
    return boxes.empty() ? std::string() : boxes.back().text;
}

}  // namespace talex::test
