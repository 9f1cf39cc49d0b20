// The talex program: the engine in a window, or with --headless without one.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "graphics/DIB.h"
#include "headless/HeadlessHost.h"
#include "platform/Mutex.h"
#include "shell/MainForm.h"
#include "shell/Recorder.h"
#include "shell/SpeechDispatcher.h"

int main(int argc, char** argv) {
    talex::CommandLine cl;
    std::string error;
    if (!talex::ParseCommandLine(argc, argv, cl, error)) {
        std::fprintf(stderr, "talex: %s\n%s", error.c_str(), talex::UsageText());
        return 2;
    }
    if (cl.help) {
        std::fputs(talex::UsageText(), stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(talex::VersionText("talex").c_str(), stdout);
        return 0;
    }
    if (cl.headless) return talex::RunHeadless(argc, argv);
    talex::g_composeEveryFrame = cl.composeEveryFrame;

    talex::CMutex mutex;
    talex::CMutex::Result lock = mutex.SingleInstance("UIS_YFGYR_UINVTV");

    QApplication app(argc, argv);
    talex::InstallQtTranslations();
    if (lock == talex::CMutex::Result::HeldElsewhere) {
        // Another window of this user runs already: say so rather than
        // vanish, and leave that one alone.
        const char* text = "TALEX は既に起動しています。";
        std::fprintf(stderr, "talex: %s\n", text);
        std::fflush(stderr);
        QMessageBox::information(nullptr, "TALEX ver 2.70", QString::fromUtf8(text));
        return 1;
    }
    talex::Engine::Options opts;
    opts.gameDir = talex::ChooseGameFolder(cl.gameDir);
    opts.iniName = talex::IniFileName();
    opts.args = cl.words;
    int code = 0;
    talex::SpeechDispatcherOutput speech;
    talex::SetSpeechOutput(&speech);
    {
        talex::TMainForm form(opts);
        // The recorder watches the window from outside; it ends with it.
        talex::Recorder recorder;
        if (!cl.recordFile.empty()) {
            if (!recorder.Open(cl.recordFile)) {
                std::fprintf(stderr, "talex: cannot write %s\n", cl.recordFile.c_str());
                return 2;
            }
            recorder.Attach(&form);
        }
        form.show();
        code = app.exec();
    }
    talex::SetSpeechOutput(nullptr);
    return code;
}
