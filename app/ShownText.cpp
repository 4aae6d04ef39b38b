#include "app/ShownText.h"
#include <QCoreApplication>

#include "base/Gbk.h"

namespace padex::app {

namespace {

QString CutMark(qsizetype leftOut, bool bytes) {
    return (bytes ? QCoreApplication::translate("ShownText", " …（另有%1字节）")
                  : QCoreApplication::translate("ShownText", " …（另有%1个字符）"))
        .arg(leftOut);
}

}  // namespace

QString ShownLine(const QString& line) {
    if (line.size() <= kMaxShownChars) return line;
    return line.left(kMaxShownChars) + CutMark(line.size() - kMaxShownChars, false);
}

QString ShownGbkLine(std::string_view bytes) {
    // A character takes one or two bytes: twice the shown count and one more decode to more
    // characters than are shown, so a lead byte cut off at the end is never among them.
    constexpr size_t kHead = size_t(2 * kMaxShownChars + 2);
    if (bytes.size() <= size_t(kMaxShownChars)) return GbkToQString(bytes);
    const QString head = GbkToQString(bytes.substr(0, kHead));
    if (head.size() <= kMaxShownChars) return head;  // all of it fitted after all
    qsizetype shown = kMaxShownChars;
    // Keep a surrogate pair whole (GBK has none, the decoder's output might one day).
    if (head.at(shown - 1).isHighSurrogate()) --shown;
    const std::string_view rest = bytes.substr(QStringToGbk(head.left(shown)).size());
    return head.left(shown) + CutMark(qsizetype(rest.size()), true);
}

}  // namespace padex::app
