// Process entry: the application object, then Form1, Form2 and PasswordDlg in that order,
// then the message loop until the main window closes.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/AccessCode.h"
#include "app/AppText.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ConsoleText.h"
#include "app/PasswordDlg.h"
#include "app/ReadIdChannel.h"
#include "app/SideFiles.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/Desktop.h"
#include "platform/HotKey.h"
#include "platform/Session.h"
#ifndef _WIN32
#include "platform/portal/PortalHotKey.h"
#endif

#ifdef PADEX_DEMO
#include "app/DemoHooks.h"
#include "device/SimulatedController.h"
#elif defined(_WIN32)
#include "device/win32/Win32HidController.h"
#else
#include "device/HidapiController.h"
#endif

namespace {

void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("padex-config"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PADEX_VERSION));
}

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Configures the pins of the USB key-trigger board (HID 5131:2019) and "
                       "performs their PC operations.\n\n"
                       "Side files (the pin lists 1.txt to 11.txt, the markers RUNSC and .key) "
                       "are kept in:\n  %1")
            .arg(padex::app::SideFileDir(false)));
    // "-platform" and the like are one option each, never a cluster of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("read-id"),
                      QStringLiteral("Asks the running instance to read the board's ID, as F9 "
                                     "does (a desktop shortcut can run it where F9 cannot be "
                                     "grabbed).")});
    parser.addOption({QStringLiteral("set-access-code"),
                      QStringLiteral("Sets the access code of run-script mode: typed twice, "
                                     "without echo on a terminal, else two lines of standard "
                                     "input.")});
}

// --help and --version answer on the terminal before the window's application exists, so
// they need no display. Returns the exit code once the process is done.
std::optional<int> AnswerTerminalOptions(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    QCoreApplication core(argc, argv);
    NameApplication();
    QCommandLineParser parser;
    DescribeOptions(parser);
    // Qt's own options (-platform, -display) are not known here: the window's parser judges
    // the rest once the application has taken them.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version"))) {
        padex::app::WriteText(
            stdout, QCoreApplication::applicationName() + QStringLiteral(" " PADEX_VERSION "\n"));
        return 0;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        padex::app::WriteText(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("set-access-code"))) {
        const std::unique_ptr<QSettings> settings = padex::app::OpenUserSettings();
        return padex::app::SetAccessCodeCommand(*settings, stdin, stderr);
    }
    return std::nullopt;
}

// Qt ends the process with abort() when no platform plugin can start. Where plainly none
// can (no display named; a Wayland session without Xwayland and without Qt's Wayland plugin),
// say why and end normally instead. Empty when the window may be tried.
QString WhyNoWindow(int argc, char** argv) {
#ifdef _WIN32
    (void)argc, (void)argv;
    return {};
#else
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("QT_PLUGIN_PATH"))
        return {};
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return {};
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral(
            "no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set)");
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("*qwayland*")}, QDir::Files).isEmpty())
        return QStringLiteral(
            "this Wayland session has no X display, and Qt's Wayland "
            "platform plugin is not installed (Debian package qt6-wayland)");
    return {};
#endif
}
}  // namespace

int main(int argc, char** argv) {
    using namespace padex;
    // The options answer on the console they were typed into (a GUI executable on Windows
    // has none of its own).
    if (argc > 1) app::UseParentConsole();
    // --read-id: the running instance reads the device ID, as F9 does; no window of our own.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--read-id") != 0) continue;
        QCoreApplication caller(argc, argv);
        QString problem;
        if (app::ForwardReadId(app::ReadIdSocketPath(
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                               &problem))
            return 0;
        app::WriteText(stderr, problem + QLatin1Char('\n'));
        return 1;
    }
    if (const std::optional<int> done = AnswerTerminalOptions(argc, argv)) return *done;
    if (const QString why = WhyNoWindow(argc, argv); !why.isEmpty()) {
        app::WriteText(stderr, QStringLiteral("padex-config: ") + why + QLatin1Char('\n'));
        return 1;
    }
    app::TApplication application(argc, argv);
    NameApplication();
    // The desktop entry the session matches the window with (the Wayland app id): its icon
    // and name are the window's in the taskbar.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.padex.config"));
    {
        QCommandLineParser parser;
        DescribeOptions(parser);
        parser.process(application);  // an unknown option ends the process with its message
    }
    // The main window may be hidden while a dialog closes: only its own close ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
#ifdef PADEX_DEMO
        device::SimulatedController hidCtl;
        app::DemoHooks demo(hidCtl);
#elif defined(_WIN32)
        device::Win32HidController hidCtl;
#else
        device::HidapiController hidCtl;
#endif
        // The desktop's and the hot key's later lines (a refused device, a refused shortcut)
        // may come from other threads or from inside the window's creation; they go to the log
        // on the GUI thread once the window exists.
        QPointer<app::TForm1> logTo;
        const auto toLog = [&logTo, &application](const std::string& line) {
            QMetaObject::invokeMethod(
                &application,
                [&logTo, text = QString::fromStdString(line)] {
                    if (logTo) logTo->Log(text);
                },
                Qt::QueuedConnection);
        };
        platform::SystemDesktop desktop = platform::CreateSystemDesktop(toLog);

        // F9, held from the window's creation to its destruction: grabbed from the X server
        // or the system, or on a Wayland session, where no client may grab a key, the
        // portal's global shortcut.
        std::unique_ptr<platform::HotKey> hotKey;
#ifndef _WIN32
        if (platform::IsWaylandSession())
            hotKey = platform::portal::CreatePortalHotKey(toLog);
        else
#endif
            hotKey = platform::CreateSystemHotKey();

        app::Form1Services services;
        services.hotKey = hotKey.get();
        services.hid = &hidCtl;
        services.desktop = desktop.desktop.get();
#ifdef PADEX_DEMO
        services.logMirror = demo.logMirror();
#endif
        app::TForm1 Form1(services);
        logTo = &Form1;
#ifdef PADEX_DEMO
        demo.setWindow(&Form1);
#endif
        app::TForm2 Form2;
        app::TPasswordDlg PasswordDlg;
        Form1.PasswordDlg = &PasswordDlg;
        QObject::connect(&Form1, &app::TForm1::closed, &application, &QCoreApplication::quit);
        if (!desktop.backend.empty()) Form1.Log(QString::fromStdString(desktop.backend));
        if (!desktop.notice.empty()) Form1.Log(QString::fromStdString(desktop.notice));
        if (!desktop.problem.empty()) Form1.Log(QString::fromStdString(desktop.problem));
        app::ReadIdServer readId(
            app::ReadIdSocketPath(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        QObject::connect(&readId, &app::ReadIdServer::readIdRequested, &Form1,
                         [&Form1] { Form1.btnReadDEVIDClick(nullptr); });
        readId.listen();  // a second instance leaves the command to the first
        Form1.ShowAtStart();
        application.exec();
    } catch (const std::exception& e) {
        app::ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        app::ShowErrorBox(QString());
    }
    return 0;
}
