// Native Wayland windows for the end-to-end test of the portal backend: they fill the screens
// and print every key and left click they receive, one line each, as they arrive.
//   key <name> <text>   a key press (text is the character typed, "-" for none)
//   key unknown <code>  a key without a symbol
//   modifier <name>     a press of Shift, Ctrl or Alt alone
//   click <x> <y>       a left button press at that screen position
//   ready               the window has the keyboard
//   screen <name> <x> <y> <width> <height>   a screen a window fills, at the start
// With PROBE_TIMES set, each line ends with the wall-clock time of its arrival in
// microseconds, for the latency measurement of bench/.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class Probe : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key();
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
            key == Qt::Key_Meta) {
            say("modifier " + QKeySequence(key).toString());
            return;
        }
        // A key without a symbol (the portal session's wake-up key) names nothing.
        if (key == 0 || key == Qt::Key_unknown) {
            say("key unknown " + QString::number(e->nativeScanCode()));
            return;
        }
        const QString text = e->text().isEmpty() || e->text().at(0) < QLatin1Char(' ')
                                 ? QStringLiteral("-")
                                 : e->text();
        say("key " + QKeySequence(key).toString() + " " + text);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPoint p = e->globalPosition().toPoint();
        say(QStringLiteral("click %1 %2").arg(p.x()).arg(p.y()));
    }
    void focusInEvent(QFocusEvent*) override { say(QStringLiteral("ready")); }

private:
    static void say(const QString& line) {
        static const bool times = std::getenv("PROBE_TIMES") != nullptr;
        if (times) {
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::printf("%s @%lld\n", line.toUtf8().constData(),
                        static_cast<long long>(now.count()));
        } else {
            std::printf("%s\n", line.toUtf8().constData());
        }
        std::fflush(stdout);
    }
};

}  // namespace

// One window fills each screen, so a click on any of them is seen; the last one shown has the
// keyboard.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<Probe>> probes;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto probe = std::make_unique<Probe>();
        probe->setFocusPolicy(Qt::StrongFocus);
        probe->setWindowTitle(QStringLiteral("probe"));
        probe->setScreen(screen);
        probe->setGeometry(screen->geometry());
        probe->showFullScreen();
        const QRect g = screen->geometry();
        std::printf("screen %s %d %d %d %d\n", screen->name().toUtf8().constData(), g.x(), g.y(),
                    g.width(), g.height());
        std::fflush(stdout);
        probes.push_back(std::move(probe));
    }
    return app.exec();
}
