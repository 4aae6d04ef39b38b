#include "app/PasswordDlg.h"

#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>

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

TPasswordDlg::TPasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    setFixedSize(233, 93);
    Label1 = new QLabel(QStringLiteral("Enter password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 9);
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setGeometry(8, 27, 217, 21);
    Password->setEchoMode(QLineEdit::Password);
    auto* echo = new StarEcho;
    echo->setParent(this);
    Password->setStyle(echo);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(70, 59, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(150, 59, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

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
