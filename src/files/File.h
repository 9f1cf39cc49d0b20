// A plain file of the game folder. Paths are CP932 as the engine writes them
// ("scr\open.scr") and are resolved inside the current folder without regard
// to ASCII case.
#pragma once

#include <cstdint>
#include <string>

namespace talex {

class CFile {
   public:
    enum Access { kRead = 1, kWrite = 2 };
    enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool Open(const std::string& name, int access);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Read(void* buffer, int n);
    int Write(const void* buffer, int n);
    int Size();
    // The size without the 2 GB limit of Size(), for the archive reader's checks.
    int64_t Size64();
    bool Seek(int64_t distance, Origin origin);
    // "%04d/%02d/%02d %02d:%02d" of the last-write time, local time; "Error" on failure.
    bool TimeText(std::string& out);
    // date = y*10000+m*100+d, time = h*10000+min*100+s; both 0 on failure.
    bool TimeNumbers(int& date, int& time);
    static bool Delete(const std::string& name);

   private:
    int fd_ = -1;
};

}  // namespace talex
