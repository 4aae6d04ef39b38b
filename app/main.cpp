// Process entry: the application object, then Form1, Form2 and PasswordDlg in that order,
// then the message loop until the main window closes.
#include <QMessageBox>
#include <memory>

#include "app/AppText.h"
#include "app/Application.h"
#include "app/PasswordDlg.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/Desktop.h"

#ifdef PADEX_DEMO
#include "app/DemoHooks.h"
#include "device/SimulatedController.h"
#elif defined(_WIN32)
#include "device/win32/Win32HidController.h"
#else
#include "device/HidapiController.h"
#endif

int main(int argc, char** argv) {
    using namespace padex;
    app::TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padex-config"));
    try {
#ifdef PADEX_DEMO
        device::SimulatedController hidCtl;
        app::DemoHooks demo(hidCtl);
#elif defined(_WIN32)
        device::Win32HidController hidCtl;
#else
        device::HidapiController hidCtl;
#endif
        platform::SystemDesktop desktop = platform::CreateSystemDesktop();

        app::Form1Services services;
        services.hid = &hidCtl;
        services.desktop = desktop.desktop.get();
#ifdef PADEX_DEMO
        services.logMirror = demo.logMirror();
#endif
        app::TForm1 Form1(services);
        app::TForm2 Form2;
        app::TPasswordDlg PasswordDlg;
        if (!desktop.problem.empty()) Form1.Log(QString::fromStdString(desktop.problem));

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
