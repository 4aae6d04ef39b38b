// The two helpers of edtpara: the coordinate picker behind a click into it while a click
// operation is chosen, and the key echo of what is typed into it.
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTimer>

#include "app/AppText.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "ops/KeyEcho.h"
#include "platform/NativeKeys.h"
#include "ui_Unit1.h"

namespace padex::app {

namespace {

// Long enough for the hidden window to be gone from the screen before the shot.
constexpr int kPickerDelayMs = 500;

platform::NativeKeys NativeKeysOfPlatform() {
    return platform::NativeKeysOf(QGuiApplication::platformName().toStdString());
}

}  // namespace

void TForm1::edtparaEvent(QEvent* event) {
    try {
        if (event->type() == QEvent::KeyPress) {
            edtparaKeyPress(static_cast<const QKeyEvent&>(*event));
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                   ui->edtpara->rect().contains(
                       static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // A click: once the edit has placed its caret, outside this event's delivery.
            QTimer::singleShot(0, this, [this] {
                try {
                    edtparaClick();
                } catch (const std::exception& e) {
                    show();
                    ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
                }
            });
        }
    } catch (const std::exception& e) {
        ShowMessageBox(kAppTitle, QString::fromUtf8(e.what()));
    }
}

void TForm1::edtparaClick() {
    if (!ui->cbbOp->currentText().contains(QStringLiteral("坐标"))) return;
    // The second click of a double-click comes while the first one's message is up.
    if (picking_) return;
    picking_ = true;
    const auto done = qScopeGuard([this] { picking_ = false; });
    ShowMessageBox(kAppTitle, QStringLiteral("请点击屏幕选择坐标"));
    hide();
    {
        // The loop runs meanwhile, so the window system really takes the window away.
        QEventLoop wait;
        QTimer::singleShot(kPickerDelayMs, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    PickerHooks hooks;
    hooks.ask = services_.question;
    hooks.desktop = services_.desktop;
    if (services_.messageBox)
        hooks.error = [this](const QString& text) { services_.messageBox(kAppTitle, text); };
    TForm2 picker(nullptr, std::move(hooks));
    picker.FormCreate();
    picker.exec();
    if (!picker.pickedText().isEmpty()) ui->edtpara->setText(picker.pickedText());
    // However the picker closed, the window comes back.
    show();
    repaint();
}

void TForm1::edtparaKeyPress(const QKeyEvent& key) {
    // Only what reaches this box counts: keys typed into other windows are none of its
    // business (they may be a password).
    if (!keyEcho_) keyEcho_ = std::make_unique<ops::KeyEcho>();
    const platform::NativeKeys native = NativeKeysOfPlatform();
    keyEcho_->press(ops::VirtualKeysOf({key.key(), bool(key.modifiers() & Qt::KeypadModifier),
                                        native, key.nativeVirtualKey(), key.nativeScanCode()}));
    // Keys without a character (arrows, Shift, function keys) wait for the next one.
    const QString text = key.text();
    if (text.isEmpty() || text == QStringLiteral("\x7f")) return;
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    for (const QString& name :
         keyEcho_->take(shift, platform::CapsLockOn(key.nativeModifiers(), native)))
        Log(name);
}

}  // namespace padex::app
