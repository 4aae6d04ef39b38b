// The tray icon, run-script mode's access lock and the F9 hot key.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "app/AccessCode.h"
#include "app/AppIcon.h"
#include "app/AppText.h"
#include "app/PasswordDlg.h"
#include "app/Unit1.h"
#include "platform/Autostart.h"
#include "platform/HotKey.h"
#include "ui_LuaPage.h"
#include "ui_Unit1.h"

namespace padex::app {

namespace {
constexpr int kKeepHiddenMs = 50;
}  // namespace

bool TForm1::TrayAvailable() const {
    if (services_.trayAvailable) return *services_.trayAvailable;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::StartTray() {
    if (!TrayAvailable()) {
        // Hiding the taskbar entry here would leave the window unreachable.
        Log(QCoreApplication::translate("Unit1Tray",
                                        "未找到系统托盘（通知区域）：窗口保留任务栏按钮"));
        return;
    }
    TrayIcon1 = new QSystemTrayIcon(AppIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(windowTitle());
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) RestoreFromTray();
            });
    // The menu every tray program has: show goes through the access lock as a double-click
    // does; quit closes the window, which ends every run and script.
    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    QAction* show = TrayMenu->addAction(QCoreApplication::translate("Unit1Tray", "显示窗口"));
    show->setObjectName(QStringLiteral("actShow"));
    connect(show, &QAction::triggered, this, [this] { BringToFront(); });
    QAction* quit = TrayMenu->addAction(QCoreApplication::translate("Unit1Tray", "退出"));
    quit->setObjectName(QStringLiteral("actQuit"));
    connect(quit, &QAction::triggered, this, [this] {
        if (restoring_ && PasswordDlg) PasswordDlg->reject();  // its own loop ends first
        close();
    });
    TrayIcon1->setContextMenu(TrayMenu);
    TrayIcon1->show();
}

void TForm1::ShowAtStart() {
    if (!(windowState() & Qt::WindowMinimized))
        show();
    else if (!TrayAvailable())
        showMinimized();  // on the taskbar, the only way back without a tray
    // else: never shown; the tray icon is the way in.
}

void TForm1::HideMainWindow() {
    if (TrayAvailable())
        hide();
    else
        showMinimized();
}

void TForm1::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    const bool was = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
    if (!was && isMinimized() && TrayAvailable()) {
        // A minimise command: only the tray icon is left. Hidden once the window system has
        // finished minimising.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
    } else if (was && !isMinimized() && isVisible() && !selfRestore_) {
        // A restore from the taskbar: the same as a double-click on the icon.
        QTimer::singleShot(0, this, [this] { RestoreFromTray(); });
    }
}

void TForm1::RestoreFromTray() {
    if (restoring_) {  // the dialog of an earlier restore is still open
        if (PasswordDlg) {
            PasswordDlg->raise();
            PasswordDlg->activateWindow();
        }
        return;
    }
    // A locked window is not shown before its code is right: it stays out of sight.
    if (!QFile::exists(exeDir_ + QStringLiteral("RUNSC"))) ShowRestored();
    TrayIcon1Restore();
}

void TForm1::BringToFront() {
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
        return;
    }
    RestoreFromTray();  // hidden or minimised: as a double-click on the icon, lock included
}

void TForm1::ShowRestored() {
    selfRestore_ = true;
    showNormal();
    selfRestore_ = false;
    raise();
    activateWindow();
}

void TForm1::TrayIcon1Restore() {
    Log(QStringLiteral("TrayIcon1Restore"));
    if (!QFile::exists(exeDir_ + QStringLiteral("RUNSC"))) return;
    if (restoring_) return;
    HideMainWindow();
    if (!PasswordDlg) return;  // nothing can unlock the window: it stays locked
    restoring_ = true;
    // Emptied at every showing: the code typed last time must not unlock the window again.
    PasswordDlg->ClearCode();
    // The window manager may finish a restore from the taskbar after the window was sent
    // back: while the dialog is up, the window is kept out of sight.
    QTimer keepHidden;
    keepHidden.setInterval(kKeepHiddenMs);
    connect(&keepHidden, &QTimer::timeout, this, [this] {
        if (isVisible() && (TrayAvailable() || !isMinimized())) HideMainWindow();
    });
    keepHidden.start();
    const bool ok = PasswordDlg->exec() == QDialog::Accepted;
    keepHidden.stop();
    const QString typed = TrimBlanks(PasswordDlg->Code());
    PasswordDlg->ClearCode();
    bool unlocked = false;
    if (ok) {
        const std::unique_ptr<QSettings> settings = OpenUserSettings(services_.settingsFile);
        unlocked = AccessCodeSetting(*settings).matches(typed);
        if (!unlocked) ShowMessageBox(kAppTitle, QStringLiteral("密码不正确"));
    }
    restoring_ = false;
    if (unlocked) {
        PasswordDlg->hide();
        ui->PageControl1->setCurrentWidget(ui->tspc);
        ShowRestored();
    } else {
        HideMainWindow();
    }
}

void TForm1::chkAutostartClick() {
    const bool on = LuaControls().chkAutostart->isChecked();
    QString where, problem;
    if (platform::SetAutostart(on, ProgramName(), QCoreApplication::applicationFilePath(), &where,
                               &problem)) {
        Log((on ? QCoreApplication::translate("Unit1Tray", "已设为随桌面启动：")
                : QCoreApplication::translate("Unit1Tray", "已取消随桌面启动：")) +
            where);
        return;
    }
    LuaControls().chkAutostart->setChecked(!on);  // the box shows what is so
    Log(QCoreApplication::translate("Unit1Tray", "无法更改自动启动项：") + where +
        QStringLiteral(": ") + problem);
}

void TForm1::WMHotKey(int, uint8_t virtualKey) {
    // The identifier is not examined: F9 is the only key this window registers.
    if (virtualKey == kHotKeyVirtualKey) btnReadDEVIDClick(nullptr);
}

void TForm1::GrabHotKey() {
    if (!services_.hotKey) return;
#ifdef _WIN32
    // Registered for this window: WM_HOTKEY then reaches it also while a dialog's modal loop
    // runs, which drops messages to no window.
    services_.hotKey->setWindow(quintptr(winId()));
#endif
    // The line names what the system said, so the owner knows whom to ask.
    if (!services_.hotKey->registerKey(kHotKeyId, kHotKeyVirtualKey)) {
        const std::string why = services_.hotKey->problem();
        Log(QStringLiteral("Hot key register fail!") +
            (why.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(why))));
    }
}

void TForm1::FormDestroy() {
    if (services_.hotKey) services_.hotKey->unregisterKey(kHotKeyId);
}

}  // namespace padex::app
