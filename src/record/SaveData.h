// The game-state record. Its memory image is the save file, byte for byte:
// every field stays at its offset, padding included (checked below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace talex {

constexpr int kSaveVersion = 600;
constexpr int kBacklogEntries = 512;
constexpr int kFlagCount = 2048;
// System flags with fixed meanings that several parts of the engine read.
constexpr int kFlagDim = 2021;        // screen dim level (novel mode's dimming)
constexpr int kFlagNovel = 2022;      // novel mode on
constexpr int kFlagReadMode = 2023;   // a replayed scene: no read marks, no saving
constexpr int kFlagSizeCode = 2044;   // character size code (`moji` minus 1)
constexpr int kFlagWindowOff = 2046;  // the window hidden by `window_off`
constexpr int kFlagRetWaits = 2047;   // `ret` waits for a click

// A window definition: x, y, extra1, extra2, image dx, image dy, text dx,
// text dy, columns, rows.
struct tagWINDOW_DEF {
    int32_t x, y, extra1, extra2, imageDx, imageDy, textDx, textDy, columns, rows;
};

struct tagBACKLOG_ENTRY {
    int32_t lineId;              // line identifier at the start of the message
    char speaker[32];            // names substituted
    char text[1024];             // page text, names substituted
    int32_t vars[26];            // A-Z at the start of the message
    uint8_t flags[kFlagCount];   // flags at the start of the message
    char layerNames[5][32];
    int32_t layerProps[20];      // as tagSAVE_DATA::layerProps
    char scriptName[32];
    char bgmName[32];
    char se2Name[32];
    int32_t se2Loop;
    char se5Name[32];
    int32_t se5Loop;
    char se6Name[32];
    int32_t se6Loop;
    char voiceName[64];
    char extraName[64];          // the further name of tagSAVE_DATA::extraName
    int32_t textX, textY;        // text origin
    uint8_t pageStart;           // 1 when the message began a page or is a choice
    uint8_t pad[3];
};

struct tagSAVE_DATA {
    uint32_t checksum;           // sum of the bytes from offset 4 to the end
    int32_t version;             // 600
    char scriptName[64];         // without folder and extension
    int32_t vars[26];            // A-Z
    uint8_t flags[kFlagCount];   // F0-F2047
    char layerNames[5][64];      // background and four standing pictures
    int32_t layerProps[20];      // 5 x, 5 y, 5 of a third property, 5 alpha
    char bgmName[64];            // channel 0
    char se2Name[64];            // channel 2
    int32_t se2Loop;
    char se5Name[64];            // channel 5
    int32_t se5Loop;
    char se6Name[64];            // channel 6
    int32_t se6Loop;
    char voiceName[64];          // voice of the current line ("-2": suppressed)
    int32_t lineId;              // line identifier of the current line
    char extraName[64];          // copied into each backlog entry
    tagWINDOW_DEF window;        // current window
    char choiceBgName[64];
    int32_t windowSelArgs[12];
    char comment[256];           // save comment (48 bytes used)
    int32_t backlogWrite;        // 0-511
    uint8_t backlogWrapped;
    uint8_t pad1[3];
    int32_t backlogCount;        // 0-512
    tagBACKLOG_ENTRY backlog[kBacklogEntries];
    char window0Name[64];
    tagWINDOW_DEF window0;
    char window2Name[64];
    tagWINDOW_DEF window2;
    char window3Name[64];
    tagWINDOW_DEF window3;
};

static_assert(sizeof(tagWINDOW_DEF) == 40, "window definition");
static_assert(sizeof(tagBACKLOG_ENTRY) == 3764, "backlog entry");
static_assert(offsetof(tagBACKLOG_ENTRY, speaker) == 4);
static_assert(offsetof(tagBACKLOG_ENTRY, text) == 36);
static_assert(offsetof(tagBACKLOG_ENTRY, vars) == 1060);
static_assert(offsetof(tagBACKLOG_ENTRY, flags) == 1164);
static_assert(offsetof(tagBACKLOG_ENTRY, layerNames) == 3212);
static_assert(offsetof(tagBACKLOG_ENTRY, layerProps) == 3372);
static_assert(offsetof(tagBACKLOG_ENTRY, scriptName) == 3452);
static_assert(offsetof(tagBACKLOG_ENTRY, bgmName) == 3484);
static_assert(offsetof(tagBACKLOG_ENTRY, se2Name) == 3516);
static_assert(offsetof(tagBACKLOG_ENTRY, se2Loop) == 3548);
static_assert(offsetof(tagBACKLOG_ENTRY, se5Name) == 3552);
static_assert(offsetof(tagBACKLOG_ENTRY, se5Loop) == 3584);
static_assert(offsetof(tagBACKLOG_ENTRY, se6Name) == 3588);
static_assert(offsetof(tagBACKLOG_ENTRY, se6Loop) == 3620);
static_assert(offsetof(tagBACKLOG_ENTRY, voiceName) == 3624);
static_assert(offsetof(tagBACKLOG_ENTRY, extraName) == 3688);
static_assert(offsetof(tagBACKLOG_ENTRY, textX) == 3752);
static_assert(offsetof(tagBACKLOG_ENTRY, textY) == 3756);
static_assert(offsetof(tagBACKLOG_ENTRY, pageStart) == 3760);

static_assert(offsetof(tagSAVE_DATA, version) == 4);
static_assert(offsetof(tagSAVE_DATA, scriptName) == 8);
static_assert(offsetof(tagSAVE_DATA, vars) == 72);
static_assert(offsetof(tagSAVE_DATA, flags) == 176);
static_assert(offsetof(tagSAVE_DATA, layerNames) == 2224);
static_assert(offsetof(tagSAVE_DATA, layerProps) == 2544);
static_assert(offsetof(tagSAVE_DATA, bgmName) == 2624);
static_assert(offsetof(tagSAVE_DATA, se2Name) == 2688);
static_assert(offsetof(tagSAVE_DATA, se2Loop) == 2752);
static_assert(offsetof(tagSAVE_DATA, se5Name) == 2756);
static_assert(offsetof(tagSAVE_DATA, se5Loop) == 2820);
static_assert(offsetof(tagSAVE_DATA, se6Name) == 2824);
static_assert(offsetof(tagSAVE_DATA, se6Loop) == 2888);
static_assert(offsetof(tagSAVE_DATA, voiceName) == 2892);
static_assert(offsetof(tagSAVE_DATA, lineId) == 2956);
static_assert(offsetof(tagSAVE_DATA, extraName) == 2960);
static_assert(offsetof(tagSAVE_DATA, window) == 3024);
static_assert(offsetof(tagSAVE_DATA, choiceBgName) == 3064);
static_assert(offsetof(tagSAVE_DATA, windowSelArgs) == 3128);
static_assert(offsetof(tagSAVE_DATA, comment) == 3176);
static_assert(offsetof(tagSAVE_DATA, backlogWrite) == 3432);
static_assert(offsetof(tagSAVE_DATA, backlogWrapped) == 3436);
static_assert(offsetof(tagSAVE_DATA, backlogCount) == 3440);
static_assert(offsetof(tagSAVE_DATA, backlog) == 3444);
static_assert(offsetof(tagSAVE_DATA, window0Name) == 1930612);
static_assert(offsetof(tagSAVE_DATA, window0) == 1930676);
static_assert(offsetof(tagSAVE_DATA, window2Name) == 1930716);
static_assert(offsetof(tagSAVE_DATA, window2) == 1930780);
static_assert(offsetof(tagSAVE_DATA, window3Name) == 1930820);
static_assert(offsetof(tagSAVE_DATA, window3) == 1930884);
static_assert(sizeof(tagSAVE_DATA) == 1930924, "the save file size");

// The ring slot of a backlog index, however far below 0 or beyond 511 it
// lies: a mathematical modulo, so "write index - k" is never a negative
// index. Every index into the ring goes through it.
constexpr int BacklogSlot(int64_t index) {
    const int64_t m = index % kBacklogEntries;
    return static_cast<int>(m < 0 ? m + kBacklogEntries : m);
}

// The ranges the engine keeps the record's positions and sizes in, so that
// the sums and products that place windows, text and pictures never
// overflow. Sprites hold positions as 16-bit pixels, so nothing outside
// that range could be seen anyway.
constexpr int32_t kCoordMin = -32768, kCoordMax = 32767;
constexpr int32_t kWindowCellsMax = 1024;  // columns or rows of a window

// A window definition with its positions and offsets in the coordinate
// range and its columns and rows in 0-1024; extra1 and extra2 drive
// nothing and stay as they are.
tagWINDOW_DEF WindowInRange(tagWINDOW_DEF w);
// A position or offset in the coordinate range.
int32_t CoordInRange(int64_t v);

// Brings every value of a record read from a file (a save, the system data)
// that later indexes, sizes or positions something into its range: the
// backlog ring's write index and count, the window definitions, the
// numbers of `window_sel`, the line identifiers, the picture layers'
// positions, brightness and opacity, the text origins of the backlog
// entries, and the end of every text field. A value already in range is
// kept as it is, so a file in range is written back byte for byte.
void BringRecordIntoRange(tagSAVE_DATA& record);

// The one record of the process.
extern tagSAVE_DATA g_saveData;

// Every byte 0, then version 600 and the script name "open".
void FreshRecord(tagSAVE_DATA& record);
// The 32-bit sum of the bytes from offset 4 to the end, each unsigned.
uint32_t RecordChecksum(const tagSAVE_DATA& record);

// The record's text fields are CP932, zero-padded to their fixed size.
std::string FieldText(const char* field, size_t size);
// Writes `text` into a field: cut to size - 1 bytes, never inside a two-byte
// character, and padded with zeros.
void SetFieldText(char* field, size_t size, const std::string& text);

}  // namespace talex
