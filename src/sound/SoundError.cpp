/*
 * Turns sound error codes into the message-box texts and shows them through the host. Two fixed
 * tables name the file and decoder codes and the mixer codes, Lookup finds a name, and Format
 * joins the module tag, the reporting site, the name and the hex code. Movie and MIDI failures
 * instead go to the host's script-error report with the reason as its text.
 */
#include "sound/SoundError.h"

#include <cstdio>

#include "platform/Encoding.h"
#include "platform/Host.h"

namespace talex {

namespace {

struct CodeName {
    uint32_t code;
    const char* name;
};

// File and decoder codes, looked up by exact value.
const CodeName kMmNames[] = {
    {256, "MMIOERR_BASE"}, {257, "MMIOERR_FILENOTFOUND"}, {258, "MMIOERR_OUTOFMEMORY"},
    {259, "MMIOERR_CANNOTOPEN"}, {260, "MMIOERR_CANNOTCLOSE"}, {261, "MMIOERR_CANNOTREAD"},
    {262, "MMIOERR_CANNOTWRITE"}, {263, "MMIOERR_CANNOTSEEK"}, {264, "MMIOERR_CANNOTEXPAND"},
    {265, "MMIOERR_CHUNKNOTFOUND"}, {266, "MMIOERR_UNBUFFERED"}, {267, "MMIOERR_PATHNOTFOUND"},
    {268, "MMIOERR_ACCESSDENIED"}, {269, "MMIOERR_SHARINGVIOLATION"},
    {270, "MMIOERR_NETWORKERROR"}, {271, "MMIOERR_TOOMANYOPENFILES"},
    {272, "MMIOERR_INVALIDFILE"}, {512, "ACMERR_NOTPOSSIBLE"}, {513, "ACMERR_BUSY"},
    {514, "ACMERR_UNPREPARED"}, {515, "ACMERR_CANCELED"},
};

// Mixer codes as 32-bit HRESULT values.
const CodeName kDsNames[] = {
    {0x80004001, "DSERR_UNSUPPORTED"}, {0x80004002, "DSERR_NOINTERFACE"},
    {0x80004005, "DSERR_GENERIC"}, {0x80040110, "DSERR_NOAGGREGATION"},
    {0x80070005, "DSERR_ACCESSDENIED"}, {0x8007000E, "DSERR_OUTOFMEMORY"},
    {0x80070057, "DSERR_INVALIDPARAM"}, {0x8878000A, "DSERR_ALLOCATED"},
    {0x8878001E, "DSERR_CONTROLUNAVAIL"}, {0x88780032, "DSERR_INVALIDCALL"},
    {0x88780046, "DSERR_PRIOLEVELNEEDED"}, {0x88780064, "DSERR_BADFORMAT"},
    {0x88780078, "DSERR_NODRIVER"}, {0x88780082, "DSERR_ALREADYINITIALIZED"},
    {0x88780096, "DSERR_BUFFERLOST"}, {0x887800A0, "DSERR_OTHERAPPHASPRIO"},
    {0x887800AA, "DSERR_UNINITIALIZED"},
};

// A linear search; a code not in the table gets a fixed Japanese text through Sj instead of a
// name.
template <size_t N>
std::string Lookup(const CodeName (&table)[N], uint32_t code) {
    for (const CodeName& row : table)
        if (row.code == code) return row.name;
    return Sj("未定義のエラー");
}

// For example, Format("DSOUND", 12, "DSERR_GENERIC", 0x80004005) gives "DSOUND (12)\nDSERR_GENERIC
// : 0x80004005"; the 16-byte buffer holds the ten characters and the terminator.
std::string Format(const char* module, int site, const std::string& name, uint32_t code) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "0x%08X", code);
    return std::string(module) + " (" + std::to_string(site) + ")\n" + name + " : " + tail;
}

}  // namespace

// The waveform-audio layer of this platform has no texts of its own, so
// codes outside the table have no name.
std::string MmErrorName(uint32_t code) { return Lookup(kMmNames, code); }
std::string DsErrorName(uint32_t code) { return Lookup(kDsNames, code); }

std::string MmErrorText(int site, uint32_t code) {
    return Format("MMSystem", site, MmErrorName(code), code);
}
std::string DsErrorText(int site, uint32_t code) {
    return Format("DSOUND", site, DsErrorName(code), code);
}

void ReportMmError(int site, uint32_t code) {
    host().MessageBox(MmErrorText(site, code), "MMSystem Error", MsgButtons::Ok, MsgIcon::Stop,
                      MsgResult::Ok);
}

void ReportDsError(int site, uint32_t code) {
    host().MessageBox(DsErrorText(site, code), "DirectSound Error", MsgButtons::Ok,
                      MsgIcon::Stop, MsgResult::Ok);
}

void ReportMciError(int site, const std::string& reason) {
    // The site takes the place of the script name, the caption and prefix are CP932 through Sj,
    // and the reason is passed on unchanged.
    host().ShowScriptError("MCIError (" + std::to_string(site) + ")", Sj("スクリプトエラー"),
                           Sj("ＭＣＩエラー") + " ", reason);
}

}  // namespace talex
