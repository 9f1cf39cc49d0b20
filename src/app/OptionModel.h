// The options dialog without its widgets: the controls of its fourteen tabs,
// the setting each one edits and how (a slider's position, a radio group's
// index, the transition speed negated, the refresh rate as the rate), and
// what OK, キャンセル and デフォルトに更新 do. The Qt form builds its widgets
// from this table and hands every change to it; the headless host sets the
// same controls by name, so both run the same code.
#pragma once

#include <string>
#include <vector>

#include "platform/Config.h"

namespace talex {

enum class OptionKind {
    Check,   // bool setting
    Slider,  // int setting, a position in [min, max]
    Radio,   // int setting: the group's index; the control is the entry `value`
    Choice,  // drop-down list: an index (CBoxRefresh: the list's rates)
    Edit,    // text setting
    Button,  // an action (test voices, the file dialog, the name dialog)
};

// How a control's change reaches the running game at once.
enum class OptionLive {
    None,       // stored by OK only
    Window,     // message-window colour and transparency
    Readed,     // read-text brightness
    Music,      // channel 0
    Effects,    // channels 2, 3, 5
    Voice,      // channel 4
    Extra,      // channel 6
    MusicOn,    // the on/off boxes: restart or stop the recorded sounds
    EffectsOn,
    ExtraOn,
};

struct OptionControl {
    const char* name;     // the control name (TbBgm, RbMojiNorm, ...)
    int tab;              // 0-13, see kOptionTabs
    const char* group;    // the caption of the box it sits in (UTF-8)
    const char* caption;  // UTF-8
    OptionKind kind;
    int Config::*intField = nullptr;
    bool Config::*boolField = nullptr;
    std::string Config::*textField = nullptr;
    int value = 0;          // Radio: the group's index this entry stands for
    int min = 0, max = 0;   // Slider
    bool negated = false;   // Slider: the setting is minus the position
    OptionLive live = OptionLive::None;
};

constexpr int kOptionTabCount = 14;
extern const char* const kOptionTabs[kOptionTabCount];  // UTF-8 captions

// Every control, tab by tab, in the order the form shows them.
const std::vector<OptionControl>& OptionControls();
const OptionControl* FindOptionControl(const std::string& name);

// The icon-guide voice `n` of the character `guideNo` chose: "sys%04d",
// numbered guideNo x 20 + n.
std::string GuideVoiceName(int guideNo, int n);

// One showing of the dialog. Its controls edit a copy of the settings; the
// sliders and boxes that act at once also set the live settings.
class OptionDialog {
public:
    // On show: every control from the settings (values out of a control's
    // range brought into it), the refresh rates the host offers, and the
    // live values that キャンセル restores.
    void Open();
    // A control by name: Check 0/1, Slider a position, Radio 1 selects it,
    // Choice an index (CBoxRefresh a rate of the list), Edit a text (CP932),
    // Button any value presses it. False with a reason for a bad name or value.
    bool Set(const std::string& name, const std::string& value, std::string& error);
    void SetInt(const OptionControl& c, int value);
    void SetText(const OptionControl& c, const std::string& text);
    void Press(const OptionControl& c);

    // What a control shows: Check 0/1, Slider its position, Radio 1 when
    // selected, Choice its index (-1 for none).
    int Value(const OptionControl& c) const;
    std::string Text(const OptionControl& c) const;
    // The entries of a drop-down list (CP932).
    std::vector<std::string> Entries(const OptionControl& c) const;

    // OK: every control into the settings, then the .ini written.
    void Ok(const std::string& iniPath, bool windowed);
    // キャンセル: the live sliders back to what they were on show.
    void Cancel();
    // デフォルトに更新: the settings of the dialog from `defaultIni` (a
    // missing file gives the built-in defaults), its windowed flag and
    // display mode applied at once, and the controls reloaded.
    void LoadDefaults(const std::string& defaultIni);

    int CharaRow() const { return charaRow_; }
    const Config& Pending() const { return pending_; }

private:
    void ApplyLive(OptionLive live);

    Config pending_;
    Config shown_;  // the settings on show, for キャンセル
    int charaRow_ = 0;
};

// The refresh rates of the usable full-screen modes into the settings, the
// configured one selected (else the first).
void SetRefreshRates(Config& c, const std::vector<int>& rates);

}  // namespace talex
