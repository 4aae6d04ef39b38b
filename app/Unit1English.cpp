// The English build's captions, applied over the Chinese ones when the window is created.
#include "app/Unit1.h"
#include "ui_Unit1.h"

#include <QLineEdit>

namespace padex::app {

namespace {

void SetLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

void SetItems(TRadioGroup* group, std::initializer_list<std::pair<int, const char*>> items) {
    for (const auto& [index, text] : items) group->setItemText(index, QString::fromLatin1(text));
}

}  // namespace

void TForm1::ApplyEnglishCaptions() {
    setWindowTitle(QStringLiteral("PADEX Config"));
    SetLabel(ui->Label6, QStringLiteral("Device ID"));
    ui->btnReadDEVID->setText(QStringLiteral("Read ID"));
    SetLabel(ui->Label10, QStringLiteral("PIN"));
    ui->Button1->setText(QStringLiteral("Set"));
    ui->btnReadKeycode->setText(QStringLiteral("Read"));
    ui->btnSetdef->setText(QStringLiteral("Set Default"));

    const std::pair<QWidget*, const char*> tabs[] = {
        {ui->TabSheet1, "Keyboard"}, {ui->tsmk, "MultiMdeia KB"}, {ui->TabSheet2, "Mouse"},
        {ui->TabSheet3, "String"},   {ui->tspc, "PC KM"},
    };
    for (const auto& [page, caption] : tabs)
        ui->PageControl1->setTabText(ui->PageControl1->indexOf(page), QString::fromLatin1(caption));

    ui->grpkey->setTitle({});
    ui->GroupBox1->setTitle({});
    ui->RadioGroup1->setTitle({});
    SetItems(ui->RadioGroup1, {{0, "none"},
                               {1, "Enter"},
                               {10, "Space"},
                               {12, "Page up"},
                               {13, "Page down"},
                               {14, "Left"},
                               {15, "Right"},
                               {16, "Up"},
                               {17, "Down"}});
    SetItems(ui->rgfn, {{0, "none"}});
    SetItems(ui->rgmm, {{0, "Mute"},
                        {1, "Vol-"},
                        {2, "Vol+"},
                        {3, "Next"},
                        {4, "Pre"},
                        {5, "Stop"},
                        {6, "Play/Pause"},
                        {7, "Forward"},
                        {8, "Backward"}});
    ui->rgmouse->setTitle(QStringLiteral("Button"));
    SetItems(ui->rgmouse, {{0, "none"}, {1, "Left"}, {2, "Middle"}, {3, "Right"}});
    ui->GroupBox3->setTitle(QStringLiteral("Move"));
    const std::pair<QRadioButton*, const char*> moves[] = {
        {ui->rbmovenone, "none"}, {ui->rbup, "up"},       {ui->rbdown, "down"},
        {ui->rbleft, "left"},     {ui->rbright, "right"},
    };
    for (const auto& [button, caption] : moves) button->setText(QString::fromLatin1(caption));
    // Captions of this program's own that no English text was given for.
    ui->rbupwheel->setText(QStringLiteral("wheel up"));
    ui->rbdownwheel->setText(QStringLiteral("wheel down"));
    ui->btnRunLua->setText(QStringLiteral("Run script"));
    ui->GroupBox4->setTitle(QStringLiteral("UDP"));
    ui->chkUdp->setText(QStringLiteral("Listen"));
    SetLabel(ui->lbl1, QStringLiteral("Port"));
    ui->chkAutostart->setText(QStringLiteral("Autostart"));
    SetLabel(ui->Label1, QStringLiteral("alphanumeric"));
    SetLabel(ui->Label5, QStringLiteral("HID Code"));

    for (QWidget* page : {ui->TabSheet3, ui->tspc, ui->tsabout})
        ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(page), false);
    ui->cbbPIN->setItemText(2, QStringLiteral("3 P15 FootSwitch"));
    ui->cbbPIN->setCurrentIndex(2);
    ui->cbbPIN->lineEdit()->setCursorPosition(0);  // the start of the text, as the other items
    ui->cbbIntype->hide();
}

}  // namespace padex::app
