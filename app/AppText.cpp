#include "app/AppText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <cstring>
#include <limits>
#include <mutex>

namespace padex::app {

namespace {

// The time format without its time-zone name. The name comes with the brackets and blanks
// around it in many locales ("HH:mm:ss (t)", "[t] h:mm:ss"): they go with it. Quoted
// literal text is kept as it stands.
QString LongTimeFormat(const QLocale& locale) {
    return WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

}  // namespace

QString WithoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t')) ++i;
        // Brackets right around the name, with the blanks inside them, go with it.
        qsizetype before = out.size();
        while (before > 0 && out[before - 1].isSpace()) --before;
        qsizetype after = i + 1;
        while (after < format.size() && format[after].isSpace()) ++after;
        static const QString kOpen = QStringLiteral("([{"), kClose = QStringLiteral(")]}");
        if (before > 0 && after < format.size()) {
            const qsizetype open = kOpen.indexOf(out[before - 1]);
            if (open >= 0 && format[after] == kClose[open]) {
                --before;
                i = after;
            }
        }
        out.truncate(before);
    }
    return out.trimmed();
}

QString NowText(const QDateTime& at) {
    static const QLocale locale = QLocale::system();
    static const QString timeFormat = LongTimeFormat(locale);
    QString text = locale.toString(at.date(), QLocale::ShortFormat);
    // Midnight to the second: the stamp has no milliseconds, so neither has the test.
    const QTime t = at.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += QLatin1Char(' ') + locale.toString(at.time(), timeFormat);
    return text;
}

QString NowText() {
    // The stamp changes once a second; a burst of lines (a run's steps, a board's replies)
    // formats it once. Each thread keeps its own, and takes a new second's from the one
    // thread that formatted it first: a run's worker, one of several, seldom logs twice in
    // a second, and formatting the date costs it more than the rest of its first line.
    struct Stamp {
        qint64 second = std::numeric_limits<qint64>::min();
        QString text;
    };
    static std::mutex sharedMutex;
    static Stamp shared;
    thread_local Stamp own;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (now == own.second) return own.text;
    std::lock_guard lock(sharedMutex);
    if (shared.second != now) {
        shared.text = NowText(QDateTime::fromMSecsSinceEpoch(now * 1000));
        shared.second = now;
    }
    own = shared;
    return own.text;
}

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

QString DeviceListHint(int inaccessibleBoards) {
    if (inaccessibleBoards <= 0)
        return QCoreApplication::translate("AppText", "未找到设备：请插入 USB 按键板");
    return QCoreApplication::translate("AppText",
                                       "已检测到设备，但无权打开：请安装 udev 规则 "
                                       "60-padex-board.rules（软件包已自带），然后重新插拔设备");
}

QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

QString ExeDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

}  // namespace padex::app
