// The sound layers' error boxes: "%s (%d)\n%s : 0x%08X" with the module
// tag, the reporting site, the error's name and its code, under the caption
// "MMSystem Error" (files and decoding) or "DirectSound Error" (the mixer).
#pragma once

#include <cstdint>
#include <string>

namespace talex {

// Checks of our own that find no system error report this code.
constexpr uint32_t kSoundErrGeneric = 1;
// The decoder cannot turn the sound's format into PCM.
constexpr uint32_t kMmErrNotPossible = 512;
constexpr uint32_t kMmErrChunkNotFound = 265;
constexpr uint32_t kMmErrCannotRead = 261;

std::string MmErrorName(uint32_t code);
std::string DsErrorName(uint32_t code);
// The box texts, for the reports and their tests.
std::string MmErrorText(int site, uint32_t code);
std::string DsErrorText(int site, uint32_t code);
void ReportMmError(int site, uint32_t code);
void ReportDsError(int site, uint32_t code);
// A movie or MIDI file the player cannot open or play: the script error
// report "ＭＣＩエラー" with "MCIError (site)" in place of the script and line
// and the reason (CP932) as the line's text.
void ReportMciError(int site, const std::string& reason);

}  // namespace talex
