#pragma once
// The access-code dialog, created once at start and reused; its controls are laid out in
// PasswordDlg.ui. TrayIcon1Restore empties the edit at every showing, so a code typed once does
// not unlock the window a second time.
#include <QDialog>
#include <memory>

namespace Ui {
class TPasswordDlg;
}

namespace padex::app {

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* parent = nullptr);
    ~TPasswordDlg() override;

    // Where the dialog comes up: its client area centred on the primary screen.
    QRect CentredGeometry() const;

    // What is typed into the edit Password, and emptying it.
    QString Code() const;
    void ClearCode();

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::TPasswordDlg> ui;
};

}  // namespace padex::app
