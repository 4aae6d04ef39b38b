// Process entry: the application object, then Form1, Form2 and PasswordDlg in that order,
// then the message loop until the main window closes.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/AppText.h"
#include "app/Application.h"
#include "app/PasswordDlg.h"
#include "app/ReadIdChannel.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/Desktop.h"
#ifndef _WIN32
#include "platform/portal/PortalHotKey.h"
#endif

#ifdef PADEX_DEMO
#include "app/DemoHooks.h"
#include "device/SimulatedController.h"
#else
#include "device/HidapiController.h"
#endif

int main(int argc, char** argv) {
    using namespace padex;
    // --read-id: the running instance reads the device ID, as F9 does; no window of our own.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--read-id") != 0) continue;
        QCoreApplication caller(argc, argv);
        QString problem;
        if (app::ForwardReadId(app::ReadIdSocketPath(
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                               &problem))
            return 0;
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    app::TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padex-config"));
    try {
#ifdef PADEX_DEMO
        device::SimulatedController hidCtl;
        app::DemoHooks demo(hidCtl);
#else
        device::HidapiController hidCtl;
#endif
        // The desktop's later lines (a refused device) come from runner threads; they go to
        // the log on the GUI thread once the window exists.
        QPointer<app::TForm1> logTo;
        platform::SystemDesktop desktop =
            platform::CreateSystemDesktop([&logTo, &application](const std::string& line) {
                QMetaObject::invokeMethod(
                    &application,
                    [&logTo, text = QString::fromStdString(line)] {
                        if (logTo) logTo->Log(text);
                    },
                    Qt::QueuedConnection);
            });

        app::Form1Services services;
        services.hid = &hidCtl;
        services.desktop = desktop.desktop.get();
#ifdef PADEX_DEMO
        services.logMirror = demo.logMirror();
#endif
        app::TForm1 Form1(services);
        logTo = &Form1;
        app::TForm2 Form2;
        app::TPasswordDlg PasswordDlg;
        if (!desktop.backend.empty()) Form1.Log(QString::fromStdString(desktop.backend));
        if (!desktop.problem.empty()) Form1.Log(QString::fromStdString(desktop.problem));
        app::ReadIdServer readId(
            app::ReadIdSocketPath(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        QObject::connect(&readId, &app::ReadIdServer::readIdRequested, &Form1,
                         [&Form1] { Form1.btnReadDEVIDClick(nullptr); });
        readId.listen();  // a second instance leaves the command to the first
#ifndef _WIN32
        // F9 on Wayland, where no client may grab a key: the portal's global shortcut.
        std::unique_ptr<platform::HotKey> waylandF9;
        if (platform::DetectSession(qEnvironmentVariable("XDG_SESSION_TYPE").toStdString(),
                                    qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(),
                                    {}) == platform::SessionKind::Wayland) {
            waylandF9 = platform::portal::CreatePortalHotKey(
                [&Form1](const std::string& line) { Form1.Log(QString::fromStdString(line)); });
            QObject::connect(waylandF9.get(), &platform::HotKey::pressed, &Form1,
                             [&Form1](int, uint8_t vk) {
                                 if (vk == 0x78) Form1.btnReadDEVIDClick(nullptr);
                             });
            if (!waylandF9->registerKey(0xB123, 0x78))
                Form1.Log(QStringLiteral("Hot key register fail!"));
        }
#endif

        if (Form1.windowState() & Qt::WindowMinimized)
            Form1.showMinimized();
        else
            Form1.show();
        application.exec();
    } catch (const std::exception& e) {
        app::ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        app::ShowErrorBox(QString());
    }
    return 0;
}
