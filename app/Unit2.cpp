#include "app/Unit2.h"

namespace padex::app {

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowFlag(Qt::FramelessWindowHint);
}

}  // namespace padex::app
