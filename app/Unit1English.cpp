// The English window: its captions are the translation of the Chinese ones (uic's
// retranslateUi reads them from the installed translator); what differs beyond the texts is
// laid out here when the window is created.
#include "app/Unit1.h"
#include "ui_Unit1.h"

#include <algorithm>
#include <utility>

namespace padex::app {

void TForm1::ApplyEnglishLayout() {
    // These groups have no title in the English window.
    ui->grpkey->setTitle({});
    ui->GroupBox1->setTitle({});
    ui->RadioGroup1->setTitle({});
    for (QWidget* page : {ui->TabSheet3, ui->tspc, ui->tsabout})
        ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(page), false);
    // The pin combo takes the trigger combo's place: "3 P15 FootSwitch" is longer than the
    // Chinese item and would be cut at the old width.
    ui->cbbIntype->hide();
    QRect pin = ui->cbbPIN->geometry();
    pin.setRight(ui->cbbIntype->geometry().right());
    ui->cbbPIN->setGeometry(pin);
    // "wheel down" is wider than the Chinese captions the movement rows were laid out for:
    // the amount edits move right, as far as the widest caption needs.
    const std::pair<QRadioButton*, QLineEdit*> moves[] = {
        {ui->rbup, ui->edtup},           {ui->rbdown, ui->edtdown},
        {ui->rbleft, ui->edtleft},       {ui->rbright, ui->edtright},
        {ui->rbupwheel, ui->edtupwheel}, {ui->rbdownwheel, ui->edtdownwheel}};
    int widest = 0;
    for (const auto& [button, edit] : moves) widest = std::max(widest, button->sizeHint().width());
    for (const auto& [button, edit] : moves) {
        const int gap = edit->x() - button->geometry().right();
        button->resize(std::max(button->width(), widest), button->height());
        edit->move(std::max(edit->x(), button->geometry().right() + gap), edit->y());
    }
}

}  // namespace padex::app
