/*
 * Fills a local command report from the script's texts and hands it to the caller only once both
 * the kind and the byte count fit, so a rejected call leaves payload empty.
 */
#include "script/HidPayload.h"

#include "keys/Usage.h"

namespace padex::script {

HidCall BuildHidCall(std::string_view kind, std::string_view hex, bool autoRelease) {
    HidCall call;
    device::CommandReport report{};
    report[0] = 0x2E;
    report[1] = 0x0B;
    report[4] = autoRelease ? 1 : 0;
    call.logAutoRelease = autoRelease;

    // Kind byte and report length are those of the keyboard, multimedia and mouse pages.
    struct Kind {
        std::string_view word;
        uint8_t code;
        uint8_t length;
    };
    static constexpr Kind kKinds[] = {{"KEYBOARD", 0, 8}, {"MEDIAKB", 8, 8}, {"MOUSE", 2, 4}};
    const Kind* found = nullptr;
    // No break on a match: "KEYBOARD MOUSE" ends as MOUSE and then needs 4 bytes, not 8.
    for (const Kind& k : kKinds)
        if (kind.find(k.word) != std::string_view::npos) found = &k;
    if (!found) return call;
    report[8] = found->code;
    report[9] = found->length;

    uint8_t scratch[kHidScratchBytes] = {};
    const size_t count = keys::ParseHexBytes(hex, scratch, sizeof scratch);
    if (count != found->length) {
        call.wrongLength = true;
        return call;
    }
    // count equals the kind's length here, which bounds the copy: a mouse report fills report[10]
    // to report[13], the 8-byte kinds go up to report[17].
    for (size_t i = 0; i < count; ++i) report[10 + i] = scratch[i];
    call.payload = report;
    return call;
}

}  // namespace padex::script
