// The coordinate picker on the offscreen platform with a known shot, and the two helpers of
// edtpara in the main window: the picker behind a click and the key echo.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/ActivityLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/fake/FakeDesktop.h"
#include "tests/app/FindControl.h"
#include "tests/support/Files.h"
#include "tests/support/Language.h"

// Checks the coordinate picker against a known 800 x 800 picture, and then the main window's
// edtpara box, which opens the picker on a click and logs the keys typed into it. Two fixtures
// build the forms with hooks that record questions, errors and boxes in lists; a test acts on the
// form and then reads those lists, the picked text or the saved file. Mouse input goes in by
// direct calls of the Image1 handlers, or as real events where the position an event carries
// matters. Table tests between the two parts cover the free functions that join screen pictures
// and convert positions.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace padex;
using namespace padex::app;

namespace {

// Every pixel tells where it was.
QImage Pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // Red and green hold the low 8 bits of x and y, blue the bits above them, so no two pixels are
    // alike while both sides stay within 1024. Pixel (650, 300) gets red 138, green 44 and blue (2
    // << 4) | (1 << 6) = 96. A region cut one pixel off therefore fails a comparison.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) << 4) | ((y >> 8) << 6)));
    return image;
}

// The hooks capture this, so a Picker must stay where it was built. The form is declared last and
// so destroyed first, while the lists, the picture and the folder its hooks refer to still exist.
struct Picker {
    QTemporaryDir dir;
    QImage shot = Pattern({800, 800});  // the offscreen screen's size
    // Read when the question is asked, so a test may change it after construction.
    bool answer = true;
    QStringList questions, errors;
    // Built from dir, which therefore has to be declared above it.
    QString file = dir.filePath("capimg.jpg");
    std::unique_ptr<TForm2> form;

    // picture false: no screen gave one. platform: the one the picker places itself for.
    explicit Picker(bool picture = true, const QString& platform = {}) {
        PickerHooks hooks;
        // Caption and text are joined with a bar so that one string comparison with kQuestion
        // covers both.
        hooks.ask = [this](const QString& caption, const QString& text) {
            questions << caption + "|" + text;
            return answer;
        };
        hooks.error = [this](const QString& text) { errors << text; };
        // Copies shot when called, not when the hook is made: a test can repaint shot and call
        // FormCreate again to make the form take the new picture. A null image stands for a
        // desktop that could not be grabbed.
        hooks.grab = [this, picture] {
            return DesktopShot{QRect(0, 0, 800, 800), picture ? shot : QImage()};
        };
        hooks.capturePath = file;
        hooks.platform = platform;
        form = std::make_unique<TForm2>(nullptr, hooks);
        // FormCreate takes the shot and places the form, so it comes before show here and in the
        // test that builds its own form.
        form->FormCreate();
        form->show();
    }
    // Plays a whole gesture through the handlers: hover at the start, press, a move to the
    // midpoint, a move to the end, release. With from equal to to the pointer never leaves the
    // spot, and the gesture counts as a pick.
    void drag(QPoint from, QPoint to) {
        form->Image1MouseMove(from);
        form->Image1MouseDown(Qt::LeftButton, from);
        form->Image1MouseMove((from + to) / 2);
        form->Image1MouseMove(to);
        form->Image1MouseUp(Qt::LeftButton, to);
    }
    // Means something only because the constructor has shown the form; a form never shown would
    // count as closed too.
    bool closed() const { return !form->isVisible(); }
};

// Has the caption|text form in which the fixture's ask hook records a question.
const QString kQuestion =
    test::Shown("信息|是否截图该区域？", "Information|Save a picture of this region?");

TEST(Picker, CoversTheDesktopFramelessOnTopWithTheCrossCursor) {
    Picker p;
    EXPECT_EQ(p.form->geometry(), QRect(0, 0, 800, 800));
    EXPECT_EQ(Find<TImage>(*p.form, "Image1")->geometry(), QRect(0, 0, 800, 800));
    EXPECT_TRUE(p.form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p.form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(p.form->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(Find<QLabel>(*p.form, "ImageShow")->isVisible());
}

// A press and release on one spot is a pick: the dialog ends as Accepted, leaves "x,y" in
// pickedText and does not ask about saving.
TEST(Picker, ClickWithoutMovingPicksThePoint) {
    Picker p;
    // Through real mouse events: the position read is the global one.
    QTest::mouseClick(Find<TImage>(*p.form, "Image1"), Qt::LeftButton, {}, QPoint(640, 360));
    EXPECT_EQ(p.form->pickedText(), "640,360");
    EXPECT_EQ(p.form->result(), QDialog::Accepted);
    EXPECT_TRUE(p.closed());
    EXPECT_TRUE(p.questions.isEmpty());
}

TEST(Picker, RightButtonDoesNothing) {
    Picker p;
    QTest::mouseClick(Find<TImage>(*p.form, "Image1"), Qt::RightButton, {}, QPoint(640, 360));
    // The same button again through the handlers, now with a move between press and release, which
    // must not start a band either.
    p.form->Image1MouseDown(Qt::RightButton, {10, 10});
    p.form->Image1MouseMove({200, 200});
    p.form->Image1MouseUp(Qt::RightButton, {200, 200});
    EXPECT_FALSE(p.closed());
    EXPECT_TRUE(p.form->pickedText().isEmpty());
    EXPECT_TRUE(p.questions.isEmpty());
    EXPECT_FALSE(p.form->state().band());
}

TEST(Picker, YesSavesTheRegionOfTheShotAsBitmap) {
    // The same rectangle dragged from either corner: both must give the region at 100,100 that is
    // 300 - 100 = 200 wide and 250 - 100 = 150 high, so the column and row of the far corner are
    // not part of it.
    for (const auto& [from, to] : {std::pair{QPoint(100, 100), QPoint(300, 250)},
                                   std::pair{QPoint(300, 250), QPoint(100, 100)}}) {
        Picker p;
        // With a file already in place, the save has to replace it; leftover bytes would fail the
        // "BM" check.
        test::WriteAll(p.file, "an earlier file");
        p.drag(from, to);
        EXPECT_EQ(p.questions, QStringList{kQuestion});
        EXPECT_TRUE(p.closed());
        EXPECT_TRUE(p.form->pickedText().isEmpty());
        const std::string bytes = test::ReadAll(p.file);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");  // a bitmap, whatever the name says
        // The format is named because the extension suggests another one.
        QImage saved(p.file, "BMP");
        ASSERT_EQ(saved.size(), QSize(200, 150));
        // Image comparison also looks at the pixel format, hence the conversion to the format of
        // shot. Bitmaps lose nothing, so the pixels must match exactly.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), p.shot.copy(100, 100, 200, 150));
    }
}

TEST(Picker, SavedRegionHoldsNeitherBandNorText) {
    Picker p;
    // The text stands at 700,700 on this 800 x 800 screen; drag over it.
    p.drag({650, 650}, {790, 790});
    QImage saved(p.file, "BMP");
    // The region spans 650 to 789 both ways and so contains the start of the text at 700,700. It
    // equals the plain shot only if the save cuts from the shot and not from what is painted on
    // screen.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), p.shot.copy(650, 650, 140, 140));
}

TEST(Picker, NoErasesTheBandAndCloses) {
    Picker p;
    p.answer = false;
    p.drag({100, 100}, {300, 250});
    EXPECT_EQ(p.questions, QStringList{kQuestion});
    EXPECT_FALSE(QFile::exists(p.file));
    EXPECT_TRUE(p.closed());
    // The same gesture answered with no ends as Rejected, which a caller can tell from the
    // Accepted of a pick.
    EXPECT_EQ(p.form->result(), QDialog::Rejected);
    EXPECT_FALSE(p.form->state().band());
}

TEST(Picker, LineDragAsksNothingAndStays) {
    Picker p;
    // The two drags span 0 x 150 and 200 x 0. A region without area is not worth a question, and
    // as the pointer moved it is no pick either, so the picker waits for another gesture.
    p.drag({100, 100}, {100, 250});
    p.drag({100, 100}, {300, 100});
    EXPECT_TRUE(p.questions.isEmpty());
    EXPECT_FALSE(p.closed());
    EXPECT_FALSE(QFile::exists(p.file));
    // The picker still picks afterwards.
    p.drag({5, 6}, {5, 6});
    EXPECT_EQ(p.form->pickedText(), "5,6");
}

TEST(Picker, FailedSaveShowsTheErrorAndStays) {
    Picker p;
    // The fixture's own form goes away; only its picture, folder and error list serve the form
    // built below.
    p.form = nullptr;
    PickerHooks hooks;
    hooks.ask = [](const QString&, const QString&) { return true; };
    hooks.error = [&](const QString& text) { p.errors << text; };
    hooks.grab = [&] { return DesktopShot{p.shot.rect(), p.shot}; };
    // The folder "missing" is never created, so the file cannot be opened for writing.
    hooks.capturePath = p.dir.filePath("missing/capimg.jpg");
    TForm2 form(nullptr, hooks);
    form.FormCreate();
    form.show();
    form.Image1MouseDown(Qt::LeftButton, {100, 100});
    // No move comes between press and release: the release position alone must be enough to make
    // the region.
    form.Image1MouseUp(Qt::LeftButton, {300, 250});
    ASSERT_EQ(p.errors.size(), 1);
    EXPECT_TRUE(p.errors[0].contains("missing/capimg.jpg")) << p.errors[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.pickedText().isEmpty());
    // After the failed save the form must accept a new gesture from the start, with nothing left
    // of the old band.
    form.Image1MouseDown(Qt::LeftButton, {7, 8});
    form.Image1MouseUp(Qt::LeftButton, {7, 8});
    EXPECT_EQ(form.pickedText(), "7,8");
}

TEST(Picker, DrawsCoordinatesAndBandOverTheShotOnly) {
    Picker p;
    p.shot.fill(Qt::black);
    // The constructor has already taken the patterned picture; this second call fetches the black
    // one.
    p.form->FormCreate();
    p.form->Image1MouseDown(Qt::LeftButton, {100, 100});
    p.form->Image1MouseMove({300, 250});
    QApplication::processEvents();
    const QImage shown =
        Find<TImage>(*p.form, "Image1")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Not-xor of red over black: the dashes show cyan, the inside stays black.
    int dashes = 0;
    // Row 100 is the upper edge of the band, 201 pixels from x = 100 to 300. Over black the
    // expected colour is the inverse of red: not (255,0,0) = (0,255,255).
    for (int x = 100; x <= 300; ++x) dashes += shown.pixel(x, 100) == qRgb(0, 255, 255);
    EXPECT_GT(dashes, 50);
    EXPECT_LT(dashes, 200);  // dashed, not solid
    EXPECT_EQ(shown.pixel(200, 175), qRgb(0, 0, 0));
    // The coordinates on white, top-left 100 left of the right edge and 100 above the bottom.
    EXPECT_EQ(shown.pixel(700, 700), qRgb(255, 255, 255));
    // The text field starts at 800 - 100 = 700 both ways, so this pixel lies just outside it.
    EXPECT_EQ(shown.pixel(699, 699), qRgb(0, 0, 0));
    EXPECT_EQ(p.form->coordinates(), QPoint(300, 250));
    bool ink = false;
    // Looks for one dark pixel near the start of the text instead of comparing glyphs, which would
    // depend on the font.
    for (int x = 700; x < 760; ++x)
        for (int y = 700; y < 710; ++y) ink |= qGray(shown.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
    EXPECT_EQ(p.form->shot().image.pixel(100, 100), qRgb(0, 0, 0));  // the shot is untouched
}

TEST(Picker, WithoutPictureShowsTheDesktopThroughAFaintVeil) {
    Picker p(false);
    EXPECT_FALSE(p.form->shot().hasPicture());
    EXPECT_TRUE(p.form->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(p.form->geometry(), QRect(0, 0, 800, 800));
    p.form->Image1MouseDown(Qt::LeftButton, {100, 100});
    p.form->Image1MouseMove({300, 250});
    QApplication::processEvents();
    // ARGB32 keeps the alpha values that the checks below read; RGB32 would drop them.
    const QImage shown =
        Find<TImage>(*p.form, "Image1")->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Over everything, inside the band too: seen through, yet there.
    for (const QPoint at : {QPoint(5, 5), QPoint(200, 175), QPoint(790, 790)}) {
        EXPECT_GT(qAlpha(shown.pixel(at)), 0) << at.x();
        EXPECT_LT(qAlpha(shown.pixel(at)), 100) << at.x();
    }
    // The band is opaque red dashes on white; the coordinates opaque on white as ever.
    int red = 0, white = 0;
    for (int x = 100; x <= 300; ++x) {
        // qRgb gives alpha 255, so a match proves the pixel opaque as well as of the right colour.
        // Both dashes and gaps have to show up among the 201 pixels.
        red += shown.pixel(x, 100) == qRgb(255, 0, 0);
        white += shown.pixel(x, 100) == qRgb(255, 255, 255);
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(white, 50);
    EXPECT_EQ(shown.pixel(700, 700), qRgb(255, 255, 255));
    EXPECT_LT(qAlpha(shown.pixel(699, 699)), 100);
}

TEST(Picker, WithoutPictureAPickWorksAndNoRegionIsSaved) {
    Picker p(false);
    p.drag({100, 100}, {300, 250});
    // The question still comes first; the lack of a picture is reported only after the yes, and
    // the form stays open for the pick below.
    EXPECT_EQ(p.questions, QStringList{kQuestion});
    EXPECT_EQ(p.errors, QStringList{NoPictureText()});
    EXPECT_FALSE(QFile::exists(p.file));
    EXPECT_FALSE(p.closed());
    QTest::mouseClick(Find<TImage>(*p.form, "Image1"), Qt::LeftButton, {}, QPoint(640, 360));
    EXPECT_EQ(p.form->pickedText(), "640,360");
    EXPECT_TRUE(p.closed());
}

TEST(ComposeDesktop, PlacesEachScreensPictureAndHasNoneWhenNoScreenGaveOne) {
    const QRect left(0, 0, 100, 80), right(100, 0, 50, 40);
    const DesktopShot blind = ComposeDesktop({{left, QImage()}, {right, QImage()}});
    EXPECT_FALSE(blind.hasPicture());
    // The rectangle comes from the screens alone and is known even without a picture: 100 + 50
    // wide, and as high as the taller screen.
    EXPECT_EQ(blind.rect, QRect(0, 0, 150, 80));

    // One screen without a picture is black; a grab of the whole desktop is cut to its screen.
    const QImage whole = Pattern({150, 80});
    const DesktopShot half = ComposeDesktop({{left, whole}, {right, QImage()}});
    ASSERT_TRUE(half.hasPicture());
    EXPECT_EQ(half.rect, QRect(0, 0, 150, 80));
    EXPECT_EQ(half.image.copy(left), whole.copy(left));
    EXPECT_EQ(half.image.pixel(120, 20), qRgb(0, 0, 0));

    // Screens left of and above the first: the desktop starts at the leftmost, topmost pixel.
    const DesktopShot shifted = ComposeDesktop(
        {{QRect(0, 0, 10, 10), Pattern({10, 10})}, {QRect(-20, -5, 20, 10), Pattern({20, 10})}});
    // Spans x from -20 to 10 and y from -5 to 10, hence 30 x 15.
    EXPECT_EQ(shifted.rect, QRect(-20, -5, 30, 15));
    // Image coordinates count from the desktop's corner, so pixel (3,4) of the screen at 0,0 is
    // found at 3 + 20, 4 + 5.
    EXPECT_EQ(shifted.image.pixel(20 + 3, 5 + 4), Pattern({10, 10}).pixel(3, 4));
}

// A press and release at local 640,360 whose global position says something else.
QString PickThroughEvents(Picker& p) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The held buttons differ by type: a press lists the left button as down, a release no
        // longer does.
        QMouseEvent e(type, QPointF(640, 360), QPointF(17, 23), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        // sendEvent returns after the handler has run, so pickedText can be read right after the
        // loop.
        QApplication::sendEvent(Find<TImage>(*p.form, "Image1"), &e);
    }
    return p.form->pickedText();
}

// A Wayland client cannot learn where its window stands on the desktop, so a global position is of
// no use there. Filling the primary screen makes the position inside the window one on a known
// screen. The platform is only a string given to the form, so both cases run on the same test
// platform.
TEST(Picker, OnWaylandFillsThePrimaryScreenAndPicksFromTheWindowsOwnPosition) {
    Picker wayland(true, "wayland");
    EXPECT_EQ(wayland.form->placement(), PickerPlacement::FullScreenOnPrimary);
    EXPECT_TRUE(wayland.form->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(wayland.form->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(Find<TImage>(*wayland.form, "Image1")->geometry(), wayland.form->rect());
    EXPECT_EQ(PickThroughEvents(wayland), "640,360");

    // Elsewhere the global position is a desktop position, and it stands.
    Picker x11(true, "xcb");
    EXPECT_EQ(x11.form->placement(), PickerPlacement::OverDesktop);
    EXPECT_FALSE(x11.form->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(PickThroughEvents(x11), "17,23");
}

TEST(ScreenLocalPoint, AddsTheScreenOriginToTheScaledLocalPosition) {
    struct Case {
        QPointF local;
        // Already in physical pixels and so not scaled: 360 * 2 + 1280 = 2000 in the fifth case,
        // and 1280 stays 1280 at a ratio of 1.25 in the last.
        QPoint origin;
        qreal ratio;
        QPoint physical;
    } const cases[] = {
        {{640, 360}, {0, 0}, 1, {640, 360}},
        {{320, 180}, {0, 0}, 2, {640, 360}},
        {{320.5, 180.5}, {0, 0}, 2, {641, 361}},  // a fraction of a unit is a pixel of its own
        {{426.6667, 240}, {0, 0}, 1.5, {640, 360}},
        {{360, 10}, {1280, 0}, 2, {2000, 20}},         // a primary screen right of another
        {{100, 50}, {-1920, -200}, 1, {-1820, -150}},  // and one left of and above it
        {{0, 0}, {1280, 0}, 1.25, {1280, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenLocalPoint(c.local, c.origin, c.ratio), c.physical) << c.local.x();
}

TEST(PhysicalPoint, UndoesQtScalingPerScreen) {
    struct Case {
        QPointF global;
        // Taken off before scaling and added back after: (1640 - 1280) * 2 + 1280 = 2000. Scaling
        // the global position as a whole would give 3280.
        QPoint origin;
        qreal ratio;
        QPoint physical;
    } const cases[] = {
        {{640, 360}, {0, 0}, 1, {640, 360}},          {{320, 180}, {0, 0}, 2, {640, 360}},
        {{320.5, 180.5}, {0, 0}, 2, {641, 361}},       // Qt keeps the odd pixel as a fraction
        {{1280 + 360, 10}, {1280, 0}, 2, {2000, 20}},  // a second screen to the right
        {{1920 + 100, 50}, {1920, 0}, 1, {2020, 50}}, {{426.6667, 240}, {0, 0}, 1.5, {640, 360}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicalPoint(c.global, c.origin, c.ratio), c.physical) << c.global.x();
}

// The rows fit one rule: the pointer replaces the event's position while it differs by less than
// ratio. At ratio 2, 641 against 642 is accepted and 644 against 642 is not; at ratio 1 a
// difference of one pixel is already too much.
TEST(RefinedPoint, TakesThePointerWithinTheEventsUnitOnly) {
    struct Case {
        QPoint fromEvent;
        qreal ratio;
        // Empty when the pointer's position is not known; the event's position then stands.
        std::optional<QPoint> pointer;
        QPoint result;
    } const cases[] = {
        {{642, 362}, 2, QPoint(641, 361), {641, 361}},  // the odd pixel under a unit of 2
        {{640, 360}, 2, QPoint(641, 361), {641, 361}},
        {{642, 362}, 2, QPoint(644, 361), {642, 362}},  // moved on since the event
        {{642, 362}, 2, std::nullopt, {642, 362}},
        {{640, 360}, 1, QPoint(641, 360), {640, 360}},  // unscaled: the event is exact
        {{639, 360}, 1.5, QPoint(640, 361), {640, 361}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefinedPoint(c.fromEvent, c.ratio, c.pointer), c.result) << c.fromEvent.x();
}

// ---- the main window's edtpara ----

struct Window {
    QTemporaryDir dir;
    platform::FakeDesktop desktop;
    QStringList boxes;
    // Declared last so that it is destroyed first, while the desktop and the list it was given
    // still exist.
    std::unique_ptr<TForm1> form;

    Window() {
        Form1Services s;
        s.exeDir = dir.path() + "/";
        s.desktop = &desktop;
        s.messageBox = [this](const QString&, const QString& text) { boxes << text; };
        s.question = [](const QString&, const QString&) { return false; };
        form = std::make_unique<TForm1>(s);
        form->show();
        // The box under test has to be visible to take clicks and focus, so its page is brought to
        // the front.
        Find<TPageControl>(*form, "PageControl1")->setCurrentWidget(Find<QWidget>(*form, "tspc"));
        // Empties the log, so that messages() starts with what the test itself causes.
        form->Memo1DblClick();
    }
    QStringList messages() const {
        QStringList out;
        // Drops what stands before the first ": " and keeps the rest, later ": " included. A line
        // without that separator comes out as an empty string.
        for (const QString& l : form->activityLog().lines()) out << l.section(": ", 1);
        return out;
    }
    // Sends a press without a release, straight to the given widget. The keysym and nativeMods
    // travel as the event's native key and native modifiers, beside Qt's own key code and
    // modifiers.
    void key(QWidget* to, int qtKey, Qt::KeyboardModifiers mods, uint32_t keysym,
             const QString& text, uint32_t nativeMods = 0) {
        QKeyEvent e(QEvent::KeyPress, qtKey, mods, 0, keysym, nativeMods, text);
        QApplication::sendEvent(to, &e);
    }
};

// No operation is chosen here: a new window starts with the click operation selected.
TEST(Edtpara, ClickPicksWhenAClickOperationIsChosen) {
    Window w;
    TForm2* seen = nullptr;
    bool hiddenMeanwhile = false;
    // The picker runs modally: act on it once it is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        // The timer keeps ticking while the picker closes; seen makes the click happen once.
        if (!picker || !picker->isVisible() || seen) return;
        seen = picker;
        hiddenMeanwhile = !w.form->isVisible();
        QTest::mouseClick(Find<TImage>(*picker, "Image1"), Qt::LeftButton, {}, QPoint(321, 123));
    });
    poll.start();
    QTest::mouseClick(Find<QLineEdit>(*w.form, "edtpara"), Qt::LeftButton);
    // The poll timer fires only while events are processed, which this wait does for up to 5
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Find<QLineEdit>(*w.form, "edtpara")->text() == "321,123"; }, 5000));
    EXPECT_EQ(w.boxes, QStringList{"请点击屏幕选择坐标"});
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(w.form->isVisible());
    // Used as a flag only; the pointer must not be followed once the picker has closed.
    EXPECT_TRUE(seen);
}

TEST(Edtpara, DoubleClickOpensOnePicker) {
    Window w;
    int pickers = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible()) return;
        // Counts without a guard, as the press and release below close the picker before the next
        // tick could see it again. A second picker would be counted and closed the same way.
        ++pickers;
        picker->Image1MouseDown(Qt::LeftButton, {5, 5});
        picker->Image1MouseUp(Qt::LeftButton, {5, 5});
    });
    poll.start();
    // As a double-click arrives: press, release, press, double-click, release.
    QTest::mouseClick(Find<QLineEdit>(*w.form, "edtpara"), Qt::LeftButton);
    QTest::mouseDClick(Find<QLineEdit>(*w.form, "edtpara"), Qt::LeftButton);
    QTest::mouseRelease(Find<QLineEdit>(*w.form, "edtpara"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Find<QLineEdit>(*w.form, "edtpara")->text() == "5,5"; }, 5000));
    QTest::qWait(800);  // a second picker would be up by now
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(w.boxes, QStringList{"请点击屏幕选择坐标"});
}

TEST(Edtpara, ClickOnlyPlacesTheCaretForOtherOperations) {
    Window w;
    for (int index : {0, 1}) {
        Find<QComboBox>(*w.form, "cbbOp")->setCurrentIndex(index);
        Find<QLineEdit>(*w.form, "edtpara")->setText("abc");
        QTest::mouseClick(Find<QLineEdit>(*w.form, "edtpara"), Qt::LeftButton);
        // Gives a picker opened with a delay the chance to appear before the checks that there is
        // none.
        QTest::qWait(20);
        EXPECT_TRUE(w.boxes.isEmpty());
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_EQ(Find<QLineEdit>(*w.form, "edtpara")->text(), "abc");
    }
}

TEST(Edtpara, KeyEchoLogsKeysTypedIntoTheBoxOnly) {
    Window w;
    Find<QLineEdit>(*w.form, "edtpara")->clear();
    // Events sent by key() reach the widget named there whatever has the focus, so the q below
    // goes to edtDelay although edtpara is focused.
    Find<QLineEdit>(*w.form, "edtpara")->setFocus();
    // A key typed into another box is nobody's business here.
    w.key(Find<QLineEdit>(*w.form, "edtDelay"), Qt::Key_Q, {}, 'q', "q");
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_A, {}, 'a', "a");
    EXPECT_EQ(w.messages(), QStringList{"a"});
    w.form->Memo1DblClick();

    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_A, {}, 'A', "A", 0x2);  // Caps Lock on
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_Shift, {}, 0xffe1, {}, 0x2);
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_A, Qt::ShiftModifier, 'a', "a",
          0x3);  // and Shift
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_Exclam, Qt::ShiftModifier, '!', "!", 0x1);
    // Caps Lock alone gives a capital A, Caps Lock with Shift a small a. The whole list is
    // compared, so the empty entries count too: four presses leave five entries.
    EXPECT_EQ(w.messages(), (QStringList{"A", "", "a", "", "!"}));
    w.form->Memo1DblClick();

    // Keys without a character wait for the next one and come in code order.
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_F5, {}, 0xffc2, {});
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_Left, {}, 0xff51, {});
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_Alt, {}, 0xffea, {});
    EXPECT_TRUE(w.messages().isEmpty());
    w.key(Find<QLineEdit>(*w.form, "edtpara"), Qt::Key_Return, {}, 0xff0d, "\r");
    // Pressed as F5, Left, Alt, but logged as Left, F5, Alt, and only after the entry of the
    // Return that released them.
    EXPECT_EQ(w.messages(), (QStringList{"[Enter]\n", "", "[←]", "[F5]", "[ALT]"}));
    // The typed characters reach the box unchanged.
    EXPECT_EQ(Find<QLineEdit>(*w.form, "edtpara")->text(), "aAa!");
}

}  // namespace
