// The English build's captions, applied over the Chinese ones when the window is created.
#include "app/Unit1.h"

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
    SetLabel(Label6, QStringLiteral("Device ID"));
    btnReadDEVID->setText(QStringLiteral("Read ID"));
    SetLabel(Label10, QStringLiteral("PIN"));
    Button1->setText(QStringLiteral("Set"));
    btnReadKeycode->setText(QStringLiteral("Read"));
    btnSetdef->setText(QStringLiteral("Set Default"));

    const std::pair<QWidget*, const char*> tabs[] = {
        {TabSheet1, "Keyboard"}, {tsmk, "MultiMdeia KB"}, {TabSheet2, "Mouse"},
        {TabSheet3, "String"},   {tspc, "PC KM"},
    };
    for (const auto& [page, caption] : tabs)
        PageControl1->setTabText(PageControl1->indexOf(page), QString::fromLatin1(caption));

    grpkey->setTitle({});
    GroupBox1->setTitle({});
    RadioGroup1->setTitle({});
    SetItems(RadioGroup1, {{0, "none"},
                           {1, "Enter"},
                           {10, "Space"},
                           {12, "Page up"},
                           {13, "Page down"},
                           {14, "Left"},
                           {15, "Right"},
                           {16, "Up"},
                           {17, "Down"}});
    SetItems(rgfn, {{0, "none"}});
    SetItems(rgmm, {{0, "Mute"},
                    {1, "Vol-"},
                    {2, "Vol+"},
                    {3, "Next"},
                    {4, "Pre"},
                    {5, "Stop"},
                    {6, "Play/Pause"},
                    {7, "Forward"},
                    {8, "Backward"}});
    rgmouse->setTitle(QStringLiteral("Button"));
    SetItems(rgmouse, {{0, "none"}, {1, "Left"}, {2, "Middle"}, {3, "Right"}});
    GroupBox3->setTitle(QStringLiteral("Move"));
    const std::pair<QRadioButton*, const char*> moves[] = {
        {rbmovenone, "none"}, {rbup, "up"}, {rbdown, "down"}, {rbleft, "left"}, {rbright, "right"},
    };
    for (const auto& [button, caption] : moves) button->setText(QString::fromLatin1(caption));
    // Captions of this program's own that no English text was given for.
    rbupwheel->setText(QStringLiteral("wheel up"));
    rbdownwheel->setText(QStringLiteral("wheel down"));
    btnRunLua->setText(QStringLiteral("Run script"));
    GroupBox4->setTitle(QStringLiteral("UDP"));
    chkUdp->setText(QStringLiteral("Listen"));
    SetLabel(lbl1, QStringLiteral("Port"));
    chkAutostart->setText(QStringLiteral("Autostart"));
    SetLabel(Label1, QStringLiteral("alphanumeric"));
    SetLabel(Label5, QStringLiteral("HID Code"));

    for (QWidget* page : {TabSheet3, tspc, tsabout})
        PageControl1->setTabVisible(PageControl1->indexOf(page), false);
    cbbPIN->setItemText(2, QStringLiteral("3 P15 FootSwitch"));
    cbbPIN->setCurrentIndex(2);
    cbbPIN->lineEdit()->setCursorPosition(0);  // the start of the text, as the other items
    cbbIntype->hide();
}

}  // namespace padex::app
