// Key assignment: the assign button and the interlocks that keep the keyboard-page and
// mouse-page selections from contradicting each other.
#include <algorithm>

#include "app/AppText.h"
#include "app/Unit1.h"
#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "keys/AssignCommand.h"
#include "ops/OperationList.h"

namespace padex::app {

namespace {

std::string Gbk(const QLineEdit* edit) { return QStringToGbk(edit->text()); }

}  // namespace

void TForm1::Button1Click() {
    using keys::MouseMove;
    keys::AssignControls c;
    c.pinIndex = SelectedIndex(cbbPIN);
    c.intypeIndex = SelectedIndex(cbbIntype);
    c.pageIndex = PageControl1->currentIndex();
    c.ctrl = chkCtrl->isChecked();
    c.shift = chkShift->isChecked();
    c.alt = chkAlt->isChecked();
    c.win = chkWin->isChecked();
    c.input = Gbk(edtInput);
    c.specialIndex = RadioGroup1->itemIndex();
    c.fnIndex = rgfn->itemIndex();
    c.hidText = Gbk(edtHID);
    c.mmIndex = rgmm->itemIndex();
    c.mmHidText = Gbk(edtmmhid);
    c.mouseIndex = rgmouse->itemIndex();
    const std::pair<QRadioButton*, MouseMove> moves[] = {
        {rbup, MouseMove::Up},           {rbdown, MouseMove::Down},
        {rbleft, MouseMove::Left},       {rbright, MouseMove::Right},
        {rbupwheel, MouseMove::UpWheel}, {rbdownwheel, MouseMove::DownWheel}};
    for (auto [button, move] : moves)
        if (button->isChecked()) c.move = move;
    c.upText = Gbk(edtup);
    c.downText = Gbk(edtdown);
    c.leftText = Gbk(edtleft);
    c.rightText = Gbk(edtright);
    c.upWheelText = Gbk(edtupwheel);
    c.downWheelText = Gbk(edtdownwheel);
    // The edit holds its limit in GBK bytes; a text set from code is held to it here.
    c.str = std::string(keys::FitGbkBytes(Gbk(edtStr), size_t(std::max(edtStr->maxLength(), 0))));

    const keys::AssignResult r = keys::BuildAssignCommand(c);
    if (r.selectPinBox) {
        ShowMessageBox(kAppTitle, QStringLiteral("请选择引脚"));
        return;
    }
    if (r.resetFnAndSpecial) {
        rgfn->setItemIndex(0);
        RadioGroup1->setItemIndex(0);
    }
    for (const QString& line : r.logBefore) Log(line);
    if (r.error) throw ConvertError(*r.error);
    if (r.hidEcho) edtHID->setText(*r.hidEcho);
    if (r.amountRewrite) {
        QLineEdit* edit = nullptr;
        switch (r.amountRewrite->direction) {
            case MouseMove::Up:
                edit = edtup;
                break;
            case MouseMove::Down:
                edit = edtdown;
                break;
            case MouseMove::Left:
                edit = edtleft;
                break;
            case MouseMove::Right:
                edit = edtright;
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
    if (RadioGroup1->itemIndex() == 0) return;
    edtInput->clear();
    rgfn->setItemIndex(0);
    rgmouse->setItemIndex(0);
}

void TForm1::rgfnClick() {
    if (rgfn->itemIndex() <= 0) return;
    rgmouse->setItemIndex(0);
    RadioGroup1->setItemIndex(0);
    edtInput->clear();
}

void TForm1::rgmouseClick() {
    if (rgmouse->itemIndex() <= 0) return;
    edtInput->clear();
    rbmovenone->setChecked(true);
}

void TForm1::GroupBox3Click() {
    if (!rbmovenone->isChecked()) rgmouse->setItemIndex(0);
}

void TForm1::edtInputKeyPress() {
    RadioGroup1->setItemIndex(0);
    rgfn->setItemIndex(0);
}

void TForm1::Label10DblClick() { cbbIntype->setEnabled(true); }

void TForm1::Label2DblClick() { edtStr->setMaxLength(18); }

}  // namespace padex::app
