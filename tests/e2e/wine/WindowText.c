/* Prints, as UTF-8, the text of the first child window of class argv[2] inside the top-level
 * window of class argv[1] (notepad: "Notepad" "Edit"); exit code 1 when there is none. The
 * end-to-end test under wine reads what the run typed into notepad with it. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HWND top = FindWindowW(argv[1], NULL);
    HWND child = top ? FindWindowExW(top, NULL, argv[2], NULL) : NULL;
    if (!child) return 1;
    wchar_t text[4096];
    const LRESULT n = SendMessageW(child, WM_GETTEXT, 4096, (LPARAM)text);
    char utf8[16384];
    const int m = WideCharToMultiByte(CP_UTF8, 0, text, (int)n, utf8, sizeof utf8, NULL, NULL);
    _setmode(_fileno(stdout), _O_BINARY); /* the text as it is, "\r\n" not doubled */
    fwrite(utf8, 1, (size_t)m, stdout);
    return 0;
}
