#include "app/PasswordDlg.h"

#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>

#include "ui_PasswordDlg.h"

namespace padex::app {

namespace {

// The edit shows "*" for every character typed, whatever the style would draw.
class StarEcho : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

TPasswordDlg::TPasswordDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TPasswordDlg>()) {
    ui->setupUi(this);
    ui->Label1->adjustSize();  // as wide and high as its text
    auto* echo = new StarEcho;
    echo->setParent(this);
    ui->Password->setStyle(echo);
}

TPasswordDlg::~TPasswordDlg() = default;

QString TPasswordDlg::Code() const { return ui->Password->text(); }

void TPasswordDlg::ClearCode() { ui->Password->clear(); }

QRect TPasswordDlg::CentredGeometry() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return geometry();
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->geometry());
}

void TPasswordDlg::showEvent(QShowEvent* e) {
    // Also when it is shown from the tray, with no window of the program on the screen.
    setGeometry(CentredGeometry());
    QDialog::showEvent(e);
}

}  // namespace padex::app
