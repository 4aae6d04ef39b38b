/*
 * Reads and writes text on the standard streams without losing characters to the Windows console's
 * code page. On Windows, a stream whose handle is a console goes through the wide-character
 * console calls, while files and pipes get UTF-8 through stdio. Elsewhere text is written in the
 * locale's encoding and IsConsoleInput is false, which sends callers to stdio instead of
 * ReadConsoleLine.
 */
#include "app/ConsoleText.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace padex::app {

#ifdef _WIN32
namespace {

HANDLE HandleOf(std::FILE* f) {
    const int fd = _fileno(f);
    return fd < 0 ? INVALID_HANDLE_VALUE : HANDLE(_get_osfhandle(fd));
}

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode);
}

bool LeadsSomewhere(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
    const bool in = LeadsSomewhere(STD_INPUT_HANDLE), out = LeadsSomewhere(STD_OUTPUT_HANDLE),
               err = LeadsSomewhere(STD_ERROR_HANDLE);
    if (in && out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console
    // A stream already redirected to a file or pipe is left alone. SetStdHandle lets later
    // GetStdHandle calls, such as NoEcho's, find the reopened console.
    if (!in && std::freopen("CONIN$", "r", stdin)) SetStdHandle(STD_INPUT_HANDLE, HandleOf(stdin));
    if (!out && std::freopen("CONOUT$", "w", stdout))
        SetStdHandle(STD_OUTPUT_HANDLE, HandleOf(stdout));
    if (!err && std::freopen("CONOUT$", "w", stderr))
        SetStdHandle(STD_ERROR_HANDLE, HandleOf(stderr));
}

void WriteText(std::FILE* out, const QString& text) {
    // Bytes still buffered in out must appear before text written straight to the console handle.
    std::fflush(out);
    const HANDLE h = HandleOf(out);
    if (IsConsole(h)) {
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        for (size_t at = 0; at < wide.size(); at += written) {
            // 40,000 units go out as 16,384, 16,384 and 7,232 when each call writes its whole
            // chunk; a call that writes none ends the loop, which would otherwise never advance.
            const DWORD chunk = DWORD(std::min<size_t>(wide.size() - at, 16384));
            if (!WriteConsoleW(h, wide.data() + at, chunk, &written, nullptr) || !written) break;
        }
        return;
    }
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
}

std::optional<QString> ReadConsoleLine(std::FILE* in, int maxChars, bool& tooLong) {
    tooLong = false;
    const HANDLE h = HandleOf(in);
    std::wstring line;
    bool any = false;
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        if (!ReadConsoleW(h, &c, 1, &got, nullptr) || got == 0) break;
        any = true;
        if (c == L'\n' || c == L'\x1A') break;  // Enter, or Ctrl+Z
        if (c == L'\r') continue;
        if (line.size() < size_t(maxChars))
            line += c;
        else
            tooLong = true;
    }
    // Both cases give nullopt, and tooLong tells a refused line from the end of input. Enter alone
    // sets any and gives an empty string.
    if (!any || tooLong) return std::nullopt;
    return QString::fromStdWString(line);
}

bool IsTerminal(std::FILE* in) { return IsConsole(HandleOf(in)) || _isatty(_fileno(in)); }

bool IsConsoleInput(std::FILE* in) { return IsConsole(HandleOf(in)); }

#else

void UseParentConsole() {}

void WriteText(std::FILE* out, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fflush(out);
}

std::optional<QString> ReadConsoleLine(std::FILE*, int, bool& tooLong) {
    tooLong = false;
    return std::nullopt;
}

bool IsTerminal(std::FILE* in) { return isatty(fileno(in)); }

bool IsConsoleInput(std::FILE*) { return false; }

#endif

}  // namespace padex::app
