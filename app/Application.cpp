/*
 * Turns exceptions thrown during event delivery into a modal error box; notify wraps Qt's own
 * dispatch, because exceptions must not travel through its event loop.
 */
#include "app/Application.h"

#include <QMessageBox>

#include "app/AppText.h"
#include "app/Widgets.h"

namespace padex::app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        // Whatever is not a std::exception carries no text to show.
        ShowErrorBox(QString());
    }
    return false;
}

void ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, kAppTitle, text, QMessageBox::Ok);
    FitTitle(box);
    box.exec();
}

}  // namespace padex::app
