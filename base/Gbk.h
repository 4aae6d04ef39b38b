#pragma once
// The board, the operation files, Lua strings and UDP payloads speak code page 936 (GBK).
// Bytes stay bytes everywhere; this is the one place that turns them into text for display
// and back.
#include <QString>
#include <string>
#include <string_view>

namespace padex {

// Decodes GBK bytes. A byte sequence that is not GBK shows as U+FFFD per undecodable byte,
// so a line of another encoding still shows "as well as it can".
QString GbkToQString(std::string_view bytes);

// Encodes text to GBK. A character without a GBK form becomes "?".
std::string QStringToGbk(const QString& text);

// UTF-8 helpers for messages built below the widget layer.
inline std::string GbkToUtf8(std::string_view bytes) { return GbkToQString(bytes).toStdString(); }
inline std::string Utf8ToGbk(std::string_view utf8) {
    return QStringToGbk(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

}  // namespace padex
