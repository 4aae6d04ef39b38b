#pragma once
// The access-code dialog, created once at start and reused; the edit keeps its text from one
// showing to the next.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace padex::app {

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Password;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace padex::app
