/*
 * Asks for a new access code on the console and saves it through AccessCodeSetting.
 * SetAccessCodeCommand turns echo off when the input is a terminal, has AskCode read the code
 * twice, and stores it only if the two trimmed entries match and are not empty. AskCode picks the
 * reader: ReadConsoleLine for a Windows console, ReadLine for other input. Each failure writes its
 * message to err and returns 1.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QSettings>
#include <optional>
#include <string>

#include "app/AccessCode.h"
#include "app/ConsoleText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace padex::app {

namespace {

void Print(std::FILE* out, const QString& text) { WriteText(out, text); }

// Echo of the terminal off while it lives, on again after.
class NoEcho {
public:
    explicit NoEcho(std::FILE* in) {
#ifdef _WIN32
        (void)in;
        handle_ = GetStdHandle(STD_INPUT_HANDLE);
        // Stays false unless the mode was both read and changed, so the destructor never restores
        // a mode that was not saved.
        on_ = GetConsoleMode(handle_, &mode_) &&
              SetConsoleMode(handle_, mode_ & ~DWORD(ENABLE_ECHO_INPUT));
#else
        fd_ = fileno(in);
        if (tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // ECHONL still echoes the newline with ECHO off, so the next prompt starts on a fresh
            // line.
            quiet.c_lflag |= ECHONL;
            // TCSAFLUSH also discards input typed but not yet read, so keys pressed before this
            // point are not taken for the code.
            on_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~NoEcho() {
        if (!on_) return;
#ifdef _WIN32
        SetConsoleMode(handle_, mode_);
#else
        tcsetattr(fd_, TCSAFLUSH, &saved_);
#endif
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    bool on_ = false;
#ifdef _WIN32
    HANDLE handle_ = nullptr;
    DWORD mode_ = 0;
#else
    int fd_ = -1;
    termios saved_{};
#endif
};

enum class Read { Line, End, TooLong };

// One line without its line end. A line longer than the bound is read to its end and refused.
Read ReadLine(std::FILE* in, std::string& line) {
    line.clear();
    bool tooLong = false;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (line.size() < size_t(kMaxAccessCodeLine))
            line += char(c);
        else
            tooLong = true;
    }
    // Only an input with nothing left is the end: a last line without a line end still counts as a
    // line.
    if (c == EOF && line.empty() && !tooLong) return Read::End;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong ? Read::TooLong : Read::Line;
}

// Gives the code, or nullopt with the message in problem. An empty line is a success here, so the
// caller has to refuse it.
std::optional<QString> AskCode(std::FILE* in, std::FILE* err, bool terminal, const QString& prompt,
                               QString& problem) {
    if (terminal) Print(err, prompt);
    std::string line;
    Read r = Read::Line;
    std::optional<QString> typed;
    if (IsConsoleInput(in)) {
        // The console's own characters, whatever its code page; its Enter was not echoed.
        bool tooLong = false;
        typed = ReadConsoleLine(in, kMaxAccessCodeLine, tooLong);
        r = typed ? Read::Line : tooLong ? Read::TooLong : Read::End;
        Print(err, QStringLiteral("\n"));
    } else {
        r = ReadLine(in, line);
    }
    if (r == Read::End) {
        problem = QCoreApplication::translate("CommandLine", "没有读到访问码，未保存。\n");
        return std::nullopt;
    }
    if (r == Read::TooLong) {
        problem = QCoreApplication::translate("CommandLine", "访问码太长，未保存。\n");
        return std::nullopt;
    }
    // typed is set only by the console branch; bytes from ReadLine are decoded in the locale's
    // encoding.
    return typed ? *typed : QString::fromLocal8Bit(line);
}

}  // namespace

int SetAccessCodeCommand(QSettings& settings, std::FILE* in, std::FILE* err) {
    const bool terminal = IsTerminal(in);
    // Off for both entries: nothing typed between them is shown either.
    std::optional<NoEcho> quiet;
    // As a local, quiet restores the echo on every return path below.
    if (terminal) quiet.emplace(in);
    QString problem;
    const std::optional<QString> first = AskCode(
        in, err, terminal, QCoreApplication::translate("CommandLine", "新的访问码："), problem);
    // Stays empty when the first read failed, so problem keeps that read's message.
    std::optional<QString> second;
    if (first)
        second = AskCode(in, err, terminal,
                         QCoreApplication::translate("CommandLine", "再输入一次："), problem);
    if (!first || !second) {
        Print(err, problem);
        return 1;
    }
    // The window compares the typed code without its outer blanks; the stored one is the same.
    const QString code = TrimBlanks(*first);
    if (code != TrimBlanks(*second)) {
        Print(err,
              QCoreApplication::translate("CommandLine", "两次输入的访问码不一致，未保存。\n"));
        return 1;
    }
    // Two entries of nothing but blanks match each other and arrive here as an empty code.
    if (code.isEmpty()) {
        Print(err, QCoreApplication::translate("CommandLine", "访问码不能为空，未保存。\n"));
        return 1;
    }
    if (!AccessCodeSetting(settings).store(code)) {
        Print(err, QCoreApplication::translate("CommandLine", "无法保存访问码：") +
                       settings.fileName() + QLatin1Char('\n'));
        return 1;
    }
    Print(err, QCoreApplication::translate("CommandLine", "访问码已保存：") + settings.fileName() +
                   QLatin1Char('\n'));
    return 0;
}

}  // namespace padex::app
