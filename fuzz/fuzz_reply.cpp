// The board's input reports, the traces of the report traffic, and report descriptors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Language.h"
#include "device/Protocol.h"
#include "device/ReportDescriptor.h"

namespace {

using namespace padex::device;
using padex::LanguageVariant;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// An exactly sized heap copy of the first n bytes, so ASan reports any read past n.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* data, size_t n) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
    for (size_t i = 0; i < n; ++i) copy[i] = data[i];
    return copy;
}

bool Same(const ReplyEffect& a, const ReplyEffect& b) {
    return a.deviceIdText == b.deviceIdText && a.logLines == b.logLines &&
           a.pinIndex == b.pinIndex && a.runPin == b.runPin;
}

void CheckReplies(const uint8_t* data, size_t size) {
    const size_t longest = size < 64 ? size : 64;
    uint8_t padded[64] = {};
    for (size_t i = 0; i < longest; ++i) padded[i] = data[i];
    // The variants differ beyond their texts (the board line is the Chinese one's alone).
    for (LanguageVariant language : {LanguageVariant::Chinese, LanguageVariant::English}) {
        padex::ChooseLanguage(language);
        const ReplyEffect full = DecodeReply(padded, sizeof padded);
        if (full.pinIndex) Check(*full.pinIndex >= -1 && *full.pinIndex <= 10);
        if (full.runPin) Check(*full.runPin >= 0 && *full.runPin <= 255);
        for (size_t n = 0; n <= longest; ++n) {
            const auto exact = Exact(data, n);
            const ReplyEffect e = DecodeReply(exact.get(), n);
            // Bytes the board did not send read as 0.
            uint8_t zeroed[64] = {};
            for (size_t i = 0; i < n; ++i) zeroed[i] = data[i];
            Check(Same(e, DecodeReply(zeroed, sizeof zeroed)));
        }
    }
    const ReplyEffect none = DecodeReply(nullptr, 0);
    Check(none.logLines.empty() && !none.pinIndex && !none.runPin && !none.deviceIdText);
}

void CheckTraces(const uint8_t* data, size_t size) {
    const size_t longest = size < 65 ? size : 65;
    for (size_t n = 0; n <= longest; ++n) {
        const auto exact = Exact(data, n);
        const std::string read = ReadTrace(0x00, exact.get(), n);
        Check(read.size() == 6 + 3 * n);
        if (n == 0) continue;
        // written counts the report-ID byte; a failed write (-1) traces the ID alone.
        for (int written : {int(n), 0, -1}) {
            const std::string w = WriteTrace(exact.get(), written);
            Check(w.size() == 6 + 3 * size_t(written > 1 ? written - 1 : 0));
        }
    }
    // A command of any length frames into 65 bytes behind report ID 0.
    const auto exact = Exact(data, size);
    const OutputFrame frame = FrameReport(exact.get(), size);
    Check(frame[0] == 0);
    for (size_t i = 1; i < frame.size(); ++i) Check(frame[i] == (i - 1 < size ? data[i - 1] : 0));
}

void CheckDescriptor(const uint8_t* data, size_t size) {
    const auto exact = Exact(data, size);
    const std::optional<ReportLengths> lengths = ParseReportDescriptor(exact.get(), size);
    if (size == 0) {
        Check(lengths && lengths->input == 0 && lengths->output == 0 && lengths->feature == 0 &&
              !lengths->numbered);
    }
    if (!lengths) return;
    // The items that parsed parse again after themselves (every Pop still finds its Push),
    // and reports only grow: the second pass adds bits, never takes any away.
    const auto twice = std::make_unique<uint8_t[]>(2 * size);
    for (size_t i = 0; i < 2 * size; ++i) twice[i] = data[i % size];
    const std::optional<ReportLengths> again = ParseReportDescriptor(twice.get(), 2 * size);
    Check(again.has_value());
    Check(again->input >= lengths->input && again->output >= lengths->output &&
          again->feature >= lengths->feature && again->numbered == lengths->numbered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckReplies(data, size);
    CheckTraces(data, size);
    CheckDescriptor(data, size);
    return 0;
}
