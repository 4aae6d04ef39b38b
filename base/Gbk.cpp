#include "base/Gbk.h"

#ifdef _WIN32
#include "base/win32/Cp936.h"
#else
#include <iconv.h>
#include <cerrno>
#endif

namespace padex {

#ifdef _WIN32

QString GbkToQString(std::string_view bytes) {
    const std::wstring w = win32::Cp936ToWide(bytes);
    return QString::fromWCharArray(w.data(), qsizetype(w.size()));
}

std::string QStringToGbk(const QString& text) { return win32::WideToCp936(text.toStdWString()); }

#else

namespace {

// An iconv descriptor carries shift state, so none is shared between threads: each thread
// opens one per direction at its first conversion and resets it before every conversion.
// Opening one costs 15 to 35 us on a cold path, which a board's trigger would pay for every
// line a run logs.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    // Back to the initial state, as a descriptor just opened.
    Iconv& reset() {
        if (ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return *this;
    }

private:
    iconv_t cd_;
};

Iconv& FromGbk() {
    thread_local Iconv cv("UTF-8", "CP936");
    return cv.reset();
}

Iconv& ToGbk() {
    thread_local Iconv cv("CP936", "UTF-8");
    return cv.reset();
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Converts all of in into out. Where a sequence cannot be converted, skip writes what stands
// for it and steps in past it; the conversion then starts afresh.
template <typename Skip>
void ConvertAll(Iconv& cv, char* in, size_t inLeft, std::string& out, Skip skip) {
    char buf[256];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cv.get(), &in, &inLeft, &o, &oLeft);
        out.append(buf, size_t(o - buf));
        if (r == size_t(-1) && errno != E2BIG) {
            skip(in, inLeft, out);
            iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
}

}  // namespace

QString GbkToQString(std::string_view bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    Iconv& cv = FromGbk();
    if (!cv.ok()) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::string out;
    out.reserve(bytes.size() * 2);
    ConvertAll(cv, const_cast<char*>(bytes.data()), bytes.size(), out,
               [](char*& in, size_t& inLeft, std::string& o) {
                   // Undecodable or truncated: one replacement character, then go on with
                   // the next byte.
                   o.append("\xEF\xBF\xBD");
                   ++in;
                   --inLeft;
               });
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

std::string QStringToGbk(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (IsAscii(std::string_view(utf8.constData(), size_t(utf8.size()))))
        return std::string(utf8.constData(), size_t(utf8.size()));
    Iconv& cv = ToGbk();
    if (!cv.ok()) return std::string(utf8.constData(), size_t(utf8.size()));
    std::string out;
    ConvertAll(cv, utf8.data(), size_t(utf8.size()), out,
               [](char*& in, size_t& inLeft, std::string& o) {
                   // No GBK form: skip the whole UTF-8 sequence, write "?".
                   o.push_back('?');
                   do {
                       ++in;
                       --inLeft;
                   } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
               });
    return out;
}

#endif

}  // namespace padex
