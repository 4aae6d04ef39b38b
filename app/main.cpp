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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/AccessCode.h"
#include "app/AppText.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ConsoleText.h"
#include "app/ExecutableBoard.h"
#include "app/PasswordDlg.h"
#include "app/QueuedLog.h"
#include "app/SetupCommandLine.h"
#include "app/SideFiles.h"
#include "app/StartLanguage.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "base/Language.h"
#include "base/Translate.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/HotKey.h"
#include "platform/ReadIdChannel.h"
#include "platform/SetupChannel.h"
#include "setup/SetupCommand.h"

namespace {

// Every application object the process makes: its name, and the texts of the language taken
// at start.
void PrepareApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("padex-config"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PADEX_VERSION));
    padex::app::InstallTranslations(*QCoreApplication::instance());
}

using padex::app::ProgramName;

QString AlreadyRunningText() {
    return ProgramName() + QCoreApplication::translate("main", "：已在运行，已将其窗口切换到前台");
}

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Configures the pins of the USB key-trigger board (HID 5131:2019) and "
                       "performs their PC operations.\n\n"
                       "Side files (the pin lists 1.txt to 11.txt, the markers RUNSC and .key) "
                       "are kept in:\n  %1\n\n%2")
            .arg(padex::app::SideFileDir(false), padex::setup::SetupHelpText()));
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
    parser.addOption({QStringLiteral("language"),
                      QStringLiteral("The language of the window and the messages: zh "
                                     "(Chinese) or en (English). Without it the setting "
                                     "Language decides, else the locale (Chinese for zh "
                                     "locales and for C, English for every other)."),
                      QStringLiteral("zh|en")});
    parser.addOption({QStringLiteral("autostart"),
                      QStringLiteral("Starts the program with the desktop session (on) or "
                                     "no longer (off): the autostart entry in "
                                     "~/.config/autostart, the Run key on Windows."),
                      QStringLiteral("on|off")});
}

// --autostart on|off: writes or removes the entry that starts this executable with the
// session.
int AutostartCommand(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v != QLatin1String("on") && v != QLatin1String("off")) {
        padex::app::WriteText(stderr, QCoreApplication::translate(
                                          "main", "padex-config：--autostart 只接受 on 或 off\n"));
        return 2;
    }
    const bool on = v == QLatin1String("on");
    QString where, problem;
    if (!padex::platform::SetAutostart(on, ProgramName(), QCoreApplication::applicationFilePath(),
                                       &where, &problem)) {
        padex::app::WriteText(stderr, QCoreApplication::translate("main", "无法更改自动启动项：") +
                                          where + QStringLiteral(": ") + problem +
                                          QLatin1Char('\n'));
        return 1;
    }
    padex::app::WriteText(stdout,
                          QString::fromStdString(on ? padex::Tr("main", "已设为随桌面启动：")
                                                    : padex::Tr("main", "已取消随桌面启动：")) +
                              where + QLatin1Char('\n'));
    return 0;
}

// --help and --version answer on the terminal before the window's application exists, so
// they need no display. Returns the exit code once the process is done.
std::optional<int> AnswerTerminalOptions(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    QCoreApplication core(argc, argv);
    PrepareApplication();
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
    if (parser.isSet(QStringLiteral("autostart")))
        return AutostartCommand(parser.value(QStringLiteral("autostart")));
    if (parser.isSet(QStringLiteral("language")) &&
        !padex::app::ParseLanguageName(parser.value(QStringLiteral("language")))) {
        padex::app::WriteText(stderr, QCoreApplication::translate(
                                          "main", "padex-config：--language 只接受 zh 或 en\n"));
        return 2;
    }
    return std::nullopt;
}

// Qt ends the process with abort() when no platform plugin can start. Where plainly none
// can (no display named; a Wayland session without Xwayland and without Qt's Wayland plugin),
// say why and end normally instead: the source text of context "main", null when the window
// may be tried. No application object exists yet to translate it.
const char* WhyNoWindow(int argc, char** argv) {
#ifdef _WIN32
    (void)argc, (void)argv;
    return nullptr;
#else
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("QT_PLUGIN_PATH"))
        return nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return nullptr;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QT_TRANSLATE_NOOP("main",
                                 "没有可以打开窗口的显示（DISPLAY 和 WAYLAND_DISPLAY 都未设置）");
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("*qwayland*")}, QDir::Files).isEmpty())
        return QT_TRANSLATE_NOOP("main",
                                 "这个 Wayland 会话没有 X 显示，也没有安装 Qt 的 Wayland 平台插件"
                                 "（Debian 软件包 qt6-wayland）");
    return nullptr;
#endif
}

// The language of this process, before any text is made: --language, the user's setting
// "Language", the locale.
void ChooseLanguageAtStart(int argc, char** argv) {
    const std::unique_ptr<QSettings> settings = padex::app::OpenUserSettings();
    padex::ChooseLanguage(padex::app::ChooseStartLanguage(
        padex::app::LanguageOption(argc, argv),
        settings->value(QStringLiteral("Language")).toString(), padex::app::MessagesLocaleName()));
}
}  // namespace

int main(int argc, char** argv) {
    using namespace padex;
    // The options answer on the console they were typed into (a GUI executable on Windows
    // has none of its own).
    if (argc > 1) app::UseParentConsole();
    ChooseLanguageAtStart(argc, argv);
    // --read-id: the running instance reads the device ID, as F9 does; no window of our own.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--read-id") != 0) continue;
        QCoreApplication caller(argc, argv);
        PrepareApplication();
        QString problem;
        const QString channel = platform::ReadIdSocketPath(ProgramName());
        if (platform::ForwardReadId(channel, &problem)) return 0;
        app::WriteText(stderr, QCoreApplication::translate("main", "没有正在运行的实例接受请求：") +
                                   channel + QLatin1Char('\n'));
        return 1;
    }
    // The setup commands: headless, through the running instance where one holds the board.
    if (const std::optional<int> done =
            app::RunSetupCommandLine(argc, argv, PrepareApplication, app::CreateBoardController))
        return *done;
    if (const std::optional<int> done = AnswerTerminalOptions(argc, argv)) return *done;
    if (const char* why = WhyNoWindow(argc, argv)) {
        QCoreApplication core(argc, argv);
        PrepareApplication();
        app::WriteText(stderr, QStringLiteral("padex-config: ") +
                                   QCoreApplication::translate("main", why) + QLatin1Char('\n'));
        return 1;
    }
    app::TApplication application(argc, argv);
    PrepareApplication();
    // The desktop entry the session matches the window with (the Wayland app id): its icon
    // and name are the window's in the taskbar.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.padex.config"));
    {
        QCommandLineParser parser;
        DescribeOptions(parser);
        parser.process(application);  // an unknown option ends the process with its message
    }
    // One instance per user: a second start hands its command line (none but the start
    // itself) to the first, which comes to the front, and ends before it opens the board, so
    // that no trigger is performed twice.
    const QString channel = platform::ReadIdSocketPath(ProgramName());
    platform::ReadIdServer readId(channel);
    if (!readId.listen()) {
        QString problem;
        if (platform::ForwardRequest(channel, platform::kRestoreRequest, &problem)) {
            app::WriteText(stdout, AlreadyRunningText() + QLatin1Char('\n'));
            return 0;
        }
        // Nobody takes the request (the runtime folder cannot hold the socket): this one runs
        // alone, without the channel.
        app::WriteText(stderr,
                       QStringLiteral("padex-config: ") + readId.problem() + QLatin1Char('\n'));
    }
    // The main window may be hidden while a dialog closes: only its own close ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        const std::unique_ptr<app::WindowBoards> boards = app::CreateWindowBoards();
        // The desktop's and the hot key's later lines may come from other threads or from
        // inside the window's creation.
        app::QueuedLog toLog;
        platform::SystemDesktop desktop = platform::CreateSystemDesktop(&toLog);

        // F9, held from the window's creation to its destruction: grabbed from the X server
        // or the system, or on a Wayland session the portal's global shortcut.
        const std::unique_ptr<platform::HotKey> hotKey = platform::CreateSystemHotKey(&toLog);

        app::Form1Services services;
        services.hotKey = hotKey.get();
        services.hid = &boards->controller();
        services.desktop = desktop.desktop.get();
        services.logMirror = boards->logMirror();
        app::TForm1 Form1(services);
        toLog.setWindow(&Form1);
        boards->setWindow(&Form1);
        app::TForm2 Form2;
        app::TPasswordDlg PasswordDlg;
        Form1.SetPasswordDlg(&PasswordDlg);
        QObject::connect(&Form1, &app::TForm1::closed, &application, &QCoreApplication::quit);
        if (!desktop.backend.empty()) Form1.Log(QString::fromStdString(desktop.backend));
        if (!desktop.notice.empty()) Form1.Log(QString::fromStdString(desktop.notice));
        if (!desktop.problem.empty()) Form1.Log(QString::fromStdString(desktop.problem));
        QObject::connect(&readId, &platform::ReadIdServer::readIdRequested, &Form1,
                         [&Form1] { Form1.btnReadDEVIDClick(nullptr); });
        QObject::connect(&readId, &platform::ReadIdServer::restoreRequested, &Form1,
                         [&Form1] { Form1.BringToFront(); });
        platform::SetupServer setupChannel(platform::SetupSocketPath(
            QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        QObject::connect(&setupChannel, &platform::SetupServer::requested, &Form1,
                         [&Form1](const QStringList& args, const QString& workDir,
                                  std::shared_ptr<platform::SetupReply> reply) {
                             Form1.RunSetupRequest(args, workDir, std::move(reply));
                         });
        setupChannel.listen();
        Form1.ShowAtStart();
        application.exec();
        // The close ends the process at once: a run's worker or a stopped script that is
        // still inside a call (a program start that does not return, a long C library
        // call) is not waited for. Nothing is saved at exit; a read-ID socket left behind is
        // taken over by the next start.
        if (!Form1.EndForExit(std::chrono::milliseconds(50))) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
    } catch (const std::exception& e) {
        app::ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        app::ShowErrorBox(QString());
    }
    return 0;
}
