#pragma once
// The coordinate picker: a frozen shot of the whole desktop, shown frameless and on top over
// every screen. A left click picks its point for edtpara; a drag offers to save the region
// of the shot as "capimg.jpg". Everything is in physical desktop pixels, the ones the runner's
// clicks land on, whatever Qt's scale factor and on every screen. Where the system gives no
// picture of the screen (a native Wayland client), the picker is a faint veil the live desktop
// shows through: points are picked as ever, a region cannot be saved.
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "ops/CoordinatePicker.h"

class QScreen;

namespace Ui {
class TForm2;
}

namespace padex::platform {
class Desktop;
}

namespace padex::app {

// The whole desktop in physical pixels: rect is its place (the top-left the first screen's,
// left of and above all others), image every screen's picture at its place, rect's size. The
// image is null when no screen gave a picture: nothing of the desktop was captured.
struct DesktopShot {
    QRect rect;
    QImage image;
    bool hasPicture() const { return !image.isNull(); }
};
DesktopShot GrabDesktop();

// One screen's place in physical pixels and what its grab gave (null: nothing).
struct ScreenPicture {
    QRect place;
    QImage picture;
};
// The desktop from its screens' pictures; a screen without one is black, unless none has one.
DesktopShot ComposeDesktop(const QList<ScreenPicture>& screens);

// The text of the error box when a region is to be saved from a picker without a picture.
QString NoPictureText();

// How the picker covers the desktop. A Wayland compositor places windows itself and tells a
// window nothing of where it stands, so there the picker fills the primary screen, which puts
// it at that screen's origin; elsewhere it is placed over the whole desktop from its top-left.
enum class PickerPlacement { OverDesktop, FullScreenOnPrimary };
PickerPlacement PlacementOn(const QString& platformName);

// The physical pixel of a global position in Qt's coordinates on a screen whose top-left is at
// origin (Qt keeps a screen's top-left in physical pixels and scales from there) and whose
// pixels per Qt unit are ratio.
QPoint PhysicalPoint(QPointF global, QPoint screenOrigin, qreal ratio);

// The physical pixel of a position in a window that fills a screen whose top-left is at origin
// (physical) and whose pixels per Qt unit are ratio; local is in the window's own units.
QPoint ScreenLocalPoint(QPointF local, QPoint screenOrigin, qreal ratio);

// Qt gives whole units, each of which covers ratio x ratio pixels: the pointer as the desktop
// reports it tells which of them, as long as it is still in the unit of the event (it may have
// moved on since); otherwise the event's point stands.
QPoint RefinedPoint(QPoint fromEvent, qreal ratio, std::optional<QPoint> pointer);

// The picture control of the picker: it shows the shot and, over it, what the picker draws.
class TImage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void(QPainter&, const QRect& dirty)> paint;
    std::function<void(QMouseEvent*)> mouse;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override { mouse(e); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e); }
};

struct PickerHooks {
    // Yes or No to the question; empty: the message box.
    std::function<bool(const QString& caption, const QString& text)> ask;
    // The standard error box; empty: the message box over the picker.
    std::function<void(const QString& text)> error;
    // The shot; empty: GrabDesktop.
    std::function<DesktopShot()> grab;
    // Where the pointer stands in physical pixels; null: from the events alone.
    platform::Desktop* desktop = nullptr;
    // Where a Yes saves; empty: "capimg.jpg" in the current directory.
    QString capturePath;
    // The Qt platform the picker places itself for; empty: the running one.
    QString platform;
};

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // The controls are laid out in Unit2.ui: Image1 (a TImage) and the hidden ImageShow.
    explicit TForm2(QWidget* parent = nullptr, PickerHooks hooks = {});
    ~TForm2() override;

    // Takes the shot and places the picker over the whole desktop (full screen on the primary
    // screen on Wayland); run before showing it.
    void FormCreate();

    // Mouse handlers; points are physical desktop pixels. A left release is the click (which
    // picks when the pointer has not moved) followed by the end of a drag.
    void Image1MouseMove(QPoint at);
    void Image1MouseDown(Qt::MouseButton button, QPoint at);
    void Image1MouseUp(Qt::MouseButton button, QPoint at);

    // "%d,%d" after a pick, the text for edtpara; empty when the picker closed without one.
    QString pickedText() const { return picked_; }
    const DesktopShot& shot() const { return shot_; }
    const ops::PickerState& state() const { return state_; }
    PickerPlacement placement() const { return placement_; }
    QPoint coordinates() const { return pointer_; }  // last shown in the coordinate text

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ImageMouse(QMouseEvent* e);
    QPoint EventPoint(QMouseEvent* e);
    void FollowScreen(const QScreen* screen);  // full screen: the screen it is on
    void PaintOverlay(QPainter& p, const QRect& dirty);
    void Save(const QRect& region);
    // Physical desktop pixels <-> Image1's own coordinates.
    QPointF ToLocal(QPoint physical) const;
    QRect ToLocal(const QRect& physical) const;
    QRect TextRect() const;  // where the coordinate text stands, in Image1 coordinates
    void Refresh(const std::optional<QRect>& oldBand);

    std::unique_ptr<Ui::TForm2> ui;  // Image1; ImageShow, hidden, holds the region being saved
    PickerHooks hooks_;
    DesktopShot shot_;
    PickerPlacement placement_ = PickerPlacement::OverDesktop;
    qreal ratio_ = 1;       // physical pixels per unit of this window
    QPoint nativeTopLeft_;  // this window's top-left, physical
    QPoint textAt_;         // the coordinate text's top-left, physical
    QPoint pointer_;
    bool pointerSeen_ = false;
    QString picked_;
    ops::PickerState state_;
};

}  // namespace padex::app
