// The operation line format, the field rule and the list files.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

#include "base/Gbk.h"
#include "base/StrToInt.h"
#include "ops/OperationList.h"
#include "tests/support/Files.h"

using namespace padex;
using namespace padex::ops;
using Fields = std::vector<std::string>;
using Lines = std::vector<std::string>;
using padex::test::ReadAll;
using padex::test::WriteAll;

namespace {

std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

Lines InitialLines() {
    return {Gbk("运行程序 |notepad|2"), Gbk("按下键盘 |a|1"), Gbk("按下键盘 |[ENTER]|1"),
            Gbk("鼠标点击坐标 |333,290|1")};
}

}  // namespace

TEST(OperationLine, KindTextsAreTheirGbkBytes) {
    EXPECT_EQ(kKindRunProgram, Gbk("运行程序"));
    EXPECT_EQ(kKindPressKey, Gbk("按下键盘"));
    EXPECT_EQ(kKindClick, Gbk("鼠标点击坐标"));
}

TEST(OperationLine, FormatTakesTheTextsAsTheyAre) {
    EXPECT_EQ(FormatOperationLine(Gbk("鼠标点击坐标"), "0,0", "1"), Gbk("鼠标点击坐标 |0,0|1"));
    EXPECT_EQ(FormatOperationLine("k", "a b|c", ""), "k |a b|c|");
}

TEST(SplitOperationLine, Examples) {
    const std::string kLead = "\xD5\x7C";  // a GBK character whose second byte is '|'
    const struct {
        std::string line;
        Fields fields;
    } cases[] = {
        {Gbk("运行程序 |notepad|2"), {Gbk("运行程序"), "notepad", "2"}},
        {Gbk("按下键盘 |a|"), {Gbk("按下键盘"), "a", ""}},
        {"a||b", {"a", "", "b"}},
        {Gbk("鼠标点击坐标 |100, 200|1"), {Gbk("鼠标点击坐标"), "100,", "200", "1"}},
        {"x |c:\\Program Files\\app.exe|1", {"x", "c:\\Program", "Files\\app.exe", "1"}},
        // blanks and control bytes separate; leading ones are skipped
        {" \t a\001b", {"a", "b"}},
        {"", {}},
        {"   ", {}},
        // a delimiter at the start gives an empty first field, at the very end an empty last
        // one, but followed only by blanks nothing
        {"|a", {"", "a"}},
        {"a|", {"a", ""}},
        {"a| ", {"a"}},
        {"|", {"", ""}},
        // quoted fields
        {"k |\"c:\\Program Files\\a|b.exe\"|1", {"k", "c:\\Program Files\\a|b.exe", "1"}},
        {"\"say \"\"hi\"\"\"|1", {"say \"hi\"", "1"}},
        {"\"\"|1", {"", "1"}},
        {"\"abc", {"ab"}},
        {"\"a\"\"b", {"a\""}},
        {"\"", {""}},
        {"\"ab\"cd|e", {"ab", "cd", "e"}},
        {"a\"b|c", {"a\"b", "c"}},
        // the second byte 0x7C of a double-byte character is no delimiter
        {"k |" + kLead + "x|1", {"k", kLead + "x", "1"}},
        {"\"" + kLead + "\"|1", {kLead, "1"}},
        // an unclosed quoted field loses its last character, a double-byte one whole
        {"\"a" + kLead, {"a"}},
        // a lead byte at the very end stands alone
        {"a\xD5", {"a\xD5"}},
        // a zero byte ends the text
        {std::string("a|b\0|c", 6), {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitOperationLine(c.line), c.fields) << c.line;
}

TEST(ReadingRule, LineEndsAndZeroByte) {
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},  // an empty line inside is an item
        {"a\n\rb", {"a", "", "b"}},    // LF then CR are two line ends
        {"\r\n", {""}},
        {"", {}},
        {std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},
        {std::string("\0a", 2), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

TEST(OperationListText, EveryLineEndsInCrLf) {
    EXPECT_EQ(OperationListText({}), "");
    EXPECT_EQ(OperationListText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(PinOperationFile, ExeDirPinTxt) {
    EXPECT_EQ(PinOperationFile("/opt/tool/", 3), "/opt/tool/3.txt");
    EXPECT_EQ(PinOperationFile("C:\\tools\\", 11), "C:\\tools\\11.txt");
    EXPECT_EQ(PinOperationFile("/x/", 0), "/x/0.txt");
    EXPECT_EQ(PinOperationFile("/x/", 255), "/x/255.txt");
}

class ListFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(ListFiles, InitialLinesAre82BytesAndReadBack) {
    const QString p = path("3.txt");
    SaveOperationList(p, InitialLines());
    const std::string bytes = ReadAll(p);
    EXPECT_EQ(bytes.size(), 82u);
    EXPECT_EQ(bytes, OperationListText(InitialLines()));
    EXPECT_EQ(LoadOperationList(p), InitialLines());
}

TEST_F(ListFiles, EmptyListGivesAnEmptyFileAndBack) {
    const QString p = path("empty");
    SaveOperationList(p, {});
    EXPECT_EQ(QFileInfo(p).size(), 0);
    EXPECT_TRUE(LoadOperationList(p).empty());
}

TEST_F(ListFiles, OtherEncodingsRoundTripByteForByte) {
    // UTF-8 text, a stray byte and a CR-less tail: nothing is converted either way.
    const std::string utf8 = "运行程序 |notepad|2\r\n\xFF\x80 |x|1\r\n鼠标点击坐标 |1,2|1\r\n";
    const QString p = path("utf8.txt");
    WriteAll(p, utf8);
    const Lines lines = LoadOperationList(p);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "运行程序 |notepad|2");
    const QString q = path("copy.txt");
    SaveOperationList(q, lines);
    EXPECT_EQ(ReadAll(q), utf8);
}

TEST_F(ListFiles, SaveReplacesAnExistingFileUnderItsExactName) {
    const QString p = path("noextension");
    WriteAll(p, "old old old old\r\n");
    SaveOperationList(p, {"new"});
    EXPECT_EQ(ReadAll(p), "new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"noextension"});
}

#ifndef _WIN32  // a file-size limit and POSIX permissions
TEST_F(ListFiles, FailedSaveLeavesTheOldFileWhole) {
    const QString p = path("pin.txt");
    SaveOperationList(p, {"keep me"});
    // A file-size limit makes the write of the new content fail halfway, for root as well.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string what;
    try {
        SaveOperationList(p, Lines(50, "a line longer than the limit allows"));
    } catch (const AppError& e) {
        what = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(what, "Cannot create file " + p.toStdString());
    EXPECT_EQ(ReadAll(p), "keep me\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pin.txt"});
}

TEST_F(ListFiles, FolderWithoutWriteAccessStillTakesItsWritableFile) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString p = path("ro/pin.txt");
    WriteAll(p, "old\r\n");
    using P = QFileDevice;
    const auto all = [](P::Permissions owner) {
        return owner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther;
    };
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all(P::ReadOwner | P::WriteOwner | P::ExeOwner)));
    ASSERT_TRUE(QFile::setPermissions(path("ro"), all(P::ReadOwner | P::ExeOwner)));
    ASSERT_TRUE(QFile::setPermissions(p, P::ReadOwner | P::WriteOwner | P::ReadGroup |
                                             P::WriteGroup | P::ReadOther | P::WriteOther));
    EXPECT_EXIT(
        {
            // Permission bits bind only a user other than root.
            if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(3);
            int code = 0;
            try {
                SaveOperationList(p, {"new"});
            } catch (const AppError&) {
                code = 1;
            }
            try {
                SaveOperationList(path("ro/other.txt"), {"x"});
                code = 2;  // a new file must not appear in that folder
            } catch (const AppError&) {
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(p), "new\r\n");
}

// A folder that takes no new file, on a small file system that is full: the list file in it
// is rewritten in place only where the new content fits, and is never cut short.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
        root_ = dir_.filePath("fs");
        ASSERT_TRUE(QDir(dir_.path()).mkdir("fs"));
        if (::mount("tmpfs", root_.toLocal8Bit().constData(), "tmpfs", 0, "size=64k,mode=0755") !=
            0)
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        mounted_ = true;
        ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);  // the user gets in
        ASSERT_TRUE(QDir(root_).mkdir("ro"));
        WriteAll(file(), "old list\r\n");
        ASSERT_EQ(::chmod(file().toLocal8Bit().constData(), 0666), 0);
        ASSERT_EQ(::chmod((root_ + "/ro").toLocal8Bit().constData(), 0555), 0);
        // Fill what is left.
        QFile filler(root_ + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const std::string block(4096, 'f');
        while (filler.write(block.data(), qint64(block.size())) == qint64(block.size())) {
        }
    }
    void TearDown() override {
        if (mounted_) ::umount2(root_.toLocal8Bit().constData(), MNT_DETACH);
    }
    QString file() const { return root_ + "/ro/pin.txt"; }

    // The save as an ordinary user, whom the folder's permission bits bind: 0 saved,
    // 1 refused, 3 no such user.
    static void SaveAsUser(const QString& path, const Lines& lines, int expected) {
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
                int code = 0;
                try {
                    SaveOperationList(path, lines);
                } catch (const AppError&) {
                    code = 1;
                }
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(expected), "");
    }

    QTemporaryDir dir_;
    QString root_;
    bool mounted_ = false;
};

TEST_F(FullDisk, SaveThatDoesNotFitKeepsTheEarlierFile) {
    SaveAsUser(file(), Lines(2000, "a line that needs room the disk does not have"), 1);
    EXPECT_EQ(ReadAll(file()), "old list\r\n");
    // What fits in the room the file has already goes in.
    SaveAsUser(file(), {"new", "list"}, 0);
    EXPECT_EQ(ReadAll(file()), "new\r\nlist\r\n");
}

// Any file put in place this way (the picker's region as well): content that does not fit
// is refused with the system's reason, and the earlier content stays whole.
TEST_F(FullDisk, ReplacedContentThatDoesNotFitSaysWhyAndKeepsTheOld) {
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
            QString why;
            if (ReplaceFileContent(file(), std::string(64 * 1024, 'B'), &why)) std::_Exit(1);
            std::_Exit(why == "No space left on device" ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(file()), "old list\r\n");
}
#endif  // _WIN32

TEST_F(ListFiles, ErrorsNameThePath) {
    const QString missing = path("missing/x.txt");
    EXPECT_THROW(
        {
            try {
                LoadOperationList(missing);
            } catch (const AppError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Cannot open file " + QDir::toNativeSeparators(missing).toStdString());
                throw;
            }
        },
        AppError);
    EXPECT_THROW(
        {
            try {
                SaveOperationList(missing, {"a"});
            } catch (const AppError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Cannot create file " + QDir::toNativeSeparators(missing).toStdString());
                throw;
            }
        },
        AppError);
    EXPECT_THROW(LoadOperationList(dir.path()), AppError);      // a folder is no list file
    EXPECT_THROW(SaveOperationList(dir.path(), {}), AppError);  // nor can it become one
}

#ifndef _WIN32  // FIFOs and device nodes
// Only a regular file is a list: a FIFO nobody writes to must not hold the caller (the
// window's thread), nor may a device be read without end.
TEST_F(ListFiles, OnlyRegularFilesLoad) {
    const QString fifo = path("7.txt");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& p :
         {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"), dir.path()}) {
        std::string what;
        try {
            LoadOperationList(p);
        } catch (const AppError& e) {
            what = e.what();
        }
        EXPECT_EQ(what, "Cannot open file " + p.toStdString());
    }
}
#endif  // _WIN32

// A list beyond the bounds is refused with its size named, and read no further: a sparse
// file of 2 GB is turned away without its bytes being read.
TEST_F(ListFiles, ListsBeyondTheBoundsAreRefused) {
    const auto refusal = [](const QString& p) {
        try {
            LoadOperationList(p);
        } catch (const AppError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const QString sparse = path("1.txt");
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    EXPECT_EQ(refusal(sparse), "File " + QDir::toNativeSeparators(sparse).toStdString() +
                                   " is too large: 2147483648 bytes (at most 16 MB)");

    const QString atBound = path("2.txt");
    {
        QFile f(atBound);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(
            f.write(std::string(kMaxListFileBytes, 'a').c_str(), qint64(kMaxListFileBytes)));
    }
    EXPECT_EQ(LoadOperationList(atBound).size(), 1u);  // the bound itself still loads

    const QString manyLines = path("3.txt");
    {
        QFile f(manyLines);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (size_t i = 0; i < kMaxListLines + 1; ++i) f.write("a\n", 2);
    }
    EXPECT_EQ(refusal(manyLines), "File " + QDir::toNativeSeparators(manyLines).toStdString() +
                                      " has too many lines: 100001 (at most 100000)");
    SaveOperationList(manyLines, std::vector<std::string>(kMaxListLines, "a"));
    EXPECT_EQ(LoadOperationList(manyLines).size(), kMaxListLines);
}
