#include "app/AppText.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstring>

namespace padex::app {

namespace {

// The long time format without the time-zone name that Qt's long format carries, so the
// stamp reads like "14:03:05".
QString LongTimeFormat(const QLocale& locale) {
    QString f = locale.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

}  // namespace

QString NowText(const QDateTime& at) {
    static const QLocale locale = QLocale::system();
    static const QString timeFormat = LongTimeFormat(locale);
    QString text = locale.toString(at.date(), QLocale::ShortFormat);
    if (at.time() != QTime(0, 0, 0))
        text += QLatin1Char(' ') + locale.toString(at.time(), timeFormat);
    return text;
}

QString NowText() { return NowText(QDateTime::currentDateTime()); }

QString BuildDateText(const char* d) {
    if (!d || std::strlen(d) != 11) return {};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(d, kMonths[m], 3) == 0) month = m + 1;
    int day = d[5] - '0';
    if (d[4] != ' ') day += 10 * (d[4] - '0');
    int year = 0;
    for (int i = 7; i <= 10; ++i) year = year * 10 + (d[i] - '0');
    return QString::asprintf("%d-%02d-%02d", year, month, day);
}

QString BuildDateText() { return BuildDateText(__DATE__); }

QString DeviceListHint(int inaccessibleBoards, LanguageVariant language) {
    const bool english = language == LanguageVariant::English;
    if (inaccessibleBoards <= 0)
        return english ? QStringLiteral("No board found: plug in the USB key-trigger board")
                       : QStringLiteral("未找到设备：请插入 USB 按键板");
    return english ? QStringLiteral(
                         "A board is attached but may not be opened: install the udev "
                         "rule 60-padex-board.rules (the package installs it), then "
                         "replug the board")
                   : QStringLiteral(
                         "已检测到设备，但无权打开：请安装 udev 规则 "
                         "60-padex-board.rules（软件包已自带），然后重新插拔设备");
}

QString ExeDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

}  // namespace padex::app
