// Stub: replaced by the key-assignment handlers.
#include "app/Unit1.h"

namespace padex::app {
void TForm1::Button1Click() {}
void TForm1::RadioGroup1Click() {}
void TForm1::rgfnClick() {}
void TForm1::rgmouseClick() {}
void TForm1::GroupBox3Click() {}
void TForm1::edtInputKeyPress() {}
void TForm1::Label10DblClick() {}
void TForm1::Label2DblClick() {}
}  // namespace padex::app
