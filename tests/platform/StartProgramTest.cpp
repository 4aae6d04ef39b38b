// Starting programs from command lines: split into words, no shell, detached.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/Gbk.h"
#include "platform/StartProgram.h"

namespace padex::platform {
namespace {

// The file's content once the started program has written it; empty after a generous wait.
std::string WaitForFile(const std::string& path, const std::string& expected) {
    std::string content;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        content = text.str();
        if (content == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return content;
}

class StartProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(StartProgramTest, QuotedArgumentStaysWhole) {
    const std::string out = path("out.txt");
    ASSERT_TRUE(StartProgramDetached("/bin/sh -c \"echo ok > " + out + "\""));
    EXPECT_EQ(WaitForFile(out, "ok\n"), "ok\n");
}

TEST_F(StartProgramTest, ProgramPathWithBlankInQuotes) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("my tools"));
    const std::string program = path("my tools/write ok");
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho started > \"$1\"\n";
    }
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string out = path("started.txt");
    ASSERT_TRUE(StartProgramDetached("\"" + program + "\" " + out));
    EXPECT_EQ(WaitForFile(out, "started\n"), "started\n");
}

// Without quotes, the longest leading run of words that names an executable file is the
// program, blanks and all; the rest are its arguments.
TEST_F(StartProgramTest, UnquotedProgramPathWithBlanks) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("my tools/sub dir"));
    const auto script = [&](const char* name, const char* body, bool executable = true) {
        const std::string p = path(name);
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        QFile::setPermissions(QString::fromStdString(p),
                              QFile::ReadOwner | QFile::WriteOwner |
                                  (executable ? QFile::ExeOwner : QFile::Permissions()));
        return p;
    };
    const std::string out = path("out.txt");
    const std::string run = script("my tools/run", "echo short > \"$2\"");
    const std::string runMe = script("my tools/run me", "echo long \"$1\" > \"$2\"");
    script("my tools/plain file", "echo never", false);
    struct Case {
        std::string line;
        std::string expected;  // in out.txt; empty: nothing starts
    } cases[] = {
        // The longer name wins over the shorter one it begins with.
        {runMe + " a " + out, "long a\n"},
        {"  " + run + " x " + out, "short\n"},
        {runMe + " \"two words\" " + out, "long two words\n"},
        // A file that may not run, or a folder, is no program: nothing starts.
        {path("my tools/plain file") + " " + out, ""},
        {path("my tools/sub dir") + " " + out, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(out);
        EXPECT_EQ(StartProgramDetached(Utf8ToGbk(c.line)), !c.expected.empty()) << c.line;
        if (!c.expected.empty()) {
            EXPECT_EQ(WaitForFile(out, c.expected), c.expected) << c.line;
        }
    }
}

// The command line is GBK; the program gets its arguments in the system's own encoding.
TEST_F(StartProgramTest, GbkCommandLineIsDecoded) {
    const std::string out = path("gbk.txt");
    const std::string line = Utf8ToGbk("/bin/sh -c \"printf %s 运行程序 > " + out + "\"");
    ASSERT_TRUE(StartProgramDetached(line));
    EXPECT_EQ(WaitForFile(out, "运行程序"), "运行程序");
}

TEST_F(StartProgramTest, NothingToStartReturnsFalse) {
    for (const char* line : {"", "   ", "/nonexistent/padex-program", "padex-no-such-program x"})
        EXPECT_FALSE(StartProgramDetached(line)) << line;
}

}  // namespace
}  // namespace padex::platform
