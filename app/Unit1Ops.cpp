// Stub: replaced by the operation-list and runner handlers.
#include "app/Unit1.h"

namespace padex::app {
void TForm1::Button3Click() {}
void TForm1::btndelClick() {}
void TForm1::btnClrClick() {}
void TForm1::btnloadClick() {}
void TForm1::btnsavescClick() {}
void TForm1::cbbOpChange() {}
void TForm1::SaveOperationList(const QString&) {}
void TForm1::LoadOperationList(const QString&) {}
std::vector<std::string> TForm1::OperationLines() const { return {}; }
void TForm1::SetOperationLines(const std::vector<std::string>&) {}
std::string TForm1::OperationListText() const { return {}; }
void TForm1::btnRunClick(QObject*) {}
void TForm1::RunPinOperations(int) {}
}  // namespace padex::app
