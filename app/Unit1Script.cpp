// Stub: replaced by the Lua and UDP handlers.
#include "app/Unit1.h"

namespace padex::app {
void TForm1::btnRunLuaClick() {}
void TForm1::NMUDP1DataReceived(int, const QString&, int) {}
}  // namespace padex::app
