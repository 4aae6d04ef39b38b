#include "base/win32/Cp936.h"

#include <windows.h>

namespace padex::win32 {

namespace {

constexpr UINT kGbk = 936;

bool IsPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The characters of bytes, or nothing when any of them is invalid or private-use.
bool DecodeStrict(std::string_view bytes, std::wstring& out) {
    const int size = int(bytes.size());
    int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes.data(), size, w.data(), n);
    for (wchar_t c : w)
        if (IsPrivateUse(c)) return false;
    out += w;
    return true;
}

// The GBK form of text, or nothing when some character has none.
bool EncodeStrict(std::wstring_view text, std::string& out) {
    const int size = int(text.size());
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr,
                                &usedDefault);
    if (n <= 0 || usedDefault) return false;
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, text.data(), size, s.data(), n, nullptr,
                        nullptr);
    out += s;
    return true;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring Cp936ToWide(std::string_view bytes) {
    std::wstring out;
    if (bytes.empty() || DecodeStrict(bytes, out)) return out;
    // Something in it does not decode: character by character, one replacement per bad byte.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(wchar_t(b));
            ++i;
        } else if (i + 1 < bytes.size() && DecodeStrict(bytes.substr(i, 2), out)) {
            i += 2;
        } else {
            // A lone byte of its own (0x80 is the euro sign) or a byte that starts nothing.
            if (!DecodeStrict(bytes.substr(i, 1), out)) out.push_back(L'\xFFFD');
            ++i;
        }
    }
    return out;
}

std::string WideToCp936(std::wstring_view text) {
    std::string out;
    if (text.empty() || EncodeStrict(text, out)) return out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    while (i < text.size()) {
        size_t len = 1;
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) len = 2;
        const bool lone = len == 1 && (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]));
        if (lone || !EncodeStrict(text.substr(i, len), out)) out.push_back('?');
        i += len;
    }
    return out;
}

}  // namespace padex::win32
