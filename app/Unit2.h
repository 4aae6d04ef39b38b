#pragma once
// The full-screen coordinate picker. Created hidden at start; it is shown only for picking.
#include <QWidget>

namespace padex::app {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};

}  // namespace padex::app
