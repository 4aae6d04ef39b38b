// Setup files: any bytes are read without a crash; a file that passes builds a command for
// every pin, and writing it out and reading it again gives the same pins.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "setup/SetupFile.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace padex::setup;
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedSetup parsed = ParseSetup(json);
    if (parsed.error) {
        Check(parsed.pins.empty());
        return 0;
    }
    Check(parsed.pins.size() <= size_t(kMaxPin));
    for (const PinSetup& pin : parsed.pins) {
        Check(pin.pin >= kMinPin && pin.pin <= kMaxPin);
        Check(BuildPinCommand(pin).command.has_value());
    }
    const ParsedSetup again = ParseSetup(WriteSetup(parsed.pins));
    Check(!again.error && again.pins == parsed.pins);
    return 0;
}
