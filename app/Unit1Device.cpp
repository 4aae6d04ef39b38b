// Stub: replaced by the device subsystem's handlers.
#include "app/Unit1.h"
#include "device/HidController.h"

namespace padex::app {
bool TForm1::HidCtlEnumerate(device::HidDevice&, int) { return true; }
void TForm1::HidCtlDeviceChange() {}
void TForm1::DevListBoxClick() {}
void TForm1::BindSelectedDevice() {}
void TForm1::SendReport(const uint8_t*, int) {}
void TForm1::HidDeviceData(device::HidDevice&, uint8_t, const uint8_t*, uint16_t) {}
void TForm1::btnReadDEVIDClick(QObject*) {}
void TForm1::btnReadKeycodeClick() {}
void TForm1::btnRebootClick() {}
void TForm1::Button2Click() {}
void TForm1::Button4Click() {}
void TForm1::btnSetdefClick() {}
void TForm1::btnDFUClick() {}
bool TForm1::ProductMode() const { return false; }
}  // namespace padex::app
