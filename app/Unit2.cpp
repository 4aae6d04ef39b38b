#include "app/Unit2.h"
#include "ops/OperationList.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <stdexcept>
#include "app/AppText.h"
#include "app/Widgets.h"

#include "platform/Desktop.h"
#include "ui_Unit2.h"

namespace padex::app {

namespace {

// A screen's rectangle in physical pixels: Qt keeps its top-left and scales its size.
QRect NativeRect(const QScreen* s) {
    const QRect g = s->geometry();
    const qreal r = s->devicePixelRatio();
    return {g.topLeft(), QSize(int(std::lround(g.width() * r)), int(std::lround(g.height() * r)))};
}

// The screen a global position in Qt's coordinates lies on; Qt scaled it by that screen.
QScreen* ScreenOf(QPointF global, QScreen* fallback) {
    for (QScreen* s : QGuiApplication::screens()) {
        const QRectF g = s->geometry();
        if (global.x() >= g.left() && global.x() < g.left() + g.width() && global.y() >= g.top() &&
            global.y() < g.top() + g.height())
            return s;
    }
    return fallback;
}

// The veil of a picker without a picture.
const QColor kVeil(20, 60, 120, 48);

}  // namespace

DesktopShot ComposeDesktop(const QList<ScreenPicture>& screens) {
    QRect desktop;
    bool any = false;
    for (const ScreenPicture& s : screens) {
        desktop |= s.place;
        any |= !s.picture.isNull();
    }
    if (!any) return {desktop, QImage()};
    DesktopShot shot{desktop, QImage(desktop.size(), QImage::Format_RGB32)};
    shot.image.fill(Qt::black);
    QPainter p(&shot.image);
    for (const ScreenPicture& s : screens) {
        if (s.picture.isNull()) continue;
        QImage part = s.picture;
        part.setDevicePixelRatio(1);
        // Some systems hand the whole desktop to each screen's grab: keep the screen's own.
        p.drawImage(s.place.topLeft() - desktop.topLeft(), part,
                    QRect(QPoint(0, 0), s.place.size()));
    }
    return shot;
}

DesktopShot GrabDesktop() {
    QList<ScreenPicture> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens.append({NativeRect(s), s->grabWindow(0).toImage()});
    return ComposeDesktop(screens);
}

QString NoPictureText() {
    return QCoreApplication::translate("Unit2", "无法截取屏幕画面，不能保存该区域。");
}

PickerPlacement PlacementOn(const QString& platformName) {
    return platformName == QLatin1String("wayland") ? PickerPlacement::FullScreenOnPrimary
                                                    : PickerPlacement::OverDesktop;
}

QPoint PhysicalPoint(QPointF global, QPoint screenOrigin, qreal ratio) {
    const QPointF o(screenOrigin);
    const QPointF p = o + (global - o) * ratio;
    return {int(std::floor(p.x() + 1e-6)), int(std::floor(p.y() + 1e-6))};
}

QPoint ScreenLocalPoint(QPointF local, QPoint screenOrigin, qreal ratio) {
    return PhysicalPoint(QPointF(screenOrigin) + local, screenOrigin, ratio);
}

QPoint RefinedPoint(QPoint fromEvent, qreal ratio, std::optional<QPoint> pointer) {
    if (!pointer) return fromEvent;
    const QPoint d = *pointer - fromEvent;
    return std::abs(d.x()) < ratio && std::abs(d.y()) < ratio ? *pointer : fromEvent;
}

void TImage::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (paint) paint(p, e->rect());
}

TForm2::TForm2(QWidget* parent, PickerHooks hooks)
    : QDialog(parent), ui(std::make_unique<Ui::TForm2>()), hooks_(std::move(hooks)) {
    ui->setupUi(this);
    // Frameless and on top: no designer property holds window flags.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Image1 tracks the mouse (moves without a button update the coordinate text) and paints
    // every pixel it covers, as long as there is a shot to paint.
    ui->Image1->setAttribute(Qt::WA_OpaquePaintEvent);
    ui->Image1->paint = [this](QPainter& p, const QRect& dirty) { PaintOverlay(p, dirty); };
    ui->Image1->mouse = [this](QMouseEvent* e) { ImageMouse(e); };
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    shot_ = hooks_.grab ? hooks_.grab() : GrabDesktop();
    placement_ =
        PlacementOn(hooks_.platform.isEmpty() ? QGuiApplication::platformName() : hooks_.platform);
    if (!shot_.hasPicture()) {
        // No picture to show: the live desktop shows through the picker instead.
        setAttribute(Qt::WA_TranslucentBackground);
        ui->Image1->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    if (placement_ == PickerPlacement::FullScreenOnPrimary) {
        QScreen* primary = QGuiApplication::primaryScreen();
        setScreen(primary);
        // The size until the compositor answers; the place is the compositor's.
        setGeometry(primary->geometry());
        setWindowState(windowState() | Qt::WindowFullScreen);
        FollowScreen(primary);
    } else {
        // The window's Qt units follow the screen at the desktop's top-left.
        const QPoint origin = shot_.rect.topLeft();
        QScreen* screen = ScreenOf(QPointF(origin), QGuiApplication::primaryScreen());
        ratio_ = screen ? screen->devicePixelRatio() : 1;
        const QPoint screenOrigin = screen ? screen->geometry().topLeft() : QPoint();
        const QPointF topLeft = QPointF(screenOrigin) + QPointF(origin - screenOrigin) / ratio_;
        nativeTopLeft_ = origin;
        const QSize size(int(std::ceil(shot_.rect.width() / ratio_)),
                         int(std::ceil(shot_.rect.height() / ratio_)));
        setGeometry(QRect(topLeft.toPoint(), size));
        // The coordinate text: 100 pixels left of the primary screen's right edge and 100 above
        // its bottom edge.
        const QRect primary = NativeRect(QGuiApplication::primaryScreen());
        textAt_ = QPoint(primary.x() + primary.width() - 100, primary.y() + primary.height() - 100);
    }
    ui->Image1->setGeometry(rect());
}

void TForm2::FollowScreen(const QScreen* screen) {
    const QRect native = NativeRect(screen);
    const QPoint textAt(native.x() + native.width() - 100, native.y() + native.height() - 100);
    if (native.topLeft() == nativeTopLeft_ && screen->devicePixelRatio() == ratio_ &&
        textAt == textAt_)
        return;
    // The coordinate text stands at the bottom right of the screen the picker fills.
    nativeTopLeft_ = native.topLeft();
    ratio_ = screen->devicePixelRatio();
    textAt_ = textAt;
    ui->Image1->update();
}

void TForm2::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    ui->Image1->setGeometry(rect());  // full screen: the size the compositor gave
}

QPointF TForm2::ToLocal(QPoint physical) const {
    return QPointF(physical - nativeTopLeft_) / ratio_;
}

QRect TForm2::ToLocal(const QRect& physical) const {
    const QPointF a = ToLocal(physical.topLeft());
    const QPointF b = ToLocal(physical.bottomRight() + QPoint(1, 1));
    return QRectF(a, b).toAlignedRect();
}

QRect TForm2::TextRect() const {
    const QString widest = ops::PickerState::CoordinateText(QPoint(-99999, -99999));
    const QSize size = ui->Image1->fontMetrics().size(Qt::TextSingleLine, widest);
    return QRect(ToLocal(textAt_).toPoint(), size);
}

void TForm2::PaintOverlay(QPainter& p, const QRect& dirty) {
    if (shot_.hasPicture()) {
        p.drawImage(QRectF(ToLocal(shot_.rect.topLeft()), QSizeF(shot_.image.size()) / ratio_),
                    shot_.image);
    } else {
        // Faint, so the desktop under it stays readable; enough to tell the picker is up.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(dirty, kVeil);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (pointerSeen_) {
        // Opaque on white, as wide as the text: the blanks after it cover a longer one before.
        const QString text = ops::PickerState::CoordinateText(pointer_);
        const QRect at(TextRect().topLeft(), p.fontMetrics().size(Qt::TextSingleLine, text));
        if (at.intersects(dirty)) {
            p.fillRect(at, Qt::white);
            p.setPen(Qt::black);
            p.drawText(at, Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    if (const std::optional<QRect> band = state_.band()) {
        const QRectF outline(ToLocal(band->topLeft()), ToLocal(band->bottomRight()));
        p.setBrush(Qt::NoBrush);
        if (shot_.hasPicture()) {
            // Not-xor with red: visible on any picture, and only over it, never in the shot.
            p.setPen(QPen(Qt::red, 0, Qt::DashLine));
            p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
            p.drawRect(outline);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            // Over the live desktop there are no pixels to invert: red dashes on white.
            p.setPen(QPen(Qt::white, 0));
            p.drawRect(outline);
            p.setPen(QPen(Qt::red, 0, Qt::DashLine));
            p.drawRect(outline);
        }
    }
}

void TForm2::Refresh(const std::optional<QRect>& oldBand) {
    QRegion dirty(TextRect().adjusted(0, 0, 200, 0));  // the text may have grown
    auto outline = [&](const QRect& r) {
        const QRect l = ToLocal(r).adjusted(-2, -2, 2, 2);
        // The four edges only: the inside of a band does not change.
        dirty += QRect(l.left(), l.top(), l.width(), 5);
        dirty += QRect(l.left(), l.bottom() - 4, l.width(), 5);
        dirty += QRect(l.left(), l.top(), 5, l.height());
        dirty += QRect(l.right() - 4, l.top(), 5, l.height());
    };
    if (oldBand) outline(*oldBand);
    if (const auto band = state_.band()) outline(*band);
    ui->Image1->update(dirty);
}

QPoint TForm2::EventPoint(QMouseEvent* e) {
    if (placement_ == PickerPlacement::FullScreenOnPrimary) {
        // A Wayland window's global position is no place on the desktop; its own position
        // from the origin of the screen it fills is.
        if (const QWindow* w = windowHandle(); w && w->screen()) FollowScreen(w->screen());
        return ScreenLocalPoint(e->scenePosition(), nativeTopLeft_, ratio_);
    }
    // Qt scales a global position by the screen it lies on.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    screen = ScreenOf(e->globalPosition(), screen);
    QPoint at = e->globalPosition().toPoint();
    if (screen) {
        at = PhysicalPoint(e->globalPosition(), screen->geometry().topLeft(),
                           screen->devicePixelRatio());
        std::optional<QPoint> pointer;
        int x = 0, y = 0;
        if (hooks_.desktop && hooks_.desktop->cursorPos(x, y)) pointer = QPoint(x, y);
        at = RefinedPoint(at, screen->devicePixelRatio(), pointer);
    }
    return at;
}

void TForm2::ImageMouse(QMouseEvent* e) {
    const QPoint at = EventPoint(e);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            Image1MouseDown(e->button(), at);
            break;
        case QEvent::MouseMove:
            Image1MouseMove(at);
            break;
        case QEvent::MouseButtonRelease:
            Image1MouseUp(e->button(), at);
            break;
        default:
            break;
    }
}

void TForm2::Image1MouseMove(QPoint at) {
    const std::optional<QRect> before = state_.band();
    pointer_ = at;
    pointerSeen_ = true;
    state_.move(at);
    Refresh(before);
}

void TForm2::Image1MouseDown(Qt::MouseButton button, QPoint at) {
    if (button != Qt::LeftButton) return;
    const std::optional<QRect> before = state_.band();
    state_.press(at);
    Refresh(before);
}

void TForm2::Image1MouseUp(Qt::MouseButton button, QPoint at) {
    if (button != Qt::LeftButton) return;
    switch (state_.release(at)) {
        case ops::PickerState::Release::Pick:
            picked_ = ops::PickerState::PickText(at);
            accept();
            return;
        case ops::PickerState::Release::Ask:
            break;
        default:
            return;  // no question; a band drawn stays until the next press
    }
    const QString caption = QCoreApplication::translate("Unit2", "信息"),
                  question = QCoreApplication::translate("Unit2", "是否截图该区域？");
    bool yes = false;
    if (hooks_.ask) {
        yes = hooks_.ask(caption, question);
    } else {
        QMessageBox box(QMessageBox::Question, caption, question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::Yes);
        FitTitle(box);
        yes = box.exec() == QMessageBox::Yes;
    }
    if (yes) {
        try {
            Save(state_.region());
        } catch (const std::exception& e) {
            // The standard error box; the picker stays for another try or a pick.
            const QString text = QString::fromUtf8(e.what());
            if (hooks_.error) {
                hooks_.error(text);
            } else {
                QMessageBox box(QMessageBox::Critical, kAppTitle, text, QMessageBox::Ok, this);
                FitTitle(box);
                box.exec();
            }
            return;
        }
        accept();
        return;
    }
    const std::optional<QRect> before = state_.band();
    state_.declined(at);
    Refresh(before);
    reject();
}

void TForm2::Save(const QRect& region) {
    // Cut from the shot taken at set-up: neither band nor text is in it. The file is a
    // bitmap whatever its name says; callers look for this name. Without a shot there is
    // nothing to cut, and no file is written.
    if (!shot_.hasPicture()) throw std::runtime_error(NoPictureText().toStdString());
    const QImage part = shot_.image.copy(region.translated(-shot_.rect.topLeft()));
    ui->ImageShow->setPixmap(QPixmap::fromImage(part));
    const QString path =
        hooks_.capturePath.isEmpty() ? QStringLiteral("capimg.jpg") : hooks_.capturePath;
    // Encoded first, then written so that a failed save (a full disk) leaves an earlier file
    // whole, also in a folder where only the file itself may be written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(part))
        throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                     .arg(path, writer.errorString())
                                     .toStdString());
    QString why;
    if (!ops::ReplaceFileContent(path, std::string_view(bytes.constData(), size_t(bytes.size())),
                                 &why))
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, why).toStdString());
}

}  // namespace padex::app
