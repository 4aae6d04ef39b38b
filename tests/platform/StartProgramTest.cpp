// Starting programs from command lines: split into words, no shell, detached.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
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
