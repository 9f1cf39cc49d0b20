// Control flow: jumps to labels, script changes, the restart from the top
// script, the end of a replay, and the two name tables scripts fill at run
// time. Scripts have no calls and no returns.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "script/Commands.h"
#include "script/Script.h"

namespace talex {

CList g_defineList(1000);
CList g_unlockList(1000);

bool CScript::CmdGoto(const CommandRow&) {
    SkipWord();
    std::string label = TakeToken();
    if (g_ignoreBranches) return true;

    // Every token of the script counts, also inside comments and message
    // text, and the search starts at the top, so the first label wins.
    pos_ = 1;
    line_ = 1;
    char token[kLineSize];
    while (true) {
        int32_t before = pos_;
        ReadToken(token, kLineSize);
        size_t n = std::strlen(token);
        // A stray zero byte reads as an empty token without moving on; step
        // over it so that the search still ends. An empty quoted token has
        // already moved past its quotes.
        Advance(n || pos_ != before ? static_cast<int>(n) : 1);
        if (token[0] == '@' && label == token + 1) return true;
        if (pos_ >= size_) {
            ReportError(Sj("ラベルが見つからない"), label);
            return false;
        }
    }
}

// Continues with another script; the current one goes on when the new one
// does not exist.
bool CScript::ChangeScript(const std::string& name, bool endsReplay) {
    if (endsReplay && !topLevel_) {
        fastForward_ = false;
        ReleaseSkipIcon();
        return false;
    }
    std::string path = "scr\\" + name + ".scr";
    if (!ResourceExists(path, false)) return true;
    if (g_ignoreBranches) return true;
    if (!LoadScript(path, record_, topLevel_)) return false;
    std::snprintf(record_->scriptName, sizeof record_->scriptName, "%s", name.c_str());
    return true;
}

bool CScript::CmdChange(const CommandRow&) {
    SkipWord();
    return ChangeScript(TakeToken(), true);
}

bool CScript::CmdChangeKaisou(const CommandRow&) {
    SkipWord();
    return ChangeScript(TakeToken(), false);
}

bool CScript::CmdTitle(const CommandRow&) {
    SkipWord();
    if (g_ignoreBranches) return true;
    SetAutoMode(false);
    SetSkipMode(false);
    fastForward_ = false;
    if (!topLevel_) {
        ReportError(Sj("Ｔｏｐスクリプトでは無いので title コマンドは使えません"), "");
        return true;
    }
    FreshRecord(*record_);
    if (!LoadScript("scr\\open.scr", record_, true)) return false;
    std::snprintf(record_->scriptName, sizeof record_->scriptName, "%s", "open");
    ResetSprites();
    StopSoundBuffers();
    return true;
}

bool CScript::CmdKaisouEnd(const CommandRow&) {
    SkipWord();
    if (topLevel_) return true;
    fastForward_ = false;
    ReleaseSkipIcon();
    return false;
}

bool CScript::CmdDefine(const CommandRow&) {
    SkipWord();
    std::string key = TakeToken();
    std::string value = TakeToken();
    if (!g_defineList.Add(key, value)) ReportError(Sj("これ以上登録できない"), "");
    return true;
}

bool CScript::CmdDefCg(const CommandRow&) {
    SkipWord();
    std::string key = TakeToken();
    std::string value = TakeToken();
    if (!g_unlockList.Add(key, value)) ReportError(Sj("これ以上登録できない"), "");
    return true;
}

bool CScript::CmdNameCheck(const CommandRow&) {
    SkipWord();
    Var('V') = g_config.userName == Sj("名無") ? 1 : 0;
    return true;
}

void CScript::RecordUnlock(const std::string& name) {
    if (!topLevel_) return;
    const std::string* value = g_unlockList.FindNoCase(name);
    if (!value) return;
    // Only the flags of the record exist; other numbers are refused.
    long n = std::strtol(value->c_str(), nullptr, 10);
    if (n < 0 || n >= kFlagCount) return;
    record_->flags[n] = 1;
    // The merge into the system data, as flag_update does, comes with saving.
}

}  // namespace talex
