#pragma once
#include <QApplication>

namespace padex::app {

// The application object: an error that escapes an event handler is shown in the standard
// error box (caption: the application title) and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The standard error box.
void ShowErrorBox(const QString& text);

}  // namespace padex::app
