// The menu commands of the popup menu, the display, the fonts, the editor and
// help, and the gamepad's buttons. Each handler only sets state and returns;
// the waiting code consumes it.
#include "app/EngineInput.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/Engine.h"
#include "graphics/DIB.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "sound/SdlGamepad.h"
#include "sound/SoundService.h"
#include "story/Fonts.h"
#include "story/MessageWindow.h"
#include "story/PopupMenu.h"

namespace talex {

namespace {

// The caption of the launch-error box.
const char kAppCaption[] = "TALEX ver 2.70";
// Set by StartPadInput and cleared by StopPadInput; a pad edge polled while it is null is dropped.
Engine* g_padEngine = nullptr;

// Runs as the sound service only after StartGamepads succeeded, so each pump services the sound
// buffers and then passes every polled pad edge to PadInput as its int value.
void ServiceSoundAndPads() {
    ServiceSound();
    PollGamepads([](PadButton b, bool down) {
        if (g_padEngine) g_padEngine->PadInput(static_cast<int>(b), down);
    });
}

void LaunchError(MsgIcon icon) {
    host().MessageBox(Sj("起動エラー"), kAppCaption, MsgButtons::Ok, icon, MsgResult::Ok);
}

// The editor's parameters: the option text split at blanks, "%s" in a word
// standing for the file and "%" with any other character for the line. Each
// word stays one argument, so no name can become a command.
std::vector<std::string> EditorArguments(const std::string& option, const std::string& file,
                                         const std::string& line) {
    if (option.empty()) return {file};
    std::vector<std::string> args;
    std::string word;
    bool inWord = false;
    // The loop runs one place past the end and reads a blank there, so the last word is pushed by
    // the same code as the others; runs of blanks or tabs push no empty words.
    for (size_t i = 0; i <= option.size(); ++i) {
        char c = i < option.size() ? option[i] : ' ';
        if (c == ' ' || c == '\t') {
            if (inWord) args.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // A "%" as the last character has nothing after it and stays a literal percent sign; "%%"
        // is replaced by the line like any other pair.
        if (c == '%' && i + 1 < option.size()) {
            word += option[i + 1] == 's' ? file : line;
            ++i;
        } else {
            word += c;
        }
    }
    return args;
}

// Rebuilds the message fonts, then redraws the page only while text waits, invalidates the screen
// and asks the script for a redraw.
void RemakeFonts() {
    MakeFonts();
    // The page on screen is drawn again in the new face.
    if (g_script && g_script->textWait) g_script->RedrawPage();
    if (g_screen) g_screen->Invalidate();
    if (g_script) g_script->redrawRequest = true;
}

}  // namespace

void StartPadInput(Engine* engine) {
    g_padEngine = engine;
    // Without a pad the sound service is left as it was, so the pads are never polled, though the
    // engine pointer is still set.
    if (StartGamepads()) g_soundService = ServiceSoundAndPads;
}

void StopPadInput() {
    StopGamepads();
    g_padEngine = nullptr;
}

// When the popup is not allowed, Cancel is set and released in the same call, so the waiting code
// sees one Cancel press.
bool Engine::RightClick() {
    if (PopupAllowed()) {
        PreparePopup();
        host().ShowPopupMenu();
        return true;
    }
    InputSet(kInputCancel);
    InputRelease(kInputCancel);
    return false;
}

// Direction and button edges set or release input bits; X, Start and Back act only on press. Y and
// the left shoulder both page up.
void Engine::PadInput(int button, bool down) {
    auto bit = [&](uint32_t b) {
        if (down) InputSet(b);
        else InputRelease(b);
    };
    switch (static_cast<PadButton>(button)) {
        case PadButton::Up: bit(kInputUp); break;
        case PadButton::Down: bit(kInputDown); break;
        case PadButton::Left: bit(kInputLeft); break;
        case PadButton::Right: bit(kInputRight); break;
        case PadButton::A: bit(kInputDecide); break;
        case PadButton::B: bit(kInputCancel); break;
        case PadButton::Y:
        case PadButton::LeftShoulder: bit(kInputPageUp); break;
        case PadButton::RightShoulder: bit(kInputPageDown); break;
        case PadButton::X:
            if (down && g_script && g_script->textWait) MenuCommand("CmHide");
            break;
        case PadButton::Start:
            // The popup menu, where quick save and quick load are.
            if (down && PopupAllowed()) {
                PreparePopup();
                host().ShowPopupMenu();
            }
            break;
        case PadButton::Back:
            if (down) TitleClick();
            break;
    }
}

// True when the name was handled, including CmHide and the editor with no script; false for an
// unknown name.
bool Engine::InputMenuCommand(const std::string& name) {
    if (name == "MnNone") {
        // Closes the menu.
    } else if (name == "CmHide") {
        if (!g_script) return true;
        if (g_message.hiddenByPlayer) g_script->RestoreWindowByPlayer();
        else g_script->windowToggleRequest = true;
    } else if (name == "CmWinDragNone" || name == "CmWinDragFree" || name == "CmWinDragUpDown") {
        // 0 no drag, 1 free, 2 up and down; all three checks are set again so only the chosen one
        // shows.
        g_config.windowDrag = name == "CmWinDragNone" ? 0 : name == "CmWinDragFree" ? 1 : 2;
        host().SetMenuChecked("CmWinDragNone", g_config.windowDrag == 0);
        host().SetMenuChecked("CmWinDragFree", g_config.windowDrag == 1);
        host().SetMenuChecked("CmWinDragUpDown", g_config.windowDrag == 2);
    } else if (name == "MnOption" || name == "CmOption") {
        host().ShowOptionDialog();
    } else if (name == "CmDisp") {
        host().ToggleDisplayMode();
    } else if (name == "MnFontNormal") {
        g_main.fontName = Sj("ＭＳ ゴシック");
        g_main.fontStyle = 0;
        RemakeFonts();
    } else if (name == "MnFontApplied") {
        // The font dialog has set the face and style.
        RemakeFonts();
    } else if ((name == "MnEditor" || name == "CmEditor") && g_debugMode) {
        if (!g_script) return true;
        // The script name is a fixed field that may lack a terminator; strnlen keeps the read
        // inside it.
        std::string script(g_saveData.scriptName, strnlen(g_saveData.scriptName, sizeof g_saveData.scriptName));
        std::string file = g_config.editorScrPath + script + ".scr";
        std::string line = std::to_string(g_script->LineNumber());
        // A blank editor path and a failed start both give the stop-icon error.
        if (g_config.editorPath.empty() ||
            !host().StartProgram(g_config.editorPath, EditorArguments(g_config.editorJumpOption, file, line)))
            LaunchError(MsgIcon::Stop);
    } else if (name == "MnHP") {
        // A blank home page counts as a failed launch.
        if (g_config.homePage.empty() || !host().OpenWithDesktop(g_config.homePage))
            LaunchError(MsgIcon::None);
    } else if (name == "MnManual") {
        if (!host().OpenWithDesktop(ResolveGamePath("manual.html"))) LaunchError(MsgIcon::None);
    } else {
        return false;
    }
    return true;
}

}  // namespace talex
