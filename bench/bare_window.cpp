// The yardstick for start-up time: a bare Qt window holding as many widgets as the main
// window (the count is the first argument), shown the same way. With --sized as the second
// argument its labels are sized to their text before the window shows, as the main window's
// are; without, no text is measured before the window is mapped.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const bool sized = argc > 2 && std::strcmp(argv[2], "--sized") == 0;
    QWidget window;
    window.setFixedSize(533, 560);
    for (int i = 0; i < count; ++i) {
        QWidget* w;
        switch (i % 3) {
            case 0:
                w = new QLabel(QStringLiteral("标签%1").arg(i), &window);
                break;
            case 1:
                w = new QPushButton(QStringLiteral("按钮%1").arg(i), &window);
                break;
            default:
                w = new QLineEdit(QStringLiteral("%1").arg(i), &window);
                break;
        }
        w->setGeometry((i % 10) * 52, (i / 10) * 22 % 540, 50, 20);
        if (sized && i % 3 == 0) w->adjustSize();
    }
    window.show();
    return app.exec();
}
