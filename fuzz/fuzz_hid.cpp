// The raw report a script's hid() call sends, from a kind text and a hex text split out of
// the input (each up to its first zero byte, as the script hands them over).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys/Usage.h"
#include "script/HidPayload.h"

namespace {

using namespace padex::script;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string UpToZero(std::string s) { return s.substr(0, s.find('\0')); }

// What the kind text names: the later of the three words in the table wins.
struct Expected {
    bool found = false;
    uint8_t code = 0;
    uint8_t length = 0;
};

Expected KindOf(std::string_view kind) {
    Expected e;
    if (kind.find("KEYBOARD") != std::string_view::npos) e = {true, 0, 8};
    if (kind.find("MEDIAKB") != std::string_view::npos) e = {true, 8, 8};
    if (kind.find("MOUSE") != std::string_view::npos) e = {true, 2, 4};
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool autoRelease = in.ConsumeBool();
    const std::string kind = UpToZero(in.ConsumeRandomLengthString(40));
    const std::string hex = UpToZero(in.ConsumeRemainingBytesAsString());

    const HidCall call = BuildHidCall(kind, hex, autoRelease);
    Check(call.logAutoRelease == autoRelease);
    Check(!(call.wrongLength && call.payload));

    const Expected e = KindOf(kind);
    if (!e.found) {
        Check(!call.wrongLength && !call.payload);  // silent
        return 0;
    }
    // The full count of pairs, however many the text holds.
    std::vector<uint8_t> bytes(hex.size() / 2 + 1);
    const size_t count = padex::keys::ParseHexBytes(hex, bytes.data(), bytes.size());
    Check(call.wrongLength == (count != e.length));
    if (call.wrongLength) return 0;

    Check(call.payload.has_value());
    const padex::device::CommandReport& r = *call.payload;
    Check(r[0] == 0x2E && r[1] == 0x0B && r[2] == 0 && r[3] == 0);
    Check(r[4] == (autoRelease ? 1 : 0));
    Check(r[5] == 0 && r[6] == 0 && r[7] == 0);
    Check(r[8] == e.code && r[9] == e.length);
    for (size_t i = 0; i < e.length; ++i) Check(r[10 + i] == bytes[i]);
    for (size_t i = 10 + e.length; i < r.size(); ++i) Check(r[i] == 0);
    return 0;
}
