#pragma once
// The access-code dialog, created once at start and reused. TrayIcon1Restore empties the
// edit at every showing, so a code typed once does not unlock the window a second time.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace padex::app {

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* parent = nullptr);

    // Where the dialog comes up: its client area centred on the primary screen.
    QRect CentredGeometry() const;

    QLabel* Label1;
    QLineEdit* Password;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace padex::app
