// Movies: a file read by FFmpeg's libraries (MPEG-1 and MPEG-2 program
// streams as games ship them, and whatever else libavformat reads), its
// pictures scaled into the 800x600 back buffer with their aspect kept, its
// sound played by the mixer at the music volume. The engine's clock drives
// the pictures, so a headless run shows the same frame at the same moment
// every time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talex {

class CDSMovie {
public:
    CDSMovie();
    ~CDSMovie();
    CDSMovie(const CDSMovie&) = delete;
    CDSMovie& operator=(const CDSMovie&) = delete;

    // Opens a loose file of the game folder (CP932 path), or bytes in
    // memory, and the decoders of its picture and (if any) its sound. False
    // when there is no picture to show; Error() says why.
    bool Open(const std::string& cp932Path);
    bool OpenBytes(std::vector<uint8_t> bytes);
    const std::string& Error() const { return error_; }

    // Starts the movie's time at 0 and its sound in the mixer.
    void Start();
    enum class State { kPlaying, kEnded, kFailed };
    // Brings the movie to `ms` milliseconds after Start: decodes the
    // pictures due by then and keeps the sound decoded ahead of the mixer.
    State Advance(uint64_t ms);
    // True when Advance made another picture current since the last Draw.
    bool HasNewPicture() const { return newPicture_; }
    // Draws the current picture into an 800x600 32-bit screen (B G R A),
    // centred with its aspect kept; the bands beside it are left alone
    // unless the picture's place changed, when they are made black.
    bool Draw(uint32_t* screen);
    // Where the last Draw put the picture.
    int PictureLeft() const { return dstX_; }
    int PictureTop() const { return dstY_; }
    int PictureWidth() const { return dstW_; }
    int PictureHeight() const { return dstH_; }
    // Stops the sound and frees the decoders.
    void Close();

    class Source;

private:
    bool OpenSource(std::unique_ptr<Source> source);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
    bool newPicture_ = false;
    int dstX_ = 0, dstY_ = 0, dstW_ = 0, dstH_ = 0;
};

}  // namespace talex
