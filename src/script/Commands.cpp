// The dispatcher: one step executes one statement, chosen by the first byte
// of the next token or by an exact keyword match in the command table.
#include "script/Commands.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "files/ArcFile.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Trace.h"
#include "script/Script.h"

namespace talex {

namespace {

using S = CScript;

// Rows whose handler is CmdArgsOnly read their arguments and do nothing
// else yet: their effect comes with the part of the engine named above each
// group, which replaces the handler.
const CommandRow kCommands[] = {
    // Message window and text.
    {"msg", &S::CmdMsg, "t", "", 0, 0},
    {"msg2", &S::CmdMsg2, "n", "", 0, 0},
    {"window", &S::CmdWindow, "vvvvvvvvvnvv", "", 0, 0},
    {"ret", &S::CmdRet, "", "", 0, 0},
    {"ret_noskip", &S::CmdRet, "", "", 1, 0},
    {"key", &S::CmdRet, "", "", 2, 0},
    {"auto_ret_on", &S::CmdAutoRet, "", "", 2047, 0},
    {"auto_ret_off", &S::CmdAutoRet, "", "", 2047, 1},
    {"moji", &S::CmdMoji, "v", "", 0, 0},
    {"def_indent", &S::CmdDefKinsoku, "k", "", 0, 0},
    {"def_kinsoku", &S::CmdDefKinsoku, "k", "", 1, 0},
    {"window_on", &S::CmdWindowShow, "", "", 2046, 0},
    {"window_off", &S::CmdWindowShow, "", "", 2046, 1},
    {"cls", &S::CmdCls, "", "", 0, 0},
    {"novel_on", &S::CmdNovel, "", "", 2022, 1},
    {"novel_off", &S::CmdNovel, "", "", 2022, 0},
    // Page markers without effect: the token only.
    {"\\n", &S::CmdArgsOnly, "", "", 0, 0},
    {"\\i", &S::CmdArgsOnly, "", "", 0, 0},
    {"\\k", &S::CmdArgsOnly, "", "", 0, 0},

    // Choices. Reads its arguments only; the effect comes with the choices.
    {"window_sel", &S::CmdWindowSel, "vvvvvvvvvvvnvv", "", 0, 0},
    {"def_sel", &S::CmdDefSel, "t", "", 0, 0},
    {"def_selmes", &S::CmdDefSelMes, "t", "", 0, 0},
    {"def_selmes2", &S::CmdDefSelMes, "t", "", 1, 0},
    {"select", &S::CmdSelect, "v", "", 1, 0},
    {"select2", &S::CmdSelect, "v", "", 0, 0},
    {"select_center_on", &S::CmdAutoRet, "", "", 2045, 1},
    {"select_center_off", &S::CmdAutoRet, "", "", 2045, 0},

    // Scene pictures (graphics/SceneCommands.cpp). The fade family's p1 is
    // the step divisor and p2 1 for the characters alone.
    {"bg", &S::CmdBg, "nw", "", 0, 0},
    {"bg1", &S::CmdBgN, "n", "FADE_NONE", 0, 0},
    {"bg1_fi", &S::CmdBgN, "n", "FADE_IN", 0, 0},
    {"bg1_cf", &S::CmdBgN, "n", "FADE_CROSS", 0, 0},
    {"bg1_mi", &S::CmdBgN, "n", "MOSAIC_IN", 0, 0},
    {"bg1_", &S::CmdBgN, "n", "FADE_SET", 0, 0},
    {"bg2", &S::CmdBgN, "nn", "FADE_NONE", 0, 0},
    {"bg2_fi", &S::CmdBgN, "nn", "FADE_IN", 0, 0},
    {"bg3", &S::CmdBgN, "nnn", "FADE_NONE", 0, 0},
    {"bg3_fi", &S::CmdBgN, "nnn", "FADE_IN", 0, 0},
    {"bg4_fi", &S::CmdBgN, "nnnn", "FADE_IN", 0, 0},
    {"ev", &S::CmdEv, "nw", "", 0, 0},
    {"ev1", &S::CmdEv, "n", "FADE_NONE", 0, 0},
    {"ev1_fi", &S::CmdEv, "n", "FADE_IN", 0, 0},
    {"ev1_cf", &S::CmdEv, "n", "FADE_CROSS", 0, 0},
    {"ev1_", &S::CmdEv, "n", "FADE_SET", 0, 0},
    {"exchg", &S::CmdExchg, "vv", "", 0, 0},
    // The character's x position comes from the flags of def_sp_center,
    // def_sp_left and def_sp_right.
    {"sp", &S::CmdSp, "vnw", "", 2026, 0},
    {"spl", &S::CmdSp, "vnw", "", 2024, 0},
    {"spr", &S::CmdSp, "vnw", "", 2028, 0},
    {"sp1", &S::CmdSpN, "n", "FADE_NONE", 0, 0},
    {"sp1_fi", &S::CmdSpN, "n", "FADE_IN", 0, 0},
    {"sp1_cf", &S::CmdSpN, "n", "FADE_CROSS", 0, 0},
    {"sp1_", &S::CmdSpN, "n", "FADE_SET", 0, 0},
    {"sp2", &S::CmdSpN, "nn", "FADE_NONE", 0, 0},
    {"sp2_fi", &S::CmdSpN, "nn", "FADE_IN", 0, 0},
    {"sp2_cf", &S::CmdSpN, "nn", "FADE_CROSS", 0, 0},
    {"sp2_", &S::CmdSpN, "nn", "FADE_SET", 0, 0},
    {"sp3", &S::CmdSpN, "nnn", "FADE_NONE", 0, 0},
    {"sp3_cf", &S::CmdSpN, "nnn", "FADE_CROSS", 0, 0},
    {"sp3_", &S::CmdSpN, "nnn", "FADE_SET", 0, 0},
    {"sp4_", &S::CmdSpN, "n", "FADE_SET", 0, 0},
    {"sp_fade", &S::CmdFade, "w", "", 1, 1},
    {"sp_fade_out", &S::CmdFade, "", "FADE_OUT", 1, 1},
    {"sp_fo", &S::CmdFade, "", "FADE_OUT", 1, 1},
    {"sp_fade_in", &S::CmdFade, "", "FADE_IN", 1, 1},
    {"fade", &S::CmdFade, "w", "", 1, 0},
    {"fade_out", &S::CmdFade, "", "FADE_OUT", 1, 0},
    {"fo", &S::CmdFade, "", "FADE_OUT", 1, 0},
    {"fo2", &S::CmdFade, "", "FADE_OUT", 2, 0},
    {"fade_in", &S::CmdFade, "", "FADE_IN", 1, 0},
    {"fi", &S::CmdFade, "", "FADE_IN", 1, 0},
    {"fi2", &S::CmdFade, "", "FADE_IN", 2, 0},
    {"sp_loop", &S::CmdSpLoop, "vw", "", 0, 0},
    {"sp_wait", &S::CmdSpWait, "v", "", 0, 0},
    {"set_hsv", &S::CmdSetHsv, "vvv", "", 0, 0},
    {"set_rgb", &S::CmdSetRgb, "vvv", "", 0, 0},
    {"set_rgb2", &S::CmdSetRgb, "vvv", "", 1, 0},
    {"set_rgb_ex1", &S::CmdSetRgb, "vvv", "", 1, 1},
    {"set_rgb_ex2", &S::CmdSetRgb, "vvv", "", 1, 2},
    {"set_rgb_ex3", &S::CmdSetRgb, "vvv", "", 1, 3},
    {"mono", &S::CmdMono, "vw", "", 0, 0},
    {"posi", &S::CmdPosi, "vvv", "", 0, 0},
    {"mask", &S::CmdMask, "vv", "", 0, 0},
    {"set_all_fade", &S::CmdArgsOnly, "k", "", 0, 0},
    {"set_fade", &S::CmdSetFade, "vv", "", 0, 0},
    {"set_alpha", &S::CmdSetFade, "vv", "", 1, 0},
    {"set_alpha2", &S::CmdSetAlpha2, "vvv", "", 0, 0},
    {"effect", &S::CmdEffect, "wvnn", "", 0, 0},
    {"ef2", &S::CmdEffect, "nn", "FADE_IN", 255, 0},
    {"bg_effect", &S::CmdBgEffect, "v", "", 0, 0},
    {"bg_effect_on", &S::CmdBgEffect, "", "", 1, 0},
    {"bg_effect_off", &S::CmdBgEffect, "", "", 0, 0},
    // Screen effects (graphics/ScreenEffects.cpp).
    {"fade_all_out", &S::CmdFadeAll, "", "", 0, 0},
    {"fade_all_in", &S::CmdFadeAll, "", "", 1, 0},
    {"fade_all_white_out", &S::CmdFadeAll, "", "", 2, 0},
    {"fade_all_white_in", &S::CmdFadeAll, "", "", 3, 0},
    {"mosaic", &S::CmdMosaic, "vw", "", 0, 0},
    {"move_yposi", &S::CmdMoveYposi, "vvv", "", 0, 0},
    {"move_xyposi", &S::CmdMoveXyposi, "vvvv", "", 0, 0},
    {"move_xyset", &S::CmdMoveXyset, "vvvvvv", "", 0, 0},
    {"move_xywait", &S::CmdMoveXywait, "v", "", 0, 0},
    {"scroll", &S::CmdScroll, "vw", "", 0, 0},
    {"shake", &S::CmdShake, "w", "", 0, 0},
    {"shake2", &S::CmdShakeSteps, "vvvv", "", 0, 0},
    {"shake3", &S::CmdShakeSteps, "vvvv", "", 1, 0},
    {"flash", &S::CmdFlash, "vvv", "", 0, 0},
    {"flash1", &S::CmdFlashWhite, "v", "", 1, 0},
    {"flash2", &S::CmdFlashWhite, "vvv", "", 2, 0},
    {"flash3", &S::CmdFlashWhite, "vvvvv", "", 3, 0},
    {"zoom", &S::CmdZoom, "w", "", 0, 0},
    {"rotate", &S::CmdRotate, "vvw", "", 0, 0},
    {"date_disp", &S::CmdDateDisp, "vvt", "", 1, 0},
    {"date_disp2", &S::CmdDateDisp, "vvt", "", 2, 0},
    {"trans_sp4", &S::CmdTransSp4, "", "", 0, 0},
    {"fade_sp4", &S::CmdFadeSp4, "", "", 0, 0},
    {"blue_sky", &S::CmdBlueSky, "", "", 0, 0},
    // Sprite x positions, kept in flags 2024-2033.
    {"def_sp_left", &S::CmdDefSp, "v", "", 2024, 0},
    {"def_sp_center", &S::CmdDefSp, "v", "", 2026, 0},
    {"def_sp_right", &S::CmdDefSp, "v", "", 2028, 0},
    {"def_sp_left3", &S::CmdDefSp, "v", "", 2030, 0},
    {"def_sp_right3", &S::CmdDefSp, "v", "", 2032, 0},

    // Sound: music, effects, waits and voices.
    {"bgm", &S::CmdBgm, "nwv", "", 0, 0},
    {"bgm1", &S::CmdBgm, "n", "LOOP", 0, 0},
    {"bgm2", &S::CmdBgm, "n", "LOOP_NONE", 0, 0},
    {"bgm1_ex", &S::CmdBgm, "nv", "LOOP", 0, 0},
    {"bgm2_ex", &S::CmdBgm, "nv", "LOOP_NONE", 0, 0},
    {"bgm_stop", &S::CmdBgm, "", "LOOP_NONE", 0, 0},
    {"bgm_fo", &S::CmdBgm, "", "FADE_OUT", 0, 0},
    {"se", &S::CmdSe, "nw", "", 2, 0},
    {"se1", &S::CmdSe, "n", "LOOP", 2, 0},
    {"se2", &S::CmdSe, "n", "LOOP_NONE", 2, 0},
    {"se3", &S::CmdSe, "n", "LOOP_NONE", 2, 1},
    {"se_bgm1", &S::CmdSe, "n", "LOOP", 5, 0},
    {"se_bgm2", &S::CmdSe, "n", "LOOP_NONE", 5, 0},
    {"sex", &S::CmdSe, "n", "LOOP", 6, 0},
    {"se_stop", &S::CmdSe, "", "LOOP_NONE", 2, 0},
    {"se_fo", &S::CmdSe, "", "FADE_OUT", 2, 0},
    // Waits on a channel; the second number lets a click end the wait.
    {"se_wait", &S::CmdSoundWait, "", "", 2, 0},
    {"vo_wait", &S::CmdSoundWait, "", "", 4, 0},
    {"bgm_wait", &S::CmdSoundWait, "", "", 0, 1},
    {"vo", &S::CmdVoice, "n", "", 0, 0},
    {"vol", &S::CmdVoice, "n", "", 0, 0},
    {"vor", &S::CmdVoice, "n", "", 0, 0},
    {"vo2", &S::CmdVoice, "n", "", 0, 0},
    {"vo_sel", &S::CmdVoiceSel, "k", "", 0, 0},
    // Movies and MIDI (sound/Movie.cpp, sound/Midi.cpp).
    {"movie", &S::CmdMovie, "n", "", 0, 0},
    {"midi", &S::CmdMidi, "n", "", 0, 0},

    // Script control.
    {"goto", &S::CmdGoto, "k", "", 0, 0},
    {"change", &S::CmdChange, "n", "", 0, 0},
    {"change_kaisou", &S::CmdChangeKaisou, "n", "", 0, 0},
    {"title", &S::CmdTitle, "", "", 0, 0},
    {"kaisou_end", &S::CmdKaisouEnd, "", "", 0, 0},
    {"define", &S::CmdDefine, "nk", "", 0, 0},
    {"def_cg", &S::CmdDefCg, "nk", "", 0, 0},
    {"name_check", &S::CmdNameCheck, "", "", 0, 0},
    {"random", &S::CmdRandom, "v", "", 0, 0},
    {"param_calc", &S::CmdParamCalc, "", "", 0, 0},
    {"set_read_mode", &S::CmdSetReadMode, "v", "", 0, 0},
    {"wait", &S::CmdWait, "k", "", 0, 0},
    {"sleep", &S::CmdSleep, "k", "", 0, 0},
    {"break", &S::CmdBreak, "", "", 0, 0},
    // Commands without effect.
    {"macro", &S::CmdArgsOnly, "a", "", 0, 0},
    {"set_ff", &S::CmdArgsOnly, "a", "", 0, 0},
    {"minigame", &S::CmdArgsOnly, "", "", 0, 0},
    {"map", &S::CmdArgsOnly, "", "", 0, 0},

    // Saving and system screens. Reads its arguments only; the effect comes
    // with saving and the system screens.
    {"save", &S::CmdSaveScreen, "", "", 1, 0},
    {"load", &S::CmdSaveScreen, "", "", 0, 0},
    {"flag_update", &S::CmdFlagUpdate, "", "", 0, 0},
    {"menu", &S::CmdMenu, "", "", 0, 0},
    {"ending", &S::CmdEnding, "n", "", 0, 0},
    {"koukando_disp", &S::CmdKoukandoDisp, "v", "", 0, 0},
};

// Message text (a token starting with "$" or a two-byte character).
const CommandRow kMessageText = {"", &S::CmdMessageText, "", "", 0, 0};

// The index is built on the first lookup and never freed, so it stays usable during static
// destruction. Its keys view the keyword texts of kCommands, which live as long as the program.
// emplace keeps the first row should a keyword appear twice.
const std::unordered_map<std::string_view, const CommandRow*>& Index() {
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, const CommandRow*>;
        for (const CommandRow& row : kCommands) m->emplace(row.keyword, &row);
        return m;
    }();
    return *index;
}

}  // namespace

// The whole token must equal a keyword, case included: "bg1_" is a keyword of its own, while
// "bg1_x" or "BG" finds nothing.
const CommandRow* FindCommand(const char* token) {
    const auto& index = Index();
    auto it = index.find(std::string_view(token));
    // Null for an unknown token; Step then tries a label.
    return it == index.end() ? nullptr : it->second;
}

// Answers the table itself in its own row order, with its row count in *count, which must not be
// null.
const CommandRow* CommandTable(int* count) {
    *count = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
    return kCommands;
}

bool CScript::Step() {
    // ReadToken fills cmdBuf_ and CopyCurrentLine fills lineBuf_, and the caption and the trace
    // below both print lineBuf_.
    ReadToken(cmdBuf_, kLineSize);
    CopyCurrentLine();
    if (g_debugMode) {
        char caption[kLineSize + 128];
        // %.63s prints at most 63 bytes of the name, so even a name field without a zero fits the
        // caption, which has 128 bytes beyond a line for the name and the number.
        std::snprintf(caption, sizeof caption, "%.63s (%d) : %s", record_->scriptName, line_,
                      lineBuf_);
        host().SetCaption(caption);
    }
    if (Tracing()) {
        char head[128];
        // A trace line holds the ticks, the script name, the line number in brackets and the line
        // text, as in "1500 open (12) msg ..."; head and line are converted to UTF-8 separately
        // and joined.
        std::snprintf(head, sizeof head, "%llu %.63s (%d) ",
                      static_cast<unsigned long long>(clock().Ticks()), record_->scriptName, line_);
        TraceLine(Cp932ToUtf8(head) + Cp932ToUtf8(lineBuf_));
    }
    unsigned char c = cmdBuf_[0];
    // An empty token is the end of the data, and ';' starts a comment that runs to the line end.
    if (c == 0) return EndOfScript();
    if (c == ';') return Comment();
    // A '}' does nothing but consume its one byte.
    if (c == '}') {
        Advance(1);
        return true;
    }
    if (c == '[') return Condition();
    // An assignment is tested before message text and the command table, so a token that
    // ContainsAssignment accepts never runs as text or as a command.
    if (ContainsAssignment(cmdBuf_)) return Assignment();
    // Text starts with '$' or a CP932 lead byte, which no keyword does, so it never needs the
    // table.
    if (c == '$' || IsLeadByte(c)) return CmdMessageText(kMessageText);
    // The handler receives its own row, so one handler serves many keywords and reads their
    // differences from the row's fields.
    if (const CommandRow* row = FindCommand(cmdBuf_)) return (this->*row->handler)(*row);
    if (c == '@') {  // a label: nothing happens
        SkipWord();
        return true;
    }
    // Anything else is reported as an undefined command and its word skipped; Step still answers
    // true, so the run goes on with the next statement.
    ReportError(Sj("未定義のコマンド"), cmdBuf_);
    SkipWord();
    return true;
}

bool CScript::Comment() {
    SkipWord();
    while (pos_ < size_ && data_[pos_] != '\r') ++pos_;
    return true;
}

bool CScript::CmdArgsOnly(const CommandRow& row) {
    SkipWord();
    // The row's argument letters decide how many tokens are consumed. "macro" with "a" takes one
    // token; a 't' argument may be as long as a line, and every other letter at most kArgSize.
    for (const char* a = row.args; *a; ++a) TakeToken(*a == 't' ? kLineSize : kArgSize);
    return true;
}

bool CScript::CmdBreak(const CommandRow&) {
    SkipWord();
    // Auto mode, skip mode and fast-forward all end before the report, and like any other
    // statement the step answers true.
    SetAutoMode(false);
    SetSkipMode(false);
    EndFastForward();
    ReportError(Sj("break コマンドにより停止しました"), "");
    return true;
}

bool CScript::EndOfScript() {
    // Without the end report the engine just idles. With the report but not running through every
    // script, the end is reported once: clearing g_reportScriptEnd makes each later step idle
    // quietly.
    if (!g_reportScriptEnd) return IdleAtEnd();
    if (!g_ignoreBranches) {
        ReportError(Sj("最後まで実行しました"), "");
        g_reportScriptEnd = false;
        return IdleAtEnd();
    }
    // Running through every script: the one after this in the main
    // archive's index order, passing over the top script.
    if (g_scrArc) {
        // The entry to look for is the record's name, read up to 64 bytes, plus ".scr", compared
        // without regard to ASCII case.
        std::string self = std::string(record_->scriptName, strnlen(record_->scriptName, 64)) + ".scr";
        int count = g_scrArc->Count();
        for (int i = 0; i < count; ++i) {
            const char* name = g_scrArc->EntryName(i);
            if (!name || !EqualsNoCase(name, self)) continue;
            // Only an "open.scr" right after this script is passed over: with entries a.scr,
            // open.scr, b.scr the run goes from a to b.
            int next = i + 1;
            if (next < count && g_scrArc->EntryName(next) &&
                EqualsNoCase(g_scrArc->EntryName(next), "open.scr"))
                ++next;
            // When this script is the last entry, or the next entry has no name, the loop stops
            // and the run idles.
            if (next >= count || !g_scrArc->EntryName(next)) break;
            std::string entry = g_scrArc->EntryName(next);
            size_t dot = entry.rfind('.');
            // The extension is cut at the last dot, so "b.scr" becomes "b"; snprintf then cuts a
            // long name to fit the field with its zero.
            if (dot != std::string::npos) entry.resize(dot);
            std::snprintf(record_->scriptName, sizeof record_->scriptName, "%s", entry.c_str());
            // The next script is loaded from "scr\NAME.scr" into the same record and at the same
            // top level.
            LoadScript("scr\\" + entry + ".scr", record_, topLevel_);
            return true;
        }
    }
    // Also reached when no archive is loaded or this script is not among its entries.
    return IdleAtEnd();
}

// The engine idles at the end of a script until the player returns to the
// title or quits.
bool CScript::IdleAtEnd() {
    // Each idle step sleeps 100 ms, tells the host the engine is waiting, and polls. Nothing here
    // moves the read position, so the next Step finds the end again and idles once more.
    clock().Sleep(100);
    host().OnPlayerWait(PlayerWait::Idle);
    Poll(false);
    return true;
}

}  // namespace talex
