// Process entry: the application object, then Form1, Form2 and PasswordDlg in that order,
// then the message loop until the main window closes.
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <memory>

#include "app/AccessCode.h"
#include "app/AppText.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/PasswordDlg.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/Desktop.h"
#include "platform/HotKey.h"

#ifdef PADEX_DEMO
#include "app/DemoHooks.h"
#include "device/SimulatedController.h"
#else
#include "device/HidapiController.h"
#endif

namespace {

// The console commands, which need no display. -1: none was asked for.
int RunConsoleCommand(int argc, char** argv) {
    using namespace padex;
    // An application object without a display, for the program's name in the help text and
    // the settings' folder; the window's own comes once this one is gone.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("padex-config"));
    const app::CommandLine line = app::ParseCommandLine(QCoreApplication::arguments());
    if (line.help) {
        std::fputs(line.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("padex-config %s\n", PADEX_VERSION);
        return 0;
    }
    if (line.setAccessCode) {
        const std::unique_ptr<QSettings> settings = app::OpenUserSettings();
        return app::SetAccessCodeCommand(*settings, stdin, stderr);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace padex;
    if (const int status = RunConsoleCommand(argc, argv); status >= 0) return status;
    app::TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padex-config"));
    // What is left once Qt has taken its own options must be ours.
    if (const app::CommandLine line = app::ParseCommandLine(QApplication::arguments());
        !line.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", line.error.toLocal8Bit().constData());
        return 2;
    }
    // The main window may be hidden while a dialog closes: only its own close ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
#ifdef PADEX_DEMO
        device::SimulatedController hidCtl;
        app::DemoHooks demo(hidCtl);
#else
        device::HidapiController hidCtl;
#endif
        platform::SystemDesktop desktop = platform::CreateSystemDesktop();
        // Held from the window's creation to its destruction, so it outlives the window.
        const std::unique_ptr<platform::HotKey> hotKey = platform::CreateSystemHotKey();

        app::Form1Services services;
        services.hid = &hidCtl;
        services.desktop = desktop.desktop.get();
        services.hotKey = hotKey.get();
#ifdef PADEX_DEMO
        services.logMirror = demo.logMirror();
#endif
        app::TForm1 Form1(services);
        app::TForm2 Form2;
        app::TPasswordDlg PasswordDlg;
        Form1.PasswordDlg = &PasswordDlg;
        QObject::connect(&Form1, &app::TForm1::closed, &application, &QCoreApplication::quit);
        if (!desktop.problem.empty()) Form1.Log(QString::fromStdString(desktop.problem));

        Form1.ShowAtStart();
        application.exec();
    } catch (const std::exception& e) {
        app::ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        app::ShowErrorBox(QString());
    }
    return 0;
}
