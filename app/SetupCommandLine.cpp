/*
 * Runs a setup command without a window and returns its exit status. It scans the raw arguments,
 * parses them in full, then offers the command to a running instance; only when that yields no
 * status does it make a controller and run a session of its own inside an event loop.
 */
#include "app/SetupCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "app/ConsoleText.h"
#include "app/SideFiles.h"
#include "device/HidController.h"
#include "platform/SetupChannel.h"
#include "setup/BoardLink.h"
#include "setup/SetupCommand.h"

namespace padex::app {

namespace {

// As the other options answer: UTF-16 to a Windows console, which no code page can spoil.
void Print(std::FILE* to, const QString& line) { WriteText(to, line + QLatin1Char('\n')); }

}  // namespace

std::optional<int> RunSetupCommandLine(int argc, char** argv,
                                       const std::function<void()>& nameApplication,
                                       const MakeController& makeController) {
    // Cheap first look: only these options make a setup command.
    bool named = false;
    // This runs before the application object below is made: a process can hold only one at a
    // time, and a start without these options must stay free to make its own.
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"--list", "--show", "--export", "--apply", "--set"})
            if (std::string_view(argv[i]) == option) named = true;
    if (!named) return std::nullopt;

    QCoreApplication core(argc, argv);
    if (nameApplication) nameApplication();
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString workDir = QDir::currentPath();
    const setup::ParsedRequest parsed = setup::ParseSetupRequest(args, workDir);
    if (!parsed.any) return std::nullopt;
    if (!parsed.request) {
        Print(stderr, parsed.error);
        return 2;
    }
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Any status ends the call here, a failing one included; only an empty result leads on to
    // using the boards from this process.
    if (const std::optional<int> status = platform::ForwardSetup(
            platform::SetupSocketPath(program), args, workDir,
            [](bool err, const QString& line) { Print(err ? stderr : stdout, line); }))
        return *status;

    const std::unique_ptr<device::HidController> controller = makeController();
    // The session works through link and link through the controller. Locals are destroyed in
    // reverse order, so this order of declaration keeps each alive as long as its user.
    setup::ControllerLink link(*controller);
    setup::SetupSession::Config config;
    config.sideDir = SideFileDir(true);
    setup::SetupSession session(link, config);
    QObject::connect(&session, &setup::SetupSession::out,
                     [](const QString& l) { Print(stdout, l); });
    QObject::connect(&session, &setup::SetupSession::err,
                     [](const QString& l) { Print(stderr, l); });
    // Remains the result if the loop ends without finished having been emitted.
    int status = 1;
    QObject::connect(&session, &setup::SetupSession::finished, &core, [&status](int s) {
        // The session's status travels through the captured variable; the exit code given to the
        // loop is not read.
        status = s;
        QCoreApplication::exit(0);
    });
    // Once the loop runs: a controller may enumerate its boards only then.
    QTimer::singleShot(0, &session, [&] { session.run(*parsed.request); });
    core.exec();
    return status;
}

}  // namespace padex::app
