#include "app/AccessCode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace padex::app {

namespace {
const QString kKey = QStringLiteral("AccessCode");
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
}  // namespace

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length) {
    // RFC 8018, section 5.2, with HMAC-SHA256 as the pseudo-random function.
    constexpr int kBlockBytes = 32;
    QByteArray key;
    if (iterations < 1 || length < 1) return key;
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; key.size() < length; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        hmac.reset();
        hmac.addData(salt);
        hmac.addData(index, 4);
        QByteArray u = hmac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            hmac.reset();
            hmac.addData(u);
            u = hmac.result();
            for (int j = 0; j < kBlockBytes; ++j) t[j] = char(t[j] ^ u[j]);
        }
        key += t;
    }
    key.truncate(length);
    return key;
}

AccessCodeRecord HashAccessCode(const QString& code, const QByteArray& salt, int iterations) {
    AccessCodeRecord r;
    r.salt = salt;
    r.iterations = iterations;
    r.hash = Pbkdf2Sha256(code.toUtf8(), salt, iterations, kHashBytes);
    return r;
}

AccessCodeRecord NewAccessCodeRecord(const QString& code, int iterations) {
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    return HashAccessCode(code, salt, iterations);
}

QString FormatAccessCodeRecord(const AccessCodeRecord& r) {
    return QStringList{kScheme, QString::number(r.iterations),
                       QString::fromLatin1(r.salt.toBase64()),
                       QString::fromLatin1(r.hash.toBase64())}
        .join(QLatin1Char(':'));
}

bool ParseAccessCodeRecord(const QString& text, AccessCodeRecord& record) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxAccessCodeIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || (*salt).size() != kSaltBytes || (*hash).size() != kHashBytes)
        return false;
    record = {*salt, *hash, iterations};
    return true;
}

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // Every byte of the longer one is visited; only the lengths can be told apart by time.
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned x = i < a.size() ? uint8_t(a[i]) : 0u;
        const unsigned y = i < b.size() ? uint8_t(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

bool AccessCodeSetting::stored() const { return settings_.contains(kKey); }

bool AccessCodeSetting::matches(const QString& typed) const {
    // A settings file that cannot be read may hold a code of the owner's: the built-in one
    // must not stand in for it. Storing a new code repairs the file.
    if (settings_.status() != QSettings::NoError) return false;
    if (!stored()) return ConstantTimeEquals(typed.toUtf8(), kDefaultAccessCode.toUtf8());
    AccessCodeRecord record;
    if (!ParseAccessCodeRecord(settings_.value(kKey).toString(), record)) return false;
    return ConstantTimeEquals(HashAccessCode(typed, record.salt, record.iterations).hash,
                              record.hash);
}

bool MakeOwnerOnlyFile(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return false;
#ifdef Q_OS_UNIX
    // Created with its final mode, whatever the umask: the file is never readable by others,
    // not even for a moment.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool tight = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return tight;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
#endif
}

bool AccessCodeSetting::store(const QString& code, int iterations) {
    // The hash of a short code can be searched: other users may not read it. The settings
    // are written to a new file renamed over the old one, which takes the old file's mode:
    // so the file is owner-only before the hash goes into it.
#ifdef Q_OS_WIN
    const bool inFile = settings_.format() != QSettings::NativeFormat;  // else the registry
#else
    const bool inFile = true;
#endif
    if (inFile && !MakeOwnerOnlyFile(settings_.fileName())) return false;
    settings_.setValue(kKey, FormatAccessCodeRecord(NewAccessCodeRecord(code, iterations)));
    settings_.sync();
    // A format error is the old file's, which this write has replaced.
    return settings_.status() != QSettings::AccessError;
}

std::unique_ptr<QSettings> OpenUserSettings(const QString& file) {
    if (!file.isEmpty()) return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("padex"), QStringLiteral("padex-config"));
}

}  // namespace padex::app
