// The script engine: one scenario script in memory, read as a byte stream
// with a read position. The dispatcher peeks at the next token and the
// handler that takes a command advances the read position past its own
// words; nothing is parsed ahead of execution.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "record/List.h"
#include "record/SaveData.h"

namespace talex {

struct CommandRow;

class CScript {
public:
    static constexpr int kLineSize = 1024;   // line buffer, command token buffer
    static constexpr int kArgSize = 64;      // a command argument: at most 63 bytes
    static constexpr int kPathSize = 256;

    CScript();
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Loads a script ("scr\open.scr") from a loose file, else the script
    // archive; descrambles it and registers its voice positions. The record
    // and the top-level flag are kept for the run. Reports its own failures.
    bool LoadScript(const std::string& path, tagSAVE_DATA* record, bool topLevel);
    // Runs one statement. False means this run must stop: the program ends
    // under the main run loop, a replay ends under the recollection player.
    bool Step();

    // Play modes (auto-play and skip), also resetting their menu captions.
    void SetAutoMode(bool on);
    void SetSkipMode(bool on);
    bool AutoMode() const { return autoMode_; }
    bool SkipMode() const { return skipMode_; }

    // --- The reader ---------------------------------------------------
    // Releases the script and sets the reader back to its state after creation.
    void ResetReader();
    // Steps over carriage returns and line feeds, counting lines; answers the
    // byte at the read position (0 at the end of the data).
    unsigned char SkipLineEnds();
    // Peeks the next token into `buffer` (zero-terminated, at most
    // capacity - 1 bytes) without consuming it; Advance(strlen(buffer))
    // consumes it. An empty token means the end of the data.
    void ReadToken(char* buffer, int capacity);
    // Moves the read position on by n bytes (never past the end of the data).
    void Advance(int n);
    // Peeks, consumes and answers one argument token (at most 63 bytes, or
    // 1023 when `capacity` says so).
    std::string TakeToken(int capacity = kArgSize);
    // Copies the rest of the current line into the line buffer.
    void CopyCurrentLine();
    // The byte at a position, 0 outside the script data.
    unsigned char ByteAt(int pos) const {
        return pos >= 0 && pos < size_ ? static_cast<unsigned char>(data_[pos]) : 0;
    }

    // True when a loose file or an archive entry of that name exists;
    // reports "ファイルが存在しない" unless quiet.
    bool ResourceExists(const std::string& path, bool quiet);

    // The script error report for the current line.
    void ReportError(const std::string& message, const std::string& detail);
    // Reports "パラメータが不正" with the detail and answers false.
    bool ReportParameterError(const std::string& detail);
    // True when the text holds "=" outside two-byte characters.
    static bool ContainsAssignment(const char* text);

    // --- Expressions and flags ------------------------------------------
    // Evaluates one value token; -2147483648 after a reported error.
    int32_t Evaluate(const std::string& text);
    // Replaces a token that starts with a two-byte character by its define
    // value; answers whether it was replaced.
    bool ExpandDefine(std::string& token) const;
    // Flag and variable access on the current record (flag numbers 0-2047).
    int Flag(int n) const;
    void SetFlag(int n, int value);  // clamped to 0-255
    int32_t& Var(char letter);

    // --- Waiting ------------------------------------------------------
    // Delivers window messages and services the engine's per-pass duties;
    // false when the program is quitting.
    bool Pump();
    // Composes and presents the screen; false when composition failed.
    bool Redraw();
    // The step every wait loop calls once per pass; true when the wait must
    // be abandoned (quit or return to the title).
    bool Poll(bool redraw, bool clearFontRequest = true);
    // Consumes a pending Decide press; answers [Effect] ClickCancel.
    bool ConsumeClick();
    // True when an interruptible wait must end now.
    bool InterruptTest(bool withAutoTerm = true);

    // Fast-forwarding (skip to the next choice, a line, the next script).
    bool FastForward() const { return fastForward_; }
    void StartFastForward();
    void EndFastForward();

    // The debug menu: skip to the next script (stops at its first message),
    // and copy the running statement to the clipboard.
    void SkipToNextScript();
    void DebugCopyLine();

    // Sets the flag of an unlock entry (`def_cg`) for a picture or music
    // name shown or started at top level.
    void RecordUnlock(const std::string& name);

    // Quick actions and screen states consulted by the menus.
    bool returnRequest = false;
    bool quickLoadRequest = false;
    bool quickSaveRequest = false;
    bool windowToggleRequest = false;
    bool systemScreenRunning = false;
    bool textWait = false;
    bool redrawRequest = false;
    int mouseX = -1, mouseY = -1;  // client coordinates; -1 when inactive

    // --- Reader state, visible to the command handlers of every subsystem ---
    const char* Data() const { return data_; }
    int Size() const { return size_; }
    int Position() const { return pos_; }
    void SetPosition(int pos) { pos_ = pos < 0 ? 0 : pos > size_ ? size_ : pos; }
    int LineNumber() const { return line_; }
    void SetLineNumber(int n) { line_ = n; }
    const char* LineText() const { return lineBuf_; }
    const char* CommandToken() const { return cmdBuf_; }
    const char* ScriptPath() const { return path_; }
    bool TopLevel() const { return topLevel_; }
    // Writes the record to save slot `slot`; defined with the save files
    // (story/SaveLoad.cpp), which sit above the interpreter.
    bool SaveSlot(int slot);
    tagSAVE_DATA* Record() const { return record_; }
    // The debug menu's line copy: "%s (%d)\r\n" with the script name and the
    // line number, then the statement's lines.
    std::string LineCopyText() const;

private:
    bool ReadScriptBytes(const std::string& path);
    void ReportLoadError(int number, const char* message, const std::string& path);
    void VoicePrescan();
    bool EndOfScript();
    bool IdleAtEnd();

    // Statements.
    bool Comment();
    bool Assignment();
    bool Condition();
    bool SkipBlock();
    // 1: block-start mode answers any significant byte, 0: brace mode.
    int NextSignificant(bool braceMode);
    bool Apply(char op, int32_t& x, int32_t y, const std::string& text);
    // Advances past the command word in the command token buffer.
    void SkipWord() { Advance(static_cast<int>(std::strlen(cmdBuf_))); }

public:
    // Command handlers; each advances past its word and its arguments.
    bool CmdArgsOnly(const CommandRow& row);
    bool CmdMessageText(const CommandRow& row);
    bool CmdBreak(const CommandRow& row);
    bool CmdGoto(const CommandRow& row);
    bool CmdChange(const CommandRow& row);
    bool CmdChangeKaisou(const CommandRow& row);
    bool CmdTitle(const CommandRow& row);
    bool CmdKaisouEnd(const CommandRow& row);
    bool CmdDefine(const CommandRow& row);
    bool CmdDefCg(const CommandRow& row);
    bool CmdNameCheck(const CommandRow& row);
    bool CmdRandom(const CommandRow& row);
    bool CmdParamCalc(const CommandRow& row);
    bool CmdSetReadMode(const CommandRow& row);
    bool CmdDefSp(const CommandRow& row);
    bool CmdWait(const CommandRow& row);
    bool CmdSleep(const CommandRow& row);
    // The message window (story/MessageWindow.cpp); CmdMessageText takes
    // the lines that begin with "$" or a two-byte character.
    bool CmdMsg(const CommandRow& row);
    bool CmdMsg2(const CommandRow& row);
    bool CmdWindow(const CommandRow& row);
    bool CmdRet(const CommandRow& row);        // p1: 0 ret, 1 ret_noskip, 2 key
    bool CmdAutoRet(const CommandRow& row);    // flag p1 = p2
    bool CmdMoji(const CommandRow& row);
    bool CmdDefKinsoku(const CommandRow& row); // p1: 0 indent, 1 line-start-forbidden
    bool CmdWindowShow(const CommandRow& row); // p2: 0 on, 1 off
    bool CmdCls(const CommandRow& row);
    bool CmdNovel(const CommandRow& row);      // p2: 1 on, 0 off
    // Choices (story/Choices.cpp).
    bool CmdDefSel(const CommandRow& row);
    bool CmdDefSelMes(const CommandRow& row);  // p1: 0 prompt, 1 prompt speaker
    bool CmdWindowSel(const CommandRow& row);
    bool CmdSelect(const CommandRow& row);     // p1: 1 shuffled (`select`), 0 in order
    // Shows the registered choices and waits for the pick: 0 picked (S set),
    // 1 left for the backlog, 2 title or quit.
    int SelectChoice(bool shuffle);

    // Message window operations offered to other parts of the engine.
    void ShowMessageLine(uint32_t colour);  // lays the line buffer out
    void RedrawPage();                      // the whole page again, white, at once
    void ShowNameWindow(uint32_t colour);
    void HideNameWindow();
    // The body of `ret` (0), `ret_noskip` (1) and `key` (2): 0 proceed,
    // 1 proceed without redraw, 2 title or quit, 3 abort.
    int MessageWait(int kind);
    void UpdateNovelDim();
    // Hides the window layers for the player (right click) and brings them back.
    void HideWindowByPlayer();
    void RestoreWindowByPlayer();
    // The message window out of the way of a rule wipe (true when it was
    // shown and is now hidden), and back after it.
    bool HideWindowForEffect();
    void ShowWindowAfterEffect();
    // The novel-mode dimming: moved toward a level frame by frame, and
    // brought up to date before a picture command.
    void MoveNovelDim(int target);
    void NovelDimForScene();
    // Text services of the waits (defined with the text): the fonts remade
    // after a face or style change, the read ratio of debug mode drawn over
    // the composed screen (PrepareReadRatio before the composition, which a
    // changed text makes whole; DrawReadRatio after it, where it rebuilt
    // the ratio's area), the character size back to 28 at a title return.
    void ServeFontChange(bool clearRequest);
    void PrepareReadRatio();
    void DrawReadRatio();
    void ResetCharacterSize();
    // The save and load screen (`save` p1 1, `load` p1 0) and the system
    // save (story/SaveScreen.cpp).
    bool CmdSaveScreen(const CommandRow& row);
    bool CmdFlagUpdate(const CommandRow& row);
    // The title menu (story/TitleMenu.cpp).
    bool CmdMenu(const CommandRow& row);
    // The affection display (story/Affection.cpp): redrawn by
    // `koukando_disp` with its value (1-4 highlights that character with a
    // sound) and with 0 after every end-of-message wait, a load, the
    // backlog and the end of fast-forwarding.
    bool CmdKoukandoDisp(const CommandRow& row);
    void UpdateAffectionDisplay(int value);
    // The ending roll (story/EndingRoll.cpp).
    bool CmdEnding(const CommandRow& row);
    // Sound commands (defined with the sound subsystem).
    bool CmdBgm(const CommandRow& row);
    bool CmdSe(const CommandRow& row);
    bool CmdSoundWait(const CommandRow& row);
    bool CmdVoice(const CommandRow& row);
    bool CmdVoiceSel(const CommandRow& row);
    // Movies and MIDI (sound/Movie.cpp, sound/Midi.cpp).
    bool CmdMovie(const CommandRow& row);
    bool CmdMidi(const CommandRow& row);
    // Stops and releases the seven sound buffers (`title`).
    void StopSoundBuffers();
    // Starts the voice of the current line on channel 4 (the message window
    // calls it when a message is shown), or of a backlog entry (the backlog
    // replaying a line; `forced` plays it even with [Log] Voice off), with
    // the character voice table's volume. The music and effect loops are
    // lowered by the pump while it plays. False when no voice starts.
    bool PlayVoice(bool fromBacklog = false, const tagBACKLOG_ENTRY* entry = nullptr,
                   bool forced = false);
    // Starts the looping music and effects the record names (after a load
    // or the end of fast-forwarding).
    void RestartRecordedSounds();
    // The options dialog's on/off boxes for music (channel 0), effects (2
    // and 5) and extra effects (6): off stops the channel; on brings back
    // the looping sound the record names unless the channel still plays
    // (effects play on silently while off, and are given their volume).
    void SwitchRecordedSound(int channel, bool on);

    // Scene pictures and transitions (graphics/SceneCommands.cpp).
    bool CmdBg(const CommandRow& row);
    bool CmdBgN(const CommandRow& row);
    bool CmdEv(const CommandRow& row);
    bool CmdExchg(const CommandRow& row);
    bool CmdSp(const CommandRow& row);
    bool CmdSpN(const CommandRow& row);
    bool CmdFade(const CommandRow& row);
    bool CmdSpLoop(const CommandRow& row);
    bool CmdSpWait(const CommandRow& row);
    bool CmdSetHsv(const CommandRow& row);
    bool CmdSetRgb(const CommandRow& row);
    bool CmdMono(const CommandRow& row);
    bool CmdPosi(const CommandRow& row);
    bool CmdMask(const CommandRow& row);
    bool CmdSetFade(const CommandRow& row);
    bool CmdSetAlpha2(const CommandRow& row);
    bool CmdEffect(const CommandRow& row);
    bool CmdBgEffect(const CommandRow& row);
    // Screen effects (graphics/ScreenEffects.cpp).
    bool CmdFadeAll(const CommandRow& row);
    bool CmdMosaic(const CommandRow& row);
    bool CmdMoveYposi(const CommandRow& row);
    bool CmdMoveXyposi(const CommandRow& row);
    bool CmdMoveXyset(const CommandRow& row);
    bool CmdMoveXywait(const CommandRow& row);
    bool CmdScroll(const CommandRow& row);
    bool CmdShake(const CommandRow& row);
    bool CmdShakeSteps(const CommandRow& row);
    bool CmdFlash(const CommandRow& row);
    bool CmdFlashWhite(const CommandRow& row);
    bool CmdZoom(const CommandRow& row);
    bool CmdRotate(const CommandRow& row);
    bool CmdDateDisp(const CommandRow& row);
    bool CmdTransSp4(const CommandRow& row);
    bool CmdFadeSp4(const CommandRow& row);
    bool CmdBlueSky(const CommandRow& row);

    // The common path of the picture commands: records the layer, loads the
    // picture (or the placeholder) into the slot and runs the transition.
    bool ShowPicture(int slot, const std::string& name, const std::string& transition, int x,
                     int y);
    // Runs a named transition on up to four slots (-1 = absent) with the
    // step divisor q. Answers false only when the program is quitting.
    bool RunTransition(const std::string& name, int s0, int s1 = -1, int s2 = -1, int s3 = -1,
                       int q = 1);
    // Rebuilds scene layers 0-4 from the record (after fast-forwarding or a load).
    void RestoreScene();

private:
    bool ChangeScript(const std::string& name, bool endsReplay);
    bool WaitFor(const std::string& duration, bool interruptible);
    int64_t SoundStartBytes(const std::string& start);
    bool StartMusic(const std::string& name, const std::string& mode, const std::string& start);
    bool StartEffect(int channel, const std::string& name, const std::string& mode);
    bool WaitOnChannel(int channel, bool clickable);
    int VoiceOrdinal(int position, bool& reported);

    std::vector<uint8_t> buffer_;  // the script data and one spare zero byte
    char* data_ = nullptr;
    int32_t size_ = 0;
    int32_t pos_ = 1;
    int32_t line_ = 1;
    int32_t lineLength_ = 0;
    char lineBuf_[kLineSize] = {};
    char cmdBuf_[kLineSize] = {};
    char path_[kPathSize] = {};
    bool topLevel_ = true;
    tagSAVE_DATA* record_ = nullptr;

    bool autoMode_ = false;
    bool skipMode_ = false;
    bool fastForward_ = false;
};

extern CScript* g_script;

// The end-of-script report latch: true while an end of script is still to
// be reported; set again by the return to the title.
extern bool g_reportScriptEnd;
// Debug switch "分岐無視": every condition holds, jumps and script changes
// are not made, and the end of a script starts the next one of the archive.
extern bool g_ignoreBranches;
// Debug jump-to-line target (0 = none); the skip to the next script sets 32000.
extern int32_t g_jumpLine;
// The `define` aliases and the `def_cg` unlock entries (1000 each); they
// live as long as the program, across script changes and loads.
extern CList g_defineList;
extern CList g_unlockList;

// The sound buffers' service in the pump (fades, music decoding, the
// lowering while a voice plays); installed by the sound subsystem.
extern void (*g_soundService)();

// The line identifiers of a script's text (descrambled), as the read marks
// number them: `visit` gets each identifier in order with the offset it
// stands at; `isVo` for a `vo` command (a `vo_sel` and its options are not).
void ScanVoiceIds(const char* data, int32_t size,
                  const std::function<void(int id, int32_t offset, bool isVo)>& visit);
// The voice positions of a script's bytes (the marker byte first) in the
// order the read tracking numbers them: `visit` is called with the offset of
// every `vo` and `vo_sel`, and once more with the offset of a `vo_sel`'s
// count for each choice it reserves. The script checker counts
// them.
void ScanVoicePositions(const char* data, int32_t size, const std::function<void(int32_t)>& visit);

// Releases the skip and return marks (sprite 258).
void ReleaseSkipIcon();

}  // namespace talex
