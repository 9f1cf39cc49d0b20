/*
 * Describes every control of the options dialog in one static table. Each entry binds a control
 * name, tab, group and caption to a Config member pointer. The dialog runs over a working copy of
 * the settings: Open copies g_config into pending_ and shown_, and Value, Entries, SetInt, SetText
 * and Press read and edit pending_. Sliders and checks marked live also write g_config at once and
 * push it to window sprites or sound channels through ApplyLive. Ok copies pending_ into g_config
 * and writes the .ini, Cancel puts the live sliders back from shown_, and Set drives the same path
 * from text for a scripted run.
 */
#include "app/OptionModel.h"

#include <algorithm>
#include <cstdio>

#include "app/ConfigFile.h"
#include "app/IniFile.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "script/Script.h"
#include "sound/CharaVoice.h"
#include "sound/DS.h"
#include "story/Choices.h"
#include "story/MessageWindow.h"

namespace talex {

// The tab captions in order; a control's `tab` number indexes this array.
const char* const kOptionTabs[kOptionTabCount] = {
    "メッセージ", "ノベル", "好感度", "スキップ", "自動再生", "選択肢", "ウィンドウ",
    "サウンド", "サウンド２", "セーブ・ロード", "ＵＩ", "バックログ", "その他", "システム",
};

namespace {

using K = OptionKind;
using L = OptionLive;

OptionControl Check(const char* name, int tab, const char* group, const char* caption,
                    bool Config::*f, L live = L::None) {
    // The name, tab, group, caption and kind fill the leading members in order. Each builder then
    // sets the member pointer and the limits of its kind.
    OptionControl c{name, tab, group, caption, K::Check};
    c.boolField = f;
    c.live = live;
    return c;
}
OptionControl Slider(const char* name, int tab, const char* group, const char* caption,
                     int Config::*f, int min, int max, L live = L::None) {
    OptionControl c{name, tab, group, caption, K::Slider};
    c.intField = f;
    c.min = min;
    c.max = max;
    c.live = live;
    return c;
}
OptionControl Radio(const char* name, int tab, const char* group, const char* caption,
                    int Config::*f, int value) {
    OptionControl c{name, tab, group, caption, K::Radio};
    c.intField = f;
    c.value = value;
    return c;
}
OptionControl Edit(const char* name, int tab, const char* group, const char* caption,
                   std::string Config::*f) {
    OptionControl c{name, tab, group, caption, K::Edit};
    c.textField = f;
    return c;
}
// Specials are given no member pointer. Value, Entries and SetInt find them by name and keep their
// state in the per-character arrays, voiceGuideNo or the refresh fields.
OptionControl Special(const char* name, int tab, const char* group, const char* caption, K kind) {
    return OptionControl{name, tab, group, caption, kind};
}

std::vector<OptionControl> MakeControls() {
    using C = Config;
    // Radios of one group share one int member, each with its own value; selecting one stores that
    // value.
    std::vector<OptionControl> v = {
        // メッセージ
        Slider("TbMsgSpeed", 0, "メッセージ速度", "遅さ", &C::messageSpeed, 0, 100),
        Check("CbReaded", 0, "既読メッセージ", "既読ならメッセージの色を落とす", &C::readed),
        Slider("TbReaded", 0, "既読メッセージ", "文字の明るさ", &C::readedLumi, 0, 255, L::Readed),
        Slider("TbReaded2", 0, "既読メッセージ", "縁の明るさ", &C::readedLumi2, 0, 255),
        Radio("RbMojiNorm", 0, "文字の種類", "影付き", &C::mojiType, 0),
        Radio("RbMojiFukuro", 0, "文字の種類", "袋文字", &C::mojiType, 1),
        Radio("RbMojiNone", 0, "文字の種類", "影無し", &C::mojiType, 2),
        Radio("RbRetLast", 0, "キー待ちアイコンの位置", "メッセージの後ろ", &C::retPosi, 0),
        Radio("RbRetFix", 0, "キー待ちアイコンの位置", "固定位置", &C::retPosi, 1),
        // ノベル
        Slider("TbNovelLumi", 1, "ノベルモード", "画面の明るさ", &C::novelRate, 0, 255),
        Slider("TbNovelSpd", 1, "ノベルモード", "明るさの変化の速さ", &C::novelSpd, 0, 10),
        Check("CbNovelDisp", 1, "ノベルモード", "画面効果の間は明るさを戻す", &C::novelDisp),
        Check("CbNovelMoji", 1, "ノベルモード", "画面効果の間も文字を表示する", &C::novelMoji),
        Check("CbNovelPage", 1, "ノベルモード", "ページ単位で表示する", &C::novelPage),
        // 好感度
        Slider("TbKoAlpha", 2, "好感度ウィンドウ", "透明度", &C::koukandoAlpha, 0, 255),
        // スキップ
        Slider("TbSkipWait2", 3, "スキップ", "待ち時間", &C::skip2Wait, 0, 250),
        Check("CbSkipCancel2", 3, "スキップ", "バックログを開いたらスキップを終了する", &C::skip2Cancel),
        Check("CbSkipUnread2", 3, "スキップ", "未読ならスキップを終了する", &C::skip2Unread),
        // 自動再生
        Slider("TbSkipWait", 4, "自動再生", "待ち時間", &C::skipWait, 0, 255),
        Check("CbSkipVoice", 4, "自動再生", "音声を再生しない", &C::skipVoice),
        Check("CbSkipEffect", 4, "自動再生", "画面効果をキャンセルする", &C::skipEffect),
        Check("CbSkipCancel", 4, "自動再生", "バックログを開いたら自動再生を終了する", &C::skipCancel),
        Check("CbSkipUnread", 4, "自動再生", "未読なら自動再生を終了する", &C::skipUnread),
        // 選択肢
        Check("CbSkipSelect", 5, "次の選択肢へ", "未読なら次の選択肢への移動を終了する",
              &C::skipSelectUnread),
        // ウィンドウ
        Slider("TbRed", 6, "ウィンドウの色", "赤", &C::windowRed, 0, 255, L::Window),
        Slider("TbGreen", 6, "ウィンドウの色", "緑", &C::windowGreen, 0, 255, L::Window),
        Slider("TbBlue", 6, "ウィンドウの色", "青", &C::windowBlue, 0, 255, L::Window),
        Slider("TbAlpha", 6, "ウィンドウの色", "透明度", &C::windowAlpha, 0, 255, L::Window),
        Radio("RbWinDragNone", 6, "ウィンドウの移動", "不可", &C::windowDrag, 0),
        Radio("RbWinDragFree", 6, "ウィンドウの移動", "自由移動", &C::windowDrag, 1),
        Radio("RbWinDragUpDown", 6, "ウィンドウの移動", "上下のみ", &C::windowDrag, 2),
        Check("CbDispWin", 6, "表示", "ウィンドウ枠", &C::windowFrame),
        Check("CbDispBoard", 6, "表示", "半透明板", &C::windowBoard),
        Check("CbDispIcon", 6, "表示", "アイコン", &C::windowIcon),
        Check("CbGuide", 6, "表示", "アイコンの説明を表示する", &C::windowGuide),
        // サウンド
        Check("CbBgmOn", 7, "音量", "音楽", &C::bgmOn, L::MusicOn),
        Slider("TbBgm", 7, "音量", "音楽の音量", &C::volBgm, 0, 255, L::Music),
        Check("CbSeOn", 7, "音量", "ＳＥ", &C::seOn, L::EffectsOn),
        Slider("TbSe", 7, "音量", "ＳＥの音量", &C::volSe, 0, 255, L::Effects),
        Check("CbVoOn", 7, "音量", "音声", &C::voOn),
        Slider("TbVoice", 7, "音量", "音声の音量", &C::volVoice, 0, 255, L::Voice),
        Check("CbSeXOn", 7, "音量", "HSE", &C::seXOn, L::ExtraOn),
        Slider("TbSeX", 7, "音量", "HSEの音量", &C::volSeX, 0, 255, L::Extra),
        Slider("TbPan", 7, "音量", "音声の左右", &C::volPan, 0, 100),
        Check("CbAllBgm", 7, "音楽", "音楽を一度に読み込む", &C::allBgm),
        Check("CbBgmDown", 7, "音楽", "音声の再生中は音楽を下げる", &C::bgmDown),
        Slider("TbBgmDownRate", 7, "音楽", "下げる量", &C::bgmDownRate, 0, 9),
        // サウンド２
        Radio("RbVoNorm", 8, "音声の再生", "通常", &C::voiceRate, 0),
        Radio("RbVo2By", 8, "音声の再生", "２倍速", &C::voiceRate, 1),
        Radio("RbVoT1", 8, "音声の再生", "時間短縮１", &C::voiceRate, 2),
        Radio("RbVoT2", 8, "音声の再生", "時間短縮２", &C::voiceRate, 3),
        Check("CbNextVoice", 8, "音声の再生", "次の音声まで再生を続ける", &C::voiceNext),
        Special("CBoxChrVoice", 8, "キャラごとの音声再生", "キャラクター", K::Choice),
        Special("CbChrVoice", 8, "キャラごとの音声再生", "音声再生する", K::Check),
        Special("TbChrVol", 8, "キャラごとの音声再生", "音量", K::Slider),
        Special("BtChrTest", 8, "キャラごとの音声再生", "テスト再生", K::Button),
        Check("CbGuideVoice", 8, "アイコンの説明の音声", "アイコンの説明を音声で再生する",
              &C::voiceGuide),
        Special("CBoxGuide", 8, "アイコンの説明の音声", "キャラクター", K::Choice),
        Special("BtGuideTest", 8, "アイコンの説明の音声", "テスト再生", K::Button),
        // セーブ・ロード
        Check("CbOverWriteCheck", 9, "セーブ・ロード", "上書きの前に確認する", &C::overWriteCheck),
        Check("CbSamWin", 9, "セーブ・ロード", "サムネイルにメッセージウィンドウを含める", &C::samWin),
        Check("CbRecall", 9, "セーブ・ロード", "ロードの時にあらすじを表示する", &C::recall),
        // ＵＩ
        Check("CbContext", 10, "操作", "右クリックでメニューを開く", &C::keyContext),
        Slider("TbKeyRep", 10, "操作", "バックログのキーリピート", &C::keyRepeat, 0, 10),
        Check("CbEffCancel", 10, "画面効果", "クリックで画面効果をキャンセルする", &C::clickCancel),
        Check("CbWaitCancel", 10, "画面効果", "演出の待ちをキャンセルする", &C::waitCancel),
        Slider("TbFade", 10, "画面効果", "画面切り替えの遅さ", &C::effectSpeed, 0, 11),
        Radio("RbMouseNormal", 10, "マウスカーソル", "標準", &C::mouseType, 0),
        Radio("RbMouseUser", 10, "マウスカーソル", "カーソルファイル", &C::mouseType, 1),
        Edit("EdMouseName", 10, "マウスカーソル", "ファイル", &C::mouseName),
        Special("BtMouseRef", 10, "マウスカーソル", "参照", K::Button),
        // バックログ
        Slider("TbBackLogLumi", 11, "バックログ", "背景の明るさ", &C::logLumi, 0, 255),
        Check("CbLogExit", 11, "バックログ", "ログの位置から再開する", &C::logExit),
        Check("CbLogCg", 11, "バックログ", "画像もログに合わせる", &C::logCg),
        Check("CbLogBgm", 11, "バックログ", "音楽と効果音もログに合わせる", &C::logBgm),
        Check("CbLogVoice", 11, "バックログ", "音声を自動再生する", &C::logVoice),
        Radio("RbLogIcon0", 11, "アイコンで進む単位", "メッセージ単位", &C::logIcon, 0),
        Radio("RbLogIcon1", 11, "アイコンで進む単位", "ページ単位", &C::logIcon, 1),
        Radio("RbLogWheel0", 11, "ホイールとキーで進む単位", "メッセージ単位", &C::logWheel, 0),
        Radio("RbLogWheel1", 11, "ホイールとキーで進む単位", "ページ単位", &C::logWheel, 1),
        // その他
        Radio("RbTime0", 12, "追加表示", "なし", &C::timeDisplay, 0),
        Radio("RbTime1", 12, "追加表示", "既読率", &C::timeDisplay, 1),
        Radio("RbTime2", 12, "追加表示", "現在時刻", &C::timeDisplay, 2),
        Check("CbDispDate", 12, "追加表示", "日付", &C::date),
        Radio("RbTimeTop", 12, "追加表示の位置", "左上", &C::timeTop, 0),
        Radio("RbTimeDown", 12, "追加表示の位置", "左下", &C::timeTop, 1),
        Radio("RbTimeTop2", 12, "追加表示の位置", "右上", &C::timeTop, 2),
        Radio("RbTimeDown2", 12, "追加表示の位置", "右下", &C::timeTop, 3),
        Edit("EdName", 12, "主人公", "主人公の名前", &C::userName),
        Special("BtName", 12, "主人公", "変更", K::Button),
        Edit("EdFamily", 12, "主人公", "主人公の名字", &C::userFamily),
        Special("BtFamily", 12, "主人公", "変更", K::Button),
        Check("CbRain1", 12, "雨", "雨の効果", &C::rain1),
        Check("CbRain2", 12, "雨", "雨を強調する", &C::rain2),
        // システム
        Radio("RbFps15", 13, "画面の更新", "15 FPS", &C::drawWait, 0),
        Radio("RbFps30", 13, "画面の更新", "30 FPS", &C::drawWait, 1),
        Radio("RbFps60", 13, "画面の更新", "60 FPS", &C::drawWait, 2),
        Radio("RbFpsNo", 13, "画面の更新", "制限なし", &C::drawWait, 3),
        Special("CBoxRefresh", 13, "全画面", "リフレッシュレート", K::Choice),
        Radio("RbMovie0", 13, "ムービー", "再生しない", &C::moviePlay, 0),
        Radio("RbMovie1", 13, "ムービー", "再生する", &C::moviePlay, 1),
        Radio("RbMovie2", 13, "ムービー", "再生する（別の方式）", &C::moviePlay, 2),
        Check("CbNoActive", 13, "動作", "非アクティブでも動作する", &C::noActive),
    };
    // TbFade's member holds the slider position with its sign turned. A stored -3 shows as 3, and
    // moving the slider to 11 stores -11.
    for (OptionControl& c : v)
        if (std::string(c.name) == "TbFade") c.negated = true;
    return v;
}

// The character rows the dialog offers (at most the rows the settings keep).
int CharaRowCount() {
    // Limited by kMaxCharaRows so that the rows offered stay within the charaVoice and charaVolume
    // arrays.
    return static_cast<int>(std::min<size_t>(CharaVoiceTable().size(), kMaxCharaRows));
}

// The icon guides are the game's characters: every row but the last, the
// row for all other voices.
int GuideCount() { return std::max(CharaRowCount() - 1, 1); }

bool Is(const OptionControl& c, const char* name) { return std::string(c.name) == name; }

// Callers check for null, which comes for a number outside 0..kBuffers-1 or whenever g_dsb holds
// null there.
CDSB* Channel(int n) { return n >= 0 && n < CDS::kBuffers ? g_dsb[n] : nullptr; }

void SetChannelVolume(int n, int level) {
    // A fading channel finishes its fade; the level it ends at is its own.
    if (CDSB* b = Channel(n); b && b->FadeStep() == 0) b->SetVolume(level, true);
}

// The hero's names as the name dialog leaves them: two-byte characters only,
// no full-width space, at most three characters.
std::string FilterHeroName(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // A lead byte at the very end has no second byte and is dropped along with the single-byte
        // characters.
        if (IsLeadByte(b) && i + 1 < s.size()) {
            bool space = b == 0x81 && static_cast<unsigned char>(s[i + 1]) == 0x40;
            // Six bytes are three two-byte characters; later characters are skipped whole, never
            // cut in half.
            if (!space && out.size() < 6) out.append(s, i, 2);
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

bool ParseValue(const std::string& text, int& out) {
    // Takes the .ini's integer syntax, so "$FF" and "0x10" are numbers here too.
    return IniFile::ParseInteger(text, out);
}

void PlayTest(int channel, const std::string& name, int volume) {
    CDSB* b = Channel(channel);
    // Each failure (no channel, no script, no such resource, a failed load) ends quietly without
    // sound.
    if (!b || !g_script) return;
    std::string path = "wav\\" + name + ".wav";
    if (!g_script->ResourceExists(path, true)) return;
    if (!b->LoadStatic(path, 0)) return;
    b->SetVolume(std::clamp(volume, 0, 255), true);
    b->SetPan(0);
    b->Play(false);
}

}  // namespace

const std::vector<OptionControl>& OptionControls() {
    // Built on the first call and kept, so pointers from FindOptionControl stay valid afterwards.
    static const std::vector<OptionControl> controls = MakeControls();
    return controls;
}

const OptionControl* FindOptionControl(const std::string& name) {
    // An exact, case-sensitive match; null when no control has the name.
    for (const OptionControl& c : OptionControls())
        if (name == c.name) return &c;
    return nullptr;
}

std::string GuideVoiceName(int guideNo, int n) {
    char name[16];
    // Twenty voice numbers per guide: guide 2, voice 0 gives "sys0040". guideNo is clamped to
    // 0..99 first.
    std::snprintf(name, sizeof name, "sys%04d", std::clamp(guideNo, 0, 99) * 20 + n);
    return name;
}

void SetRefreshRates(Config& c, const std::vector<int>& rates) {
    c.refreshList.clear();
    // Rates of 0 or less are dropped, and at most ten are kept. Example: rates 60, 0, 75 with
    // refresh 75 give the list 60, 75 and index 1. A refresh not in the list gives index 0.
    for (int r : rates)
        if (r > 0 && c.refreshList.size() < 10) c.refreshList.push_back(r);
    c.refreshIndex = 0;
    for (size_t i = 0; i < c.refreshList.size(); ++i)
        if (c.refreshList[i] == c.refresh) {
            c.refreshIndex = static_cast<int>(i);
            break;
        }
}

void OptionDialog::Open() {
    // The rates go into g_config first, so that pending_ and shown_ both copy the list.
    SetRefreshRates(g_config, host().FullScreenRates());
    pending_ = g_config;
    // What the file said is brought into each control's range here, so that
    // the dialog shows, and OK writes, only values a control can hold.
    for (const OptionControl& c : OptionControls()) {
        if (c.kind == K::Slider && c.intField) {
            int& v = pending_.*c.intField;
            // A negated slider is clamped on its shown value. An effectSpeed of -20 with range
            // 0..11 becomes -11, and a positive stored value becomes 0.
            v = c.negated ? -std::clamp(-v, c.min, c.max) : std::clamp(v, c.min, c.max);
        }
    }
    for (int i = 0; i < kMaxCharaRows; ++i)
        pending_.charaVolume[i] = std::clamp(pending_.charaVolume[i], 0, 255);
    pending_.voiceGuideNo = std::clamp(pending_.voiceGuideNo, 0, GuideCount() - 1);
    // An empty list leaves the refresh box with no selection (-1), and Ok then leaves the refresh
    // rate alone.
    if (pending_.refreshList.empty()) pending_.refreshIndex = -1;
    // shown_ keeps g_config as it was before the clamping above; Cancel restores the live sliders
    // from it.
    shown_ = g_config;
    charaRow_ = 0;
}

int OptionDialog::Value(const OptionControl& c) const {
    // The by-name controls come first, since they have no member pointer for the switch below. The
    // character box shows -1 when there are no rows.
    if (Is(c, "CBoxChrVoice")) return CharaRowCount() > 0 ? charaRow_ : -1;
    if (Is(c, "CbChrVoice")) return pending_.charaVoice[charaRow_] ? 1 : 0;
    if (Is(c, "TbChrVol")) return pending_.charaVolume[charaRow_];
    if (Is(c, "CBoxGuide")) return pending_.voiceGuideNo;
    if (Is(c, "CBoxRefresh")) return pending_.refreshIndex;
    switch (c.kind) {
        case K::Check: return c.boolField && pending_.*c.boolField ? 1 : 0;
        case K::Slider: {
            if (!c.intField) return 0;
            int v = pending_.*c.intField;
            // A negated slider shows the stored value's negation, kept within min..max.
            return std::clamp(c.negated ? -v : v, c.min, c.max);
        }
        case K::Radio: return c.intField && pending_.*c.intField == c.value ? 1 : 0;
        default: return 0;
    }
}

std::string OptionDialog::Text(const OptionControl& c) const {
    return c.textField ? pending_.*c.textField : std::string();
}

std::vector<std::string> OptionDialog::Entries(const OptionControl& c) const {
    std::vector<std::string> out;
    if (Is(c, "CBoxChrVoice")) {
        for (int i = 0; i < CharaRowCount(); ++i) out.push_back(CharaVoiceTable()[i].name);
    } else if (Is(c, "CBoxGuide")) {
        for (int i = 0; i < GuideCount(); ++i)
            out.push_back(i < CharaRowCount() ? CharaVoiceTable()[i].name : std::to_string(i));
    } else if (Is(c, "CBoxRefresh")) {
        for (int r : pending_.refreshList) out.push_back(std::to_string(r) + " Hz");
    }
    return out;
}

void OptionDialog::SetInt(const OptionControl& c, int value) {
    if (Is(c, "CBoxChrVoice")) {
        // A row out of range is ignored, and the current row stays.
        if (value >= 0 && value < CharaRowCount()) charaRow_ = value;
        return;
    }
    if (Is(c, "CbChrVoice")) {
        pending_.charaVoice[charaRow_] = value != 0;
        return;
    }
    if (Is(c, "TbChrVol")) {
        pending_.charaVolume[charaRow_] = std::clamp(value, 0, 255);
        return;
    }
    if (Is(c, "CBoxGuide")) {
        pending_.voiceGuideNo = std::clamp(value, 0, GuideCount() - 1);
        return;
    }
    if (Is(c, "CBoxRefresh")) {
        if (value >= 0 && value < static_cast<int>(pending_.refreshList.size())) {
            pending_.refreshIndex = value;
            pending_.refresh = pending_.refreshList[value];
        }
        return;
    }
    switch (c.kind) {
        case K::Check:
            if (!c.boolField) return;
            pending_.*c.boolField = value != 0;
            // A live check also writes g_config and takes effect at once.
            if (c.live != L::None) {
                g_config.*c.boolField = value != 0;
                ApplyLive(c.live);
            }
            return;
        case K::Slider: {
            if (!c.intField) return;
            // The position is clamped first and negated afterwards for TbFade, so what this writes
            // stays in -max..-min there and in min..max elsewhere.
            int v = std::clamp(value, c.min, c.max);
            pending_.*c.intField = c.negated ? -v : v;
            if (c.live != L::None) {
                g_config.*c.intField = pending_.*c.intField;
                ApplyLive(c.live);
            }
            return;
        }
        case K::Radio:
            // Only a selection (non-zero) stores a value. A deselection writes nothing, since the
            // newly selected radio of the group stores its own value.
            if (c.intField && value != 0) pending_.*c.intField = c.value;
            return;
        default:
            return;
    }
}

void OptionDialog::SetText(const OptionControl& c, const std::string& text) {
    if (!c.textField) return;
    if (Is(c, "EdName") || Is(c, "EdFamily")) {
        // As the name dialog, which offers OK only with some text left.
        std::string name = FilterHeroName(text);
        // A text that filters down to nothing leaves the name as it was.
        if (!name.empty()) pending_.*c.textField = name;
    } else
        pending_.*c.textField = text;
}

void OptionDialog::Press(const OptionControl& c) {
    // The voice test scales the master voice level by the row's volume. Row 255 with master 255
    // gives 256*255/256 = 255; row 127 with master 200 gives 128*200/256 = 100.
    if (Is(c, "BtChrTest")) {
        // The row's test voice at the row's volume, as a line of that
        // character would play it.
        if (charaRow_ < CharaRowCount())
            PlayTest(4, CharaVoiceTable()[charaRow_].TestVoice(),
                     (pending_.charaVolume[charaRow_] + 1) * std::clamp(g_config.volVoice, 0, 255) / 256);
    } else if (Is(c, "BtGuideTest")) {
        // The guide test plays the guide's first voice on channel 3, one of the channels ApplyLive
        // treats as effects, at the effects volume.
        PlayTest(3, GuideVoiceName(pending_.voiceGuideNo, 0), g_config.volSe);
    }
    // The file and name buttons open dialogs of the window; their result
    // arrives through SetText.
}

// Applies one control's value given as text, as a scripted run sets the dialog. On failure `error`
// says why, and nothing has been changed.
bool OptionDialog::Set(const std::string& name, const std::string& value, std::string& error) {
    const OptionControl* c = FindOptionControl(name);
    if (!c) {
        error = "no option control " + name;
        return false;
    }
    if (c->kind == K::Edit) {
        // Hero names that filter to nothing are refused here, where SetText would ignore them
        // without a word.
        if ((name == "EdName" || name == "EdFamily") && FilterHeroName(value).empty()) {
            error = name + " keeps only two-byte characters, and none are left";
            return false;
        }
        SetText(*c, value);
        return true;
    }
    if (c->kind == K::Button) {
        // A button's value is not used; only the press happens.
        Press(*c);
        return true;
    }
    int v = 0;
    if (!ParseValue(value, v)) {
        error = name + " needs a number";
        return false;
    }
    // Example: with the list 60, 75, the text "75" selects index 1, and "0" is refused rather than
    // taken as an index.
    if (Is(*c, "CBoxRefresh")) {
        // The list is addressed by its rates, as the .ini keeps them.
        auto& list = pending_.refreshList;
        auto at = std::find(list.begin(), list.end(), v);
        if (at == list.end()) {
            error = "CBoxRefresh offers no rate " + value;
            return false;
        }
        SetInt(*c, static_cast<int>(at - list.begin()));
        return true;
    }
    // Slider members are checked against their own min..max before any negation, and the by-name
    // volume slider against 0..255. Choices need a valid entry index. Checks and radios take only
    // 0 or 1, and a radio given 0 then changes nothing.
    const bool inRange = c->kind == K::Slider
                             ? (c->intField ? v >= c->min && v <= c->max : v >= 0 && v <= 255)
                         : c->kind == K::Choice ? v >= 0 && v < static_cast<int>(Entries(*c).size())
                                                : v == 0 || v == 1;
    if (!inRange) {
        error = name + ": value " + value + " out of range";
        return false;
    }
    SetInt(*c, v);
    return true;
}

void OptionDialog::ApplyLive(OptionLive live) {
    const Config& c = g_config;
    switch (live) {
        case L::Window:
            // The transparency goes at once to the window's pictures: the
            // message and name windows and the rows of a choice on screen.
            for (int slot : {kSlotWindowImage, kSlotNameImage})
                if (CDIBSprite* s = g_sprites[slot]; s && s->Image()) s->SetOpacity(c.windowAlpha);
            // Ten rows of choice images follow kSlotChoiceImage; slots without a sprite or image
            // are skipped.
            for (int slot = kSlotChoiceImage; slot < kSlotChoiceImage + 10; ++slot)
                if (CDIBSprite* s = g_sprites[slot]; s && s->Image()) s->SetOpacity(c.windowAlpha);
            if (g_screen) g_screen->Invalidate();
            if (g_script) g_script->redrawRequest = true;
            break;
        case L::Readed:
            if (g_script) g_script->redrawRequest = true;
            break;
        case L::Music:
            // A volume change reaches a channel only while that sound is switched on. The effects
            // slider covers channels 2, 3 and 5.
            if (c.bgmOn) SetChannelVolume(0, c.volBgm);
            break;
        case L::Effects:
            if (c.seOn)
                for (int n : {2, 3, 5}) SetChannelVolume(n, c.volSe);
            break;
        case L::Voice:
            if (c.voOn) SetChannelVolume(4, c.volVoice);
            break;
        case L::Extra:
            if (c.seXOn) SetChannelVolume(6, c.volSeX);
            break;
        case L::MusicOn:
            // The on switches go to the script's SwitchRecordedSound for the channel; the effects
            // switch covers channels 2 and 5.
            if (g_script) g_script->SwitchRecordedSound(0, c.bgmOn);
            break;
        case L::EffectsOn:
            if (g_script) {
                g_script->SwitchRecordedSound(2, c.seOn);
                g_script->SwitchRecordedSound(5, c.seOn);
            }
            break;
        case L::ExtraOn:
            if (g_script) g_script->SwitchRecordedSound(6, c.seXOn);
            break;
        case L::None:
            break;
    }
}

void OptionDialog::Ok(const std::string& iniPath, bool windowed) {
    for (const OptionControl& c : OptionControls()) {
        // Every bound member is copied, and the radios of one group more than once with the same
        // value. The by-name controls are copied below.
        if (c.intField) g_config.*c.intField = pending_.*c.intField;
        if (c.boolField) g_config.*c.boolField = pending_.*c.boolField;
        if (c.textField) g_config.*c.textField = pending_.*c.textField;
    }
    for (int i = 0; i < kMaxCharaRows; ++i) {
        g_config.charaVoice[i] = pending_.charaVoice[i];
        g_config.charaVolume[i] = pending_.charaVolume[i];
    }
    g_config.voiceGuideNo = pending_.voiceGuideNo;
    // With no refresh list, the rate and index already in g_config stay.
    if (pending_.refreshIndex >= 0) {
        g_config.refresh = pending_.refresh;
        g_config.refreshIndex = pending_.refreshIndex;
    }
    // WriteConfig gets the display mode from the caller; the dialog does not hold it.
    WriteConfig(iniPath, g_config, windowed);
}

void OptionDialog::Cancel() {
    // The sliders that act at once go back, and with them what they set.
    for (const OptionControl& c : OptionControls()) {
        // Each live slider gets back its value from the dialog's opening, and ApplyLive returns
        // the window or volume to it. pending_ is left for the next Open.
        if (c.kind != K::Slider || c.live == L::None || !c.intField) continue;
        g_config.*c.intField = shown_.*c.intField;
        ApplyLive(c.live);
    }
}

void OptionDialog::LoadDefaults(const std::string& defaultIni) {
    // Read into a copy: only what the dialog shows takes the shipped values;
    // the font, the editor fields and the port's own keys stay as they are.
    Config read = g_config;
    // The font name and style in g_main are saved before ReadConfig and put back after it.
    std::string fontName = g_main.fontName;
    int fontStyle = g_main.fontStyle;
    // ReadConfig answers whether the file asks for windowed mode. That answer is applied below to
    // the screen, the host and the menu checks.
    bool windowed = ReadConfig(defaultIni, read);
    g_main.fontName = fontName;
    g_main.fontStyle = fontStyle;
    // The display mode changes at once.
    if (g_screen) g_screen->SetWindowed(windowed);
    host().SetDisplayMode(windowed);
    host().SetMenuChecked("MnWindow", windowed);
    host().SetMenuChecked("MnFull16", !windowed);
    for (const OptionControl& c : OptionControls()) {
        // What the file says reaches the live settings only in the range
        // of the control that shows it.
        if (c.intField && c.kind == K::Slider) {
            int v = read.*c.intField;
            read.*c.intField = c.negated ? -std::clamp(-v, c.min, c.max) : std::clamp(v, c.min, c.max);
        }
        // g_config itself takes the values here, so the defaults act at once and not only after
        // OK.
        if (c.intField) g_config.*c.intField = read.*c.intField;
        if (c.boolField) g_config.*c.boolField = read.*c.boolField;
        if (c.textField) g_config.*c.textField = read.*c.textField;
    }
    for (int i = 0; i < kMaxCharaRows; ++i) {
        g_config.charaVoice[i] = read.charaVoice[i];
        g_config.charaVolume[i] = std::clamp(read.charaVolume[i], 0, 255);
    }
    g_config.voiceGuideNo = std::clamp(read.voiceGuideNo, 0, GuideCount() - 1);
    // The refresh rate is taken as read; Open below finds its index in the list again.
    g_config.refresh = read.refresh;
    // Every live slider and the three on switches are applied, so the window and the sound follow
    // the new values.
    for (const OptionControl& c : OptionControls())
        if (c.kind == K::Slider && c.live != L::None) ApplyLive(c.live);
    for (L on : {L::MusicOn, L::EffectsOn, L::ExtraOn}) ApplyLive(on);
    // Open rebuilds pending_ and shown_ from the new g_config. The earlier shown_ and the
    // character row are restored afterwards.
    Config shown = shown_;
    int row = charaRow_;
    Open();
    // キャンセル after this still returns to what the dialog was opened with.
    shown_ = shown;
    // The row is kept unless the character table now offers fewer rows.
    charaRow_ = row < CharaRowCount() ? row : 0;
}

}  // namespace talex
