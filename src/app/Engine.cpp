#include "app/Engine.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "app/ConfigFile.h"
#include "app/FormModels.h"
#include "files/ArcFile.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/PlayerFiles.h"
#include "platform/SafeWrite.h"
#include "script/Script.h"
#include "sound/DS.h"
#include "sound/SoundService.h"
#include "record/SaveData.h"
#include "story/Fonts.h"
#include "story/Labels.h"
#include "record/List.h"
#include "story/Backlog.h"
#include "story/MessageWindow.h"
#include "story/Choices.h"
#include "story/ExtrasUnlock.h"
#include "app/EngineInput.h"
#include "story/QuickActions.h"
#include "story/SaveLoad.h"
#include "story/SaveScreen.h"
#include "story/ScenePlayer.h"
#include "story/SystemScreens.h"
#include "story/TextLayout.h"

namespace talex {

// The read marks of every script, kept across runs.
constexpr char kReadListFile[] = "SaveXXX.dat";

namespace {
const char kAppCaption[] = "TALEX ver 2.70";

void StartupBox(const std::string& text) {
    host().MessageBox(text, kAppCaption, MsgButtons::Ok, MsgIcon::Stop, MsgResult::Ok);
}

bool IsOpenScript() { return EqualsNoCase(g_saveData.scriptName, "open"); }

// The engine whose menu commands the system screens call (the title's
// options item).
Engine* g_engine = nullptr;
void MainMenuCommand(const char* name) {
    if (g_engine) g_engine->MenuCommand(name);
}

// The player's files, all written whole through a temporary beside them:
// the settings, the read marks, "Save%03d.dat" and its thumbnails
// "Save%03ds.bmp" and "Save%03db.bmp".
bool IsPlayerFileName(std::string_view name, const std::string& iniName) {
    if (EqualsNoCase(name, iniName) || EqualsNoCase(name, kReadListFile)) return true;
    if (name.size() < 11 || !EqualsNoCase(name.substr(0, 4), "Save")) return false;
    for (size_t i = 4; i < 7; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    std::string_view rest = name.substr(7);
    return EqualsNoCase(rest, ".dat") || EqualsNoCase(rest, "s.bmp") || EqualsNoCase(rest, "b.bmp");
}
}  // namespace

Engine::Engine(Options options) : options_(std::move(options)) {
    iniPath_ = options_.gameDir + "/" + options_.iniName;
}

Engine::~Engine() {
    if (!destroyed_) Destroy();
}

void Engine::Construct() {
    g_main = MainState();
    g_debugMode = false;
    for (const std::string& a : options_.args) {
        // The first argument that is not an option decides.
        g_debugMode = a == "OpenDebugMode";
        break;
    }
    SeedRandom(static_cast<uint32_t>(clock().Now()));
    // The processor check selects the fast pixel kernels once.
    CpuInfo cpu;
    DetectCpu(cpu);
    FreshRecord(g_saveData);
    if (!g_debugMode) {
        // Found as every game file is, without regard to case.
        for (const char* name : {"Save800.dat", "Save900.dat"}) {
            std::string path = ResolveGamePath(options_.gameDir + "/" + name);
            std::remove(path.c_str());
            // And the copies kept where the game folder cannot be written.
            std::string folder = PlayerDataFolderOf(options_.gameDir);
            if (!folder.empty()) std::remove((folder + "/" + name).c_str());
        }
    }
    // A save, the read marks, a thumbnail or the settings are written to a
    // temporary file first; a crash or a kill in the middle leaves that
    // behind. Each start removes those no running write holds, in both
    // places the player's files may live, and nothing else.
    auto isPlayerFile = [this](std::string_view name) { return IsPlayerFileName(name, options_.iniName); };
    RemoveStaleTemporaries(options_.gameDir, isPlayerFile);
    std::string folder = PlayerDataFolderOf(options_.gameDir);
    if (!folder.empty()) RemoveStaleTemporaries(folder, isPlayerFile);
}

void Engine::Fatal(const std::string& message) {
    StartupBox(message);
    g_main.quit = true;
    fatal_ = true;
}

bool Engine::StartUp() {
    // The program folder is the game folder: every relative name below is
    // resolved inside it.
    if (options_.gameDir.empty() || chdir(options_.gameDir.c_str()) != 0) {
        Fatal(Sj("フォルダが変更できません"));
        return false;
    }
    // From here on a name from a script, an archive or the .ini never leaves
    // the game folder.
    ConfineToGameFolder(true);
    host().SetCaption(Sj("トワイリヨ"));
    host().SetMenuCaption("MnFull16", Sj("全画面(&0)"));
    host().SetMenuVisible("MnFull16", false);
    host().SetMenuVisible("MnFull32", false);

    g_screen = new CDIB;
    if (!g_screen->Create()) {
        delete g_screen;
        g_screen = nullptr;
        Fatal(Sj("画面の作成に失敗しました"));
        return false;
    }
    host().SetMenuVisible("MnFull16", true);
    CreateSprites();

    // The sound device and its seven buffers. Ogg Vorbis needs no codec to
    // be installed: libvorbisfile is part of the program. Without a sound
    // device the buffers play silently.
    CreateSound();
    g_soundService = ServiceSound;
    if (options_.gamepads) StartPadInput(this);

    OpenArchives();
    if (fatal_) return false;

    // The read marks; a missing or damaged file never stops the start.
    {
        // The player's files may live in the user's data folder.
        PlayerPathScope own;
        g_readList.Load(PlayerFileReadPath(kReadListFile));
    }
    ResetMessageState();
    ResetChoiceState();
    // A game folder that cannot be written keeps the settings with the saves.
    if (!GameFolderWritable()) iniPath_ = PlayerFileReadPath(options_.iniName);

    g_script = new CScript;
    if (!g_script->LoadScript("scr\\open.scr", &g_saveData, true) && !g_debugMode) {
        Fatal(Sj("シナリオが初期化できません"));
        return false;
    }
    g_script->SetAutoMode(false);
    g_script->SetSkipMode(false);

    bool windowed = ReadConfig(iniPath_, g_config);

    int w = 0, h = 0, depth = 0;
    host().DesktopMode(w, h, depth);
    if (w < 800 || h < 600 || depth < 15) {
        StartupBox(Sj("デスクトップを ") + "800" + Sj(" × ") + "600" + " " +
                   Sj("ハイカラー以上にして下さい"));
        g_main.quit = true;
        fatal_ = true;
        host().RequestClose();
        return false;
    }

    g_screen->SetWindowed(windowed);
    host().SetDisplayMode(windowed);
    host().SetMenuChecked("MnWindow", windowed);
    host().SetMenuChecked("MnFull16", !windowed);
    // The four message fonts, made from the configured face and style.
    MakeFonts();
    InstallTextSpriteRenderer();
    InstallLabelDrawer();
    // The system screens reach the main window's menu commands, and a load
    // with [Save] Recall plays its scene, through these seams.
    g_engine = this;
    g_mainMenuCommand = MainMenuCommand;
    g_playRecallScene = PlayRecallScene;
    // The configured mouse cursor is the window's.
    startedUp_ = true;
    return true;
}

void Engine::OpenArchives() {
    const std::string dataError = Sj("データファイルが読めません") + "\n";
    g_scrArc = new CArcFile;
    if (!g_scrArc->Open("scr.dat", true) && !g_debugMode) StartupBox(dataError + "scr.dat");
    g_scrArc->AttachOverlay("arc2.scr", true);

    g_cgArc = new CArcFile;
    if (!g_cgArc->Open("cg.dat", true) && !g_debugMode) StartupBox(dataError + "cg.dat");
    g_cgArc->AttachOverlay("arc2.cg", true);

    g_wavArc = new CArcFile;
    bool opened = g_wavArc->Open("wav.dat", false);
    if (!g_debugMode) {
        if (opened) {
            g_wavArc->AttachOverlay("arc2.wav", false);
        } else {
            std::vector<std::string> roots = OpticalMountPoints();
            int choice = host().SelectDrive(roots);
            // With no disc chosen the root is empty: the data is then looked
            // for in the game folder's own image folder.
            std::string root = choice >= 0 && choice < static_cast<int>(roots.size())
                                   ? roots[choice] : std::string();
            if (!root.empty() && root.back() != '/') root += '/';
            // The disc is the player's choice, outside the game folder.
            PlayerPathScope disc;
            if (!g_wavArc->Open(root + "image\\wav.dat", false)) {
                Fatal(dataError + "wav.dat");
                return;
            }
            g_wavArc->AttachOverlay(root + "image\\arc2.wav", false);
        }
    }
    // An archive holds one overlay: this one replaces the overlay above.
    g_wavArc->AttachOverlay("arc3.wav", false);
}

void Engine::RunLoop() {
    if (!startedUp_) return;
    for (;;) {
        host().PumpMessages();
        if (g_main.quit) break;
        if (!host().IsActive() && !g_config.noActive) {
            // Paused in the background: let the window wait for its messages.
            clock().Sleep(10);
            continue;
        }
        if (options_.maxSteps >= 0 && steps_ >= options_.maxSteps) {
            g_main.quit = true;
            break;
        }
        ++steps_;
        if (!g_script->Step()) {
            g_main.quit = true;
            host().RequestClose();
            break;
        }
        if (g_main.titleReturn) ReturnToTitle();
        if (g_main.quit) break;
    }
}

void Engine::SaveResumeSlot() { SaveSlot(700); }

void Engine::ReturnToTitle() {
    if (!IsOpenScript()) SaveResumeSlot();
    g_main.titleReturn = false;
    g_script->SetAutoMode(false);
    g_script->SetSkipMode(false);
    g_script->EndFastForward();  // a skip to the next choice ends here too
    std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
    std::memset(g_saveData.layerNames, 0, sizeof g_saveData.layerNames);
    g_script->LoadScript("scr\\open.scr", &g_saveData, true);
    ResetSprites();
    ResetMessageState();
    ResetChoiceState();
    StopAllSound();
    if (g_screen) {
        g_screen->Compose();
        g_screen->Present();
    }
    std::strcpy(g_saveData.scriptName, "open");
}

bool Engine::CloseQuery() {
    if (g_main.quit) return true;
    MsgResult r = host().MessageBox(Sj("本当に終了してもよろしいですか？"), Sj("確認"),
                                    MsgButtons::YesNo, MsgIcon::Question, MsgResult::No);
    if (r != MsgResult::Yes) return false;
    if (!IsOpenScript()) SaveResumeSlot();
    {
        PlayerPathScope own;
        g_readList.Save(PlayerFileWritePath(kReadListFile));
    }
    g_main.quit = true;
    WriteConfig(IniWritePath(), g_config, g_screen ? g_screen->Windowed() : true);
    return true;
}

const std::string& Engine::IniWritePath() {
    if (!GameFolderWritable()) iniPath_ = PlayerFileWritePath(options_.iniName);
    return iniPath_;
}

void Engine::TitleClick() {
    MsgResult r = host().MessageBox(Sj("タイトル画面に戻りますか？"), Sj("確認"),
                                    MsgButtons::YesNo, MsgIcon::Question, MsgResult::No);
    if (r == MsgResult::Yes) g_main.titleReturn = true;
}

void Engine::Destroy() {
    destroyed_ = true;
    if (g_engine == this) {
        g_engine = nullptr;
        g_mainMenuCommand = nullptr;
        g_playRecallScene = nullptr;
    }
    if (startedUp_) host().SetDisplayMode(true);
    delete g_script;
    g_script = nullptr;
    DestroyFonts();
    g_soundService = nullptr;
    StopPadInput();
    DestroySound();
    DestroySprites();
    if (g_screen) g_screen->Destroy();
    delete g_screen;
    g_screen = nullptr;
    for (CArcFile** arc : {&g_scrArc, &g_cgArc, &g_wavArc}) {
        delete *arc;
        *arc = nullptr;
    }
    ConfineToGameFolder(false);
}

std::vector<std::string> OpticalMountPoints(const std::string& mountsFile) {
    std::vector<std::string> roots;
    std::ifstream in(mountsFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dev, mount, type;
        if (!(fields >> dev >> mount >> type)) continue;
        if (type != "iso9660" && type != "udf") continue;
        // /proc/mounts writes blanks in paths as \040.
        std::string decoded;
        for (size_t i = 0; i < mount.size(); ++i) {
            if (mount[i] == '\\' && i + 3 < mount.size()) {
                decoded += static_cast<char>(std::stoi(mount.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decoded += mount[i];
            }
        }
        roots.push_back(decoded);
    }
    return roots;
}

}  // namespace talex

namespace talex {

void Engine::DropFiles(const std::vector<std::string>& paths) {
    if (!g_debugMode || !startedUp_) return;
    for (const std::string& path : paths) {
        std::string lower;
        for (char c : path) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto endsWith = [&](const char* ext) {
            size_t n = std::strlen(ext);
            return lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0;
        };
        if (endsWith(".wav")) {
            PlayDroppedSound(Utf8ToCp932(path));
            continue;
        }
        CDIBSprite* slot = g_sprites[endsWith(".bmp") ? 0 : 10];
        // A dropped file is the player's own: its path stays as given.
        PlayerPathScope dropped;
        if (slot) slot->Load(Utf8ToCp932(path));
    }
    if (g_screen) {
        g_screen->Compose();
        g_screen->Present();
    }
}

bool Engine::MenuCommand(const std::string& name) {
    if (name == "MnTitle" || name == "CmTitle") {
        TitleClick();
    } else if (name == "MnExit" || name == "CmExit") {
        host().RequestClose();
    } else if (name == "MnDebugRoot" && g_debugMode) {
        g_ignoreBranches = !g_ignoreBranches;
        host().SetMenuChecked("MnDebugRoot", g_ignoreBranches);
    } else if (name == "MnOmake" && g_debugMode) {
        SetAllExtrasOpen(!AllExtrasOpen());
        host().SetMenuChecked("MnOmake", AllExtrasOpen());
    } else if (name == "MnMakeCg" && g_debugMode) {
        g_makePlaceholders = !g_makePlaceholders;
        host().SetMenuChecked("MnMakeCg", g_makePlaceholders);
    } else if ((name == "MnDebugCopy" || name == "CmDebugCopy") && g_debugMode) {
        if (g_script) g_script->DebugCopyLine();
    } else if ((name == "MnNextScr" || name == "CmNextScr") && g_debugMode) {
        if (g_script) g_script->SkipToNextScript();
    } else if (name == "MnDebugSelect" && g_debugMode) {
        g_autoSelect = !g_autoSelect;
        host().SetMenuChecked("MnDebugSelect", g_autoSelect);
    } else if ((name == "MnNowLine" || name == "CmNowLine") && g_debugMode) {
        NowLineReport r = MakeNowLineReport();
        host().ShowNowLine(r.edLine, r.memo, std::vector<std::string>(std::begin(r.names), std::end(r.names)));
    } else if ((name == "MnFlag" || name == "CmFlag") && g_debugMode) {
        host().ShowFlagForm();
    } else if ((name == "MnJump" || name == "CmJump") && g_debugMode) {
        JumpToLine(host().AskJumpLine());
    } else if (name == "MnKeyHelp") {
        host().ShowKeyHelp();
    } else if (name == "MnNext" || name == "CmNext") {
        // Fast-forwarding to the next choice; not while one is asked.
        if (g_script && !g_script->FastForward() && g_choice.displayed == 0) g_script->StartFastForward();
    } else if (name == "MnSkip" || name == "CmSkip") {
        // Auto mode and skip mode exclude each other.
        if (g_script) {
            bool on = !g_script->AutoMode();
            g_script->SetSkipMode(false);
            g_script->SetAutoMode(on);
        }
    } else if (name == "MnSkip2" || name == "CmSkip2") {
        if (g_script) {
            bool on = !g_script->SkipMode();
            g_script->SetAutoMode(false);
            g_script->SetSkipMode(on);
        }
    } else if (name == "MnQSave" || name == "CmQSave") {
        if (g_script) g_script->quickSaveRequest = true;
    } else if (name == "MnQLoad" || name == "CmQLoad") {
        if (g_script && PlayerFileExists(SaveFileName(kQuickSlot))) g_script->quickLoadRequest = true;
    } else if (name == "MnPrev" || name == "CmPrev") {
        if (g_script && PlayerFileExists(SaveFileName(kLastChoiceSlot))) RequestReturnToLastChoice(*g_script);
    } else if (name == "MnKaisouExit") {
        // Ends the scene replayed from a gallery.
        g_main.kaisouExit = true;
    } else if (name == "CmLogClose") {
        g_backlogCloseRequest = true;
    } else if (name == "CmLoadClose") {
        g_saveScreenCloseRequest = true;
    } else {
        // The commands of the message window, saving, play modes and the
        // debug menu arrive with those subsystems.
        return InputMenuCommand(name);
    }
    return true;
}

}  // namespace talex
