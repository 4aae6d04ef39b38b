// The English window: its captions are the translation of the Chinese ones (uic's
// retranslateUi reads them from the installed translator); what differs beyond the texts is
// laid out here when the window is created.
#include "app/Unit1.h"
#include "ui_Unit1.h"

namespace padex::app {

void TForm1::ApplyEnglishLayout() {
    // These groups have no title in the English window.
    ui->grpkey->setTitle({});
    ui->GroupBox1->setTitle({});
    ui->RadioGroup1->setTitle({});
    for (QWidget* page : {ui->TabSheet3, ui->tspc, ui->tsabout})
        ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(page), false);
    ui->cbbIntype->hide();
}

}  // namespace padex::app
