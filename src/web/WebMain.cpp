// The browser host: the engine's window, clock and sound device in a web
// page. The page (web/talex-page.js) has put the game's files under /game
// and the player's saved files under /data before main runs; this file
// draws frames to the page's canvas, takes its input, plays the mixer
// through Web Audio and shows message boxes and dialogs as HTML.
//
// The engine's waits block, as on the desktop; with ASYNCIFY each frame
// hands control back to the browser until the display's next frame.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/Engine.h"
#include "graphics/DIB.h"
#include "graphics/Paint.h"
#include "platform/AudioOutput.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Host.h"
#include "platform/PlayerFiles.h"
#include "script/InputMask.h"
#include "story/MessageWindow.h"
#include "story/SaveScreen.h"

// --- The page's side (web/talex-page.js keeps Module.page) -----------------

EM_JS(void, web_present, (const uint8_t* pixels, int width, int height, int sharp), {
    Module.page.present(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height, sharp);
});
EM_ASYNC_JS(void, web_next_frame, (), { await Module.page.nextFrame(); });
EM_ASYNC_JS(void, web_sleep, (int ms), { await new Promise(r => setTimeout(r, ms)); });
EM_JS(double, web_local_seconds, (), {
    const d = new Date();
    return Math.floor(d.getTime() / 1000) - d.getTimezoneOffset() * 60;
});
EM_JS(void, web_set_caption, (const char* text), { Module.page.setCaption(UTF8ToString(text)); });
EM_ASYNC_JS(int, web_message_box, (const char* text, const char* caption, int buttons, int icon, int def), {
    return await Module.page.messageBox(UTF8ToString(text), UTF8ToString(caption), buttons, icon, def);
});
EM_JS(void, web_script_error, (const char* text), { Module.page.scriptError(UTF8ToString(text)); });
EM_JS(void, web_menu_state, (const char* name, int what, int value, const char* caption), {
    Module.page.menuState(UTF8ToString(name), what, value, caption ? UTF8ToString(caption) : null);
});
EM_JS(void, web_clipboard, (const char* text), {
    if (navigator.clipboard) navigator.clipboard.writeText(UTF8ToString(text)).catch(() => {});
});
EM_JS(void, web_popup, (), { Module.page.showPopup(); });
EM_JS(void, web_toggle_display, (), { Module.page.toggleFullScreen(); });
EM_JS(int, web_open, (const char* url), { return Module.page.openUrl(UTF8ToString(url)) ? 1 : 0; });
EM_ASYNC_JS(char*, web_edit_comment, (const char* comment), {
    const r = await Module.page.editComment(UTF8ToString(comment));
    if (r === null) return 0;
    const n = lengthBytesUTF8(r) + 1;
    const p = _malloc(n);
    stringToUTF8(r, p, n);
    return p;
});
EM_JS(void, web_audio_start, (int16_t* buffer, int frames), { Module.page.startAudio(buffer, frames); });
EM_JS(void, web_audio_stop, (), { Module.page.stopAudio(); });
EM_JS(void, web_quit, (), { Module.page.quit(); });
EM_JS(void, web_player_wait, (int kind, int passes, const uint8_t* pixels, int width, int height), {
    Module.page.playerWait(kind, passes, pixels ? HEAPU8.subarray(pixels, pixels + width * height * 4) : null,
                           width, height);
});

namespace talex {

namespace {

// What the page reports, queued until the engine's next pump.
enum EventKind {
    kMove = 1,       // a: x, b: y (picture pixels)
    kPress = 2,      // a: button (0 left, 1 middle, 2 right)
    kRelease = 3,
    kKeyDown = 4,    // a: input bit, b: 1 with Shift
    kKeyUp = 5,
    kWheel = 6,      // a: 1 up, 0 down
    kCtrl = 7,       // a: 1 down
    kClose = 8,
    kPick = 9,       // a: 1 save, 0 load; b: the slot the screen picks at the next wait
};

struct Event {
    int kind, a, b;
    std::string menu;
};

constexpr int kAudioFrames = 2048;

class WebHost final : public Host, public Clock, public AudioOutput {
public:
    std::deque<Event> events;
    Engine* engine = nullptr;

    void Present(const PresentFrame& f) override {
        // Shake and zoom are the window's part, as on the desktop: the
        // picture is painted displaced or stretched into a frame of its own.
        PresentFrame shown = f;
        if (f.pixels && (f.dx != 0 || f.dy != 0 || f.zoom > 16)) {
            painted_.resize(size_t(kScreenWidth) * kScreenHeight);
            PaintFrame(f, painted_.data());
            shown = PresentFrame();
            shown.pixels = painted_.data();
            shown.width = kScreenWidth;
            shown.height = kScreenHeight;
        }
        if (shown.pixels)
            web_present(reinterpret_cast<const uint8_t*>(shown.pixels), shown.width, shown.height,
                        g_config.integerScale ? 1 : 0);
        shown_ = shown;
        NextFrame();
    }
    void PresentUnchanged() override { NextFrame(); }
    // Tells the page the engine waits for the player, with the picture on
    // the screen and the passes of waits since the player's last input was
    // taken (1: the pass that took it).
    void OnPlayerWait(PlayerWait kind) override {
        ++waitPasses_;
        web_player_wait(static_cast<int>(kind), waitPasses_, reinterpret_cast<const uint8_t*>(shown_.pixels),
                        shown_.width, shown_.height);
    }
    void PumpMessages() override {
        // A long stretch without a frame (a script that runs on) still lets
        // the page breathe.
        if (Ticks() - lastYield_ > 100) NextFrame();
        while (!events.empty()) {
            Event e = std::move(events.front());
            events.pop_front();
            if (e.kind == kPress || e.kind == kKeyDown || e.kind == kWheel || e.kind == kPick || !e.menu.empty())
                waitPasses_ = 0;
            Deliver(e);
        }
    }
    bool IsActive() override { return true; }
    bool IsCtrlDown() override { return ctrl_; }
    void SetCaption(const std::string& text) override { web_set_caption(Cp932ToUtf8(text).c_str()); }
    MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon, MsgResult def) override {
        int r = web_message_box(Cp932ToUtf8(text).c_str(), Cp932ToUtf8(caption).c_str(),
                                static_cast<int>(buttons), static_cast<int>(icon), static_cast<int>(def));
        return static_cast<MsgResult>(r);
    }
    void ShowScriptError(const std::string& edLine, const std::string& m1, const std::string& m2,
                         const std::string& m3) override {
        web_script_error(Cp932ToUtf8(edLine + "\n" + m1 + "\n" + m2 + "\n" + m3).c_str());
    }
    void SetMenuEnabled(const char* name, bool on) override { web_menu_state(name, 0, on, nullptr); }
    void SetMenuCaption(const char* name, const std::string& caption) override {
        web_menu_state(name, 1, 0, Cp932ToUtf8(caption).c_str());
    }
    void SetMenuChecked(const char* name, bool on) override { web_menu_state(name, 2, on, nullptr); }
    void SetMenuVisible(const char* name, bool on) override { web_menu_state(name, 3, on, nullptr); }
    void SetClipboardText(const std::string& text) override { web_clipboard(Cp932ToUtf8(text).c_str()); }
    void DesktopMode(int& w, int& h, int& depth) override {
        w = EM_ASM_INT({ return screen.width; });
        h = EM_ASM_INT({ return screen.height; });
        depth = 32;
    }
    int SelectDrive(const std::vector<std::string>&) override { return -1; }
    void RequestClose() override { events.push_back({kClose, 0, 0, {}}); }
    void ShowPopupMenu() override { web_popup(); }
    void ToggleDisplayMode() override { web_toggle_display(); }
    bool OpenWithDesktop(const std::string& target) override {
        return web_open(Cp932ToUtf8(target).c_str()) != 0;
    }
    bool EditComment(std::string& comment) override {
        char* r = web_edit_comment(Cp932ToUtf8(comment).c_str());
        if (!r) return false;
        std::string typed = Utf8ToCp932(r);
        std::free(r);
        // At most 48 bytes, never half of a two-byte character.
        size_t end = 0;
        while (end < typed.size()) {
            size_t next = end + (IsLeadByte(static_cast<unsigned char>(typed[end])) ? 2 : 1);
            if (next > 48 || next > typed.size()) break;
            end = next;
        }
        comment = typed.substr(0, end);
        return true;
    }

    uint64_t Ticks() override { return static_cast<uint64_t>(emscripten_get_now() - start_); }
    void Sleep(uint32_t ms) override {
        web_sleep(static_cast<int>(ms));
        lastYield_ = Ticks();
    }
    int64_t Now() override { return static_cast<int64_t>(web_local_seconds()); }

    bool Start(AudioSource* source) override {
        source_ = source;
        buffer_.assign(kAudioFrames * kOutputChannels, 0);
        web_audio_start(buffer_.data(), kAudioFrames);
        return true;
    }
    void Stop() override {
        web_audio_stop();
        source_ = nullptr;
    }
    void RenderAudio(int frames) {
        if (frames > kAudioFrames) frames = kAudioFrames;
        if (source_) source_->Render(buffer_.data(), frames);
        else std::memset(buffer_.data(), 0, buffer_.size() * sizeof(int16_t));
    }

private:
    void NextFrame() {
        web_next_frame();
        lastYield_ = Ticks();
    }

    void Deliver(const Event& e) {
        if (!e.menu.empty()) {
            if (engine) engine->MenuCommand(e.menu);
            return;
        }
        switch (e.kind) {
            case kMove:
                g_main.mouseX = e.a;
                g_main.mouseY = e.b;
                if (dragPending_) {
                    if (!dragging_ && std::abs(e.a - dragX_) + std::abs(e.b - dragY_) >= 4) dragging_ = true;
                    if (dragging_) {
                        DragMessageWindow(e.a - dragX_, e.b - dragY_);
                        dragX_ = e.a, dragY_ = e.b;
                    }
                }
                break;
            case kPress:
                if (e.a == 0) {
                    if (MessageWindowDraggableAt(g_main.mouseX, g_main.mouseY)) {
                        dragPending_ = true;
                        dragging_ = false;
                        dragX_ = g_main.mouseX, dragY_ = g_main.mouseY;
                    } else {
                        InputSet(kInputDecide);
                    }
                } else if (e.a == 1) {
                    InputSet(kInputHome);
                }
                break;
            case kRelease:
                if (e.a == 0) {
                    // A press on the window that never moved is a click after all.
                    if (dragPending_ && !dragging_) InputSet(kInputDecide);
                    dragPending_ = dragging_ = false;
                    InputRelease(kInputDecide);
                } else if (e.a == 1) {
                    InputRelease(kInputHome);
                } else if (e.a == 2 && engine) {
                    engine->RightClick();
                }
                break;
            case kKeyDown: {
                uint32_t bit = static_cast<uint32_t>(e.a);
                if (e.b) {
                    // With Shift these are the menu's shortcuts.
                    const char* menu = bit == kInputF1 ? "MnQLoad" : bit == kInputF2 ? "MnQSave"
                                     : bit == kInputDown ? "MnNext" : bit == kInputUp ? "MnPrev" : nullptr;
                    if (menu) {
                        if (engine) engine->MenuCommand(menu);
                        break;
                    }
                }
                InputSet(bit);
                break;
            }
            case kKeyUp:
                InputRelease(static_cast<uint32_t>(e.a));
                break;
            case kWheel:
                InputSet(e.a ? kInputPageUp : kInputPageDown);
                break;
            case kCtrl:
                ctrl_ = e.a != 0;
                break;
            case kClose:
                if (engine) engine->CloseQuery();
                break;
            case kPick:
                if (e.b < 1 || e.b > 60) break;
                g_screenPick.save = e.a != 0;
                g_screenPick.slot = e.b;
                break;
        }
    }

    double start_ = emscripten_get_now();
    uint64_t lastYield_ = 0;
    bool ctrl_ = false;
    bool dragPending_ = false, dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
    AudioSource* source_ = nullptr;
    std::vector<int16_t> buffer_;
    PresentFrame shown_;
    std::vector<uint32_t> painted_;
    int waitPasses_ = 0;
};

WebHost* g_web = nullptr;

}  // namespace

}  // namespace talex

using talex::g_web;

extern "C" {

EMSCRIPTEN_KEEPALIVE void talex_web_input(int kind, int a, int b) {
    if (g_web) g_web->events.push_back({kind, a, b, {}});
}

EMSCRIPTEN_KEEPALIVE void talex_web_menu(const char* name) {
    if (g_web && name && *name) g_web->events.push_back({0, 0, 0, name});
}

EMSCRIPTEN_KEEPALIVE void talex_web_render_audio(int frames) {
    if (g_web) g_web->RenderAudio(frames);
}

}  // extern "C"

int main() {
    using namespace talex;
    static WebHost host;
    g_web = &host;
    SetHost(&host);
    SetClock(&host);
    SetAudioOutput(&host);
    // The game folder comes from the server and is never written: the
    // player's files go to /data, which the page keeps in IndexedDB.
    setenv("XDG_DATA_HOME", "/data", 1);
    ForceGameFolderWritable(0);
    Engine::Options opts;
    opts.gameDir = "/game";
    opts.iniName = "talex.ini";
    opts.gamepads = false;
    {
        Engine engine(opts);
        host.engine = &engine;
        engine.Construct();
        if (engine.StartUp()) engine.RunLoop();
        engine.Destroy();
        host.engine = nullptr;
    }
    SetAudioOutput(nullptr);
    web_quit();
    return 0;
}
