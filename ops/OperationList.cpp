#include "ops/OperationList.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/StrToInt.h"

namespace padex::ops {

namespace {

constexpr char kDelimiter = '|';
constexpr char kQuote = '"';

bool IsSeparator(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x01 && b <= 0x20;
}

bool IsLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// Length of the character at i: a lead byte takes the byte after it along, if there is one.
size_t CharLength(std::string_view s, size_t i) {
    return IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}

size_t SkipSeparators(std::string_view s, size_t i) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    return i;
}

// The quoted field starting at the quote at i; i ends after the closing quote, or at the
// end when there is none.
std::string QuotedField(std::string_view s, size_t& i) {
    std::string field;
    size_t lastCharLength = 0;  // of the last character taken, for an unclosed field
    ++i;
    while (i < s.size()) {
        if (s[i] == kQuote) {
            if (i + 1 < s.size() && s[i + 1] == kQuote) {
                field.push_back(kQuote);
                lastCharLength = 1;
                i += 2;
                continue;
            }
            ++i;
            return field;
        }
        const size_t n = CharLength(s, i);
        field.append(s.substr(i, n));
        lastCharLength = n;
        i += n;
    }
    // No closing quote: the field loses its last character.
    field.resize(field.size() - lastCharLength);
    return field;
}

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void Fail(const char* what, const QString& path) {
    throw AppError(QString::fromUtf8(what).arg(Shown(path)).toStdString());
}

// Makes room in the file for the new content before any of the earlier bytes is touched.
// On failure the file is as it was, and why says what stood in the way.
bool Reserve(QFile& file, qint64 oldSize, std::string_view text, QString* why) {
    const qint64 size = qint64(text.size());
#ifndef _WIN32
    const int rc = ::posix_fallocate(file.handle(), 0, off_t(size));
    if (rc == 0) return true;
    if (rc != EOPNOTSUPP && rc != ENOSYS && rc != EINVAL) {
        file.resize(oldSize);  // an allocation cut short may have grown it
        *why = QString::fromLocal8Bit(std::strerror(rc));
        return false;
    }
#endif
    // No reservation on this file system: the tail goes first, onto new room only.
    if (file.seek(oldSize) && file.write(text.data() + oldSize, size - oldSize) == size - oldSize)
        return true;
    *why = file.errorString();
    file.resize(oldSize);
    return false;
}

// For a folder that takes no new file: the existing file is rewritten where it is, but only
// once the room for the new content is sure, so a full disk leaves the earlier content
// whole. Only a regular file is written.
bool RewriteInPlace(const QString& path, std::string_view text, QString* why) {
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    // Read-write neither truncates nor creates; unbuffered, so a short write shows at once.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        *why = file.errorString();
        return false;
    }
    const qint64 oldSize = file.size();
    const qint64 size = qint64(text.size());
    if (size > oldSize && !Reserve(file, oldSize, text, why)) return false;
    if (!file.seek(0) || file.write(text.data(), size) != size || !file.resize(size)) {
        *why = file.errorString();
        return false;
    }
    return true;
}

[[noreturn]] void TooLarge(const QString& path, long long size) {
    throw AppError(QStringLiteral("File %1 is too large: %2 bytes (at most %3 MB)")
                       .arg(Shown(path))
                       .arg(size)
                       .arg(kMaxListFileBytes >> 20)
                       .toStdString());
}

// Reads a list file whole, up to the bound, accepting a regular file only: a FIFO, a device or a
// folder would block or never end. Even the open does not wait for a FIFO's writer. A board's
// trigger waits for this read, so it takes the system's calls directly.
std::string ReadRegularFile(const QString& path) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open file %1", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail("Cannot open file %1", path);
    }
    if (st.st_size > off_t(kMaxListFileBytes)) {
        ::close(fd);
        TooLarge(path, st.st_size);
    }
    std::string bytes;
    bytes.reserve(size_t(st.st_size));
    char buf[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, size_t(n));
            if (bytes.size() > kMaxListFileBytes) {  // it grew while being read
                ::close(fd);
                TooLarge(path, (long long)bytes.size());
            }
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            Fail("Cannot read file %1", path);
        }
    }
    ::close(fd);
    return bytes;
#else
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        Fail("Cannot open file %1", path);
    if (file.size() > qint64(kMaxListFileBytes)) TooLarge(path, file.size());
    const QByteArray bytes = file.read(qint64(kMaxListFileBytes) + 1);
    if (size_t(bytes.size()) > kMaxListFileBytes) TooLarge(path, bytes.size());
    if (file.error() != QFileDevice::NoError) Fail("Cannot read file %1", path);
    return std::string(bytes.constData(), size_t(bytes.size()));
#endif
}

}  // namespace

std::string FormatOperationLine(std::string_view kind, std::string_view parameter,
                                std::string_view delay) {
    std::string line;
    line.reserve(kind.size() + parameter.size() + delay.size() + 3);
    line.append(kind).append(" |").append(parameter).append("|").append(delay);
    return line;
}

std::vector<std::string> SplitOperationLine(std::string_view line) {
    // The line is a zero-terminated text to the rule: nothing after a zero byte counts.
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> fields;
    size_t i = SkipSeparators(line, 0);
    while (i < line.size()) {
        if (line[i] == kQuote) {
            fields.push_back(QuotedField(line, i));
        } else {
            const size_t start = i;
            while (i < line.size() && line[i] != kDelimiter && !IsSeparator(line[i]))
                i += CharLength(line, i);
            fields.emplace_back(line.substr(start, i - start));
        }
        i = SkipSeparators(line, i);
        if (i < line.size() && line[i] == kDelimiter) {
            if (i + 1 == line.size()) fields.emplace_back();
            i = SkipSeparators(line, i + 1);
        }
    }
    return fields;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string OperationListText(const std::vector<std::string>& lines) {
    size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& l : lines) text.append(l).append("\r\n");
    return text;
}

QString PinOperationFile(const QString& exeDir, int pin) {
    return exeDir + QString::number(pin) + QStringLiteral(".txt");
}

bool ReplaceFileContent(const QString& path, std::string_view bytes, QString* why) {
    QString reason;
    QSaveFile file(path);
    // Unbuffered, so a short write (a full disk) shows in the count below rather than being
    // lost in a flush.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.commit())
            return true;
        reason = file.errorString();  // the temporary file is removed, the old one kept
    } else {
        reason = file.errorString();
        // No new file beside it: a folder that takes none may still hold a writable file.
        if (RewriteInPlace(path, bytes, &reason)) return true;
    }
    if (why) *why = reason;
    return false;
}

void SaveOperationList(const QString& path, const std::vector<std::string>& lines) {
    if (!ReplaceFileContent(path, OperationListText(lines))) Fail("Cannot create file %1", path);
}

std::vector<std::string> LoadOperationList(const QString& path) {
    std::vector<std::string> lines = SplitTextLines(ReadRegularFile(path));
    if (lines.size() > kMaxListLines)
        throw AppError(QStringLiteral("File %1 has too many lines: %2 (at most %3)")
                           .arg(Shown(path))
                           .arg(qulonglong(lines.size()))
                           .arg(qulonglong(kMaxListLines))
                           .toStdString());
    return lines;
}

}  // namespace padex::ops
