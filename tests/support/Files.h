/*
 * Moves a file's bytes in one call and turns a failed open into a test failure: the read carries
 * on and yields an empty string, while the write returns at once.
 */
#pragma once
// Whole-file reads and writes of bytes for tests.
#include <gtest/gtest.h>
#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace padex::test {

inline std::string ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

inline void WriteAll(const QString& path, std::string_view bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes.data(), qint64(bytes.size()));
}

}  // namespace padex::test
