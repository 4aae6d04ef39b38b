// Key assignment: the assign button and the interlocks that keep the keyboard-page and
// mouse-page selections from contradicting each other.
#include <algorithm>

#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "keys/AssignCommand.h"
#include "ops/OperationList.h"
#include "ui_Unit1.h"

namespace padex::app {

namespace {

std::string Gbk(const QLineEdit* edit) { return QStringToGbk(edit->text()); }

}  // namespace

void TForm1::Button1Click() {
    using keys::MouseMove;
    keys::AssignControls c;
    c.pinIndex = SelectedIndex(ui->cbbPIN);
    c.intypeIndex = SelectedIndex(ui->cbbIntype);
    c.pageIndex = ui->PageControl1->currentIndex();
    c.ctrl = ui->chkCtrl->isChecked();
    c.shift = ui->chkShift->isChecked();
    c.alt = ui->chkAlt->isChecked();
    c.win = ui->chkWin->isChecked();
    c.input = Gbk(ui->edtInput);
    c.specialIndex = ui->RadioGroup1->itemIndex();
    c.fnIndex = ui->rgfn->itemIndex();
    c.hidText = Gbk(ui->edtHID);
    c.mmIndex = ui->rgmm->itemIndex();
    c.mmHidText = Gbk(ui->edtmmhid);
    c.mouseIndex = ui->rgmouse->itemIndex();
    const std::pair<QRadioButton*, MouseMove> moves[] = {
        {ui->rbup, MouseMove::Up},           {ui->rbdown, MouseMove::Down},
        {ui->rbleft, MouseMove::Left},       {ui->rbright, MouseMove::Right},
        {ui->rbupwheel, MouseMove::UpWheel}, {ui->rbdownwheel, MouseMove::DownWheel}};
    for (auto [button, move] : moves)
        if (button->isChecked()) c.move = move;
    c.upText = Gbk(ui->edtup);
    c.downText = Gbk(ui->edtdown);
    c.leftText = Gbk(ui->edtleft);
    c.rightText = Gbk(ui->edtright);
    c.upWheelText = Gbk(ui->edtupwheel);
    c.downWheelText = Gbk(ui->edtdownwheel);
    // The edit holds its limit in GBK bytes; a text set from code is held to it here.
    c.str = std::string(
        keys::FitGbkBytes(Gbk(ui->edtStr), size_t(std::max(ui->edtStr->maxLength(), 0))));

    const keys::AssignResult r = keys::BuildAssignCommand(c);
    if (r.selectPinBox) {
        ShowMessageBox(kAppTitle, QStringLiteral("请选择引脚"));
        return;
    }
    if (r.resetFnAndSpecial) {
        ui->rgfn->setItemIndex(0);
        ui->RadioGroup1->setItemIndex(0);
    }
    for (const QString& line : r.logBefore) Log(line);
    if (r.error) throw ConvertError(*r.error);
    if (r.hidEcho) ui->edtHID->setText(*r.hidEcho);
    if (r.amountRewrite) {
        QLineEdit* edit = nullptr;
        switch (r.amountRewrite->direction) {
            case MouseMove::Up:
                edit = ui->edtup;
                break;
            case MouseMove::Down:
                edit = ui->edtdown;
                break;
            case MouseMove::Left:
                edit = ui->edtleft;
                break;
            case MouseMove::Right:
                edit = ui->edtright;
                break;
            default:
                break;  // the wheel keeps the typed text
        }
        if (edit) edit->setText(QString::number(r.amountRewrite->value));
    }
    // The pin's list is written before the board is told to run it: a list that cannot be
    // written ends the click in the error box, so the board never confirms ("设置成功") a
    // PC operation whose list is missing.
    if (r.saveOperationsPin)
        SaveOperationList(ops::PinOperationFile(exeDir(), *r.saveOperationsPin));
    if (r.send) {
        // Noted first, recorded once the board confirms it. "设置按键值..." follows the
        // command's trace on the board's writer thread, before the board's confirmation.
        SetupAssignmentSent(c, r);
        SendReport(r.command.data(), int(r.command.size()), r.logAfter);
    } else {
        for (const QString& line : r.logAfter) Log(line);
    }
}

void TForm1::RadioGroup1Click() {
    if (ui->RadioGroup1->itemIndex() == 0) return;
    ui->edtInput->clear();
    ui->rgfn->setItemIndex(0);
    ui->rgmouse->setItemIndex(0);
}

void TForm1::rgfnClick() {
    if (ui->rgfn->itemIndex() <= 0) return;
    ui->rgmouse->setItemIndex(0);
    ui->RadioGroup1->setItemIndex(0);
    ui->edtInput->clear();
}

void TForm1::rgmouseClick() {
    if (ui->rgmouse->itemIndex() <= 0) return;
    ui->edtInput->clear();
    ui->rbmovenone->setChecked(true);
}

void TForm1::GroupBox3Click() {
    if (!ui->rbmovenone->isChecked()) ui->rgmouse->setItemIndex(0);
}

void TForm1::edtInputKeyPress() {
    ui->RadioGroup1->setItemIndex(0);
    ui->rgfn->setItemIndex(0);
}

void TForm1::Label10DblClick() { ui->cbbIntype->setEnabled(true); }

void TForm1::Label2DblClick() { ui->edtStr->setMaxLength(18); }

}  // namespace padex::app
