// Screen helpers for the end-to-end tests, independent of the program under test:
//   screen_tool pattern X Y W H    a frameless window at that place showing a known pattern
//   screen_tool grab FILE          the root window's pixels as the X server holds them (.ppm, .png)
//   screen_tool compare A B X Y    exit 0 when picture A equals the region of B at X,Y
//   screen_tool size FILE          "<width>x<height> <format>" of a picture file
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstring>

// After Qt: Xlib defines Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Every pixel tells where it is; no two pixels of a 1024 x 1024 area are alike.
QImage Pattern(QSize size, QPoint at) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int gx = x + at.x(), gy = y + at.y();
            image.setPixel(x, y, qRgb(gx & 255, gy & 255, ((gx >> 8) << 4) | ((gy >> 8) << 6)));
        }
    return image;
}

class PatternWindow : public QWidget {
public:
    explicit PatternWindow(QRect place) : image_(Pattern(place.size(), place.topLeft())) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setWindowTitle(QStringLiteral("pattern"));
        setGeometry(place);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
    QImage image_;
};

int Grab(const char* file) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 2;
    XWindowAttributes a;
    const Window root = DefaultRootWindow(d);
    XGetWindowAttributes(d, root, &a);
    XImage* x = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x) return 2;
    QImage image(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            image.setPixel(xx, y, qRgb(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)));
        }
    XDestroyImage(x);
    XCloseDisplay(d);
    return image.save(QString::fromLocal8Bit(file)) ? 0 : 2;  // format by the suffix
}

int Compare(const char* a, const char* b, int x, int y) {
    const QImage part = QImage(QString::fromLocal8Bit(a)).convertToFormat(QImage::Format_RGB32);
    const QImage whole = QImage(QString::fromLocal8Bit(b)).convertToFormat(QImage::Format_RGB32);
    if (part.isNull() || whole.isNull()) return 2;
    const QImage region = whole.copy(x, y, part.width(), part.height());
    int differ = 0;
    for (int yy = 0; yy < part.height(); ++yy)
        for (int xx = 0; xx < part.width(); ++xx)
            differ += (part.pixel(xx, yy) & 0xffffff) != (region.pixel(xx, yy) & 0xffffff);
    std::printf("%d of %d pixels differ\n", differ, part.width() * part.height());
    return differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 6 && !std::strcmp(argv[1], "pattern")) {
        PatternWindow w(QRect(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])));
        w.show();
        return app.exec();
    }
    if (argc == 3 && !std::strcmp(argv[1], "grab")) return Grab(argv[2]);
    if (argc == 6 && !std::strcmp(argv[1], "compare"))
        return Compare(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]));
    if (argc == 3 && !std::strcmp(argv[1], "size")) {
        QImageReader r(QString::fromLocal8Bit(argv[2]));
        const QSize s = r.size();
        std::printf("%dx%d %s\n", s.width(), s.height(), r.format().constData());
        return s.isValid() ? 0 : 2;
    }
    std::fprintf(stderr, "usage: screen_tool pattern|grab|compare|size ...\n");
    return 2;
}
