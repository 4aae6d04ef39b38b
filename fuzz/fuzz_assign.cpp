// The key-assignment command built from a window picture decoded from the input: indices
// near the real item ranges (and beyond them), check boxes, and the edit texts as GBK bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "base/StrToInt.h"
#include "keys/AssignCommand.h"

namespace {

using namespace padex::keys;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// An item index: any int, mostly inside -1 .. 20, where every list of the window lies.
int Index(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeIntegral<int>();
    return in.ConsumeIntegralInRange<int>(-1, 20);
}

std::string Text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(80); }

AssignControls Decode(FuzzedDataProvider& in) {
    AssignControls c;
    c.pinIndex = Index(in);
    c.intypeIndex = Index(in);
    c.pageIndex = in.ConsumeIntegralInRange<int>(-1, 6);
    c.ctrl = in.ConsumeBool();
    c.shift = in.ConsumeBool();
    c.alt = in.ConsumeBool();
    c.win = in.ConsumeBool();
    c.specialIndex = Index(in);
    c.fnIndex = Index(in);
    c.mmIndex = Index(in);
    c.mouseIndex = Index(in);
    c.move = static_cast<MouseMove>(in.ConsumeIntegralInRange<int>(0, 6));
    c.input = Text(in);
    c.hidText = Text(in);
    c.mmHidText = Text(in);
    c.upText = Text(in);
    c.downText = Text(in);
    c.leftText = Text(in);
    c.rightText = Text(in);
    c.upWheelText = Text(in);
    c.downWheelText = Text(in);
    c.str = in.ConsumeRemainingBytesAsString();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const AssignControls c = Decode(in);

    // The string page's limit in GBK bytes: a start of the text, within the limit, leaving
    // at most one byte of it unused (a character is at most two bytes).
    for (size_t max : {size_t(8), size_t(18)}) {
        const std::string_view fit = FitGbkBytes(c.str, max);
        Check(fit.size() <= max && c.str.compare(0, fit.size(), fit) == 0);
        Check(fit.size() == c.str.size() || fit.size() + 1 >= max);
    }

    AssignResult r;
    try {
        r = BuildAssignCommand(c);
    } catch (const padex::ConvertError&) {
        return 0;
    } catch (...) {
        __builtin_trap();
    }

    if (c.pinIndex < 0) {
        Check(r.selectPinBox && !r.send && !r.error && r.logBefore.empty());
        return 0;
    }
    Check(!r.selectPinBox);
    Check(r.command[0] == 0x10);
    Check(r.command[1] == uint8_t(unsigned(c.pinIndex) + 1));
    Check(!(r.send && r.error));  // an error stops the click before the send
    if (r.saveOperationsPin) Check(c.pageIndex == kPcOperationPage && r.send);
    if (r.amountRewrite) {
        Check(c.pageIndex == kMousePage);
        Check(r.amountRewrite->value >= 0 && r.amountRewrite->value <= 127);
    }
    if (r.send && c.pageIndex == kStringPage) {
        // The usage count and the closing zero after the byte that follows them fit.
        const size_t n = r.command[3];
        Check(n >= 1 && n <= 58);
        Check(r.command[4 + 1 + n] == 0);
    }
    if (c.pageIndex < kKeyboardPage || c.pageIndex > kPcOperationPage) Check(!r.send);
    return 0;
}
