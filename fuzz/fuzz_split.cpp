// Operation lines and list files: the field rule, the line rule, and the delay field.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ops/OperationList.h"
#include "ops/Runner.h"

namespace {

using namespace padex::ops;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Whether every byte of part appears in whole in the same order.
bool IsSubsequence(std::string_view part, std::string_view whole) {
    size_t j = 0;
    for (char c : part) {
        while (j < whole.size() && whole[j] != c) ++j;
        if (j == whole.size()) return false;
        ++j;
    }
    return true;
}

void CheckFields(std::string_view line) {
    const std::vector<std::string> fields = SplitOperationLine(line);
    const std::string_view text = line.substr(0, line.find('\0'));
    size_t total = 0;
    for (const std::string& f : fields) {
        // A field is the line's bytes with at most its quoting taken out, so the fields
        // together never hold more than the line.
        Check(IsSubsequence(f, text));
        Check(f.find('\0') == std::string::npos);
        total += f.size();
    }
    Check(total <= text.size());
    Check(fields.size() <= text.size() + 1);
}

// The add button's line cuts back into what was typed when no text holds a field break.
void CheckFormatRoundTrip(std::string_view text) {
    std::string plain[3];
    int k = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0xFF) {
            if (++k == 3) break;
        } else if (b > 0x20 && b < 0x7F && c != '|' && c != '"') {
            plain[k].push_back(c);
        }
    }
    if (plain[0].empty() || plain[1].empty() || plain[2].empty()) return;
    const std::vector<std::string> fields =
        SplitOperationLine(FormatOperationLine(plain[0], plain[1], plain[2]));
    Check(fields.size() == 3 && fields[0] == plain[0] && fields[1] == plain[1] &&
          fields[2] == plain[2]);
}

void CheckLines(std::string_view bytes) {
    const std::vector<std::string> lines = SplitTextLines(bytes);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    size_t joined = 0;
    for (const std::string& l : lines) {
        Check(l.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        joined += l.size();
    }
    // Every line but the last ends in at least one byte of its own.
    if (!lines.empty()) joined += lines.size() - 1;
    Check(joined <= text.size());
    // A file written from the lines reads back as the same lines.
    Check(SplitTextLines(OperationListText(lines)) == lines);
}

void CheckDelay(std::string_view text, std::string_view separator) {
    const std::optional<float> v = ParseDelay(text, separator);
    if (!v) return;
    Check(std::isfinite(*v));
    // Only digits, signs, exponent marks and the separator make a delay.
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        if (!separator.empty() && text.substr(i).starts_with(separator)) {
            plain.push_back('.');
            i += separator.size();
            continue;
        }
        const char c = text[i++];
        Check((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E');
        plain.push_back(c);
    }
    // Close to what the C library reads from the same number: within a few units of the
    // last place of a float, or both under the smallest normal float.
    const long double ref = std::strtold(plain.c_str(), nullptr);
    if (std::fabs(ref) < 1.2e-38L) {
        Check(std::fabs(*v) < 1.2e-38f);
    } else {
        Check(std::fabs(static_cast<long double>(*v) - ref) <= std::fabs(ref) * 1e-6L);
    }
    const long long ms = DelayMilliseconds(*v);
    if (*v >= 0) Check(ms >= 0);
    if (*v <= 0) Check(ms <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized copy: a read past the end of the bytes is a heap overflow.
    const std::vector<char> copy(data, data + size);
    const std::string_view bytes(copy.data(), copy.size());

    CheckFields(bytes);
    CheckFormatRoundTrip(bytes);
    CheckLines(bytes);

    // Decimal separators of the locales a desktop may run in, one of them two bytes.
    static constexpr std::string_view kSeparators[] = {".", ",", "\xD9\xAB", ""};
    const std::string_view separator = kSeparators[size ? data[0] % 4 : 0];
    CheckDelay(bytes.substr(size ? 1 : 0), separator);
    // A delay as the runner meets it: one field of a short line.
    if (bytes.size() <= 40) CheckDelay(bytes, ".");
    return 0;
}
