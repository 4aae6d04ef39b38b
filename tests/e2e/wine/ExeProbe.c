/* What the end-to-end tests of the shipped copies ask of Windows itself, printed as UTF-8:
 *   ExeProbe modules <window title>   the file of every module loaded by the window's process
 *   ExeProbe version <exe>            CompanyName, LegalCopyright, FileVersion of its resource
 *   ExeProbe icon <exe>               the sizes of its icon's images (256 for 256 px)
 *   ExeProbe manifest <exe>           its embedded manifest
 *   ExeProbe state <window title>     none, hidden, minimised or shown
 *   ExeProbe minimise <window title>  the minimise command of its system menu
 * Exit code 1 when the window, the file or the resource is not there. */
#include <windows.h>
/* after windows.h, whose types it uses */
#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>

static void Put(const wchar_t* text) {
    char utf8[8192];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    if (n > 1) fwrite(utf8, 1, (size_t)(n - 1), stdout);
    fputc('\n', stdout);
}

static int Modules(const wchar_t* title) {
    HWND window = FindWindowW(NULL, title);
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid)) return 1;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return 1;
    HMODULE modules[1024];
    DWORD bytes = 0;
    if (!EnumProcessModulesEx(process, modules, sizeof modules, &bytes, LIST_MODULES_ALL)) return 1;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 1024; ++i) {
        wchar_t name[MAX_PATH];
        if (GetModuleFileNameExW(process, modules[i], name, MAX_PATH)) Put(name);
    }
    CloseHandle(process);
    return 0;
}

static int Version(const wchar_t* exe) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
    if (!size) return 1;
    void* data = malloc(size);
    if (!data || !GetFileVersionInfoW(exe, 0, size, data)) return 1;
    const wchar_t* keys[] = {L"CompanyName", L"LegalCopyright", L"FileVersion"};
    for (int i = 0; i < 3; ++i) {
        wchar_t path[128];
        swprintf(path, 128, L"\\StringFileInfo\\080404b0\\%ls", keys[i]);
        wchar_t* value = NULL;
        UINT n = 0;
        wchar_t line[1024];
        swprintf(line, 1024, L"%ls=%ls", keys[i],
                 VerQueryValueW(data, path, (void**)&value, &n) && value ? value : L"");
        Put(line);
    }
    free(data);
    return 0;
}

#pragma pack(push, 2)
typedef struct {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
} IconEntry;
#pragma pack(pop)

static HMODULE Open(const wchar_t* exe) {
    return LoadLibraryExW(exe, NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

/* The first icon group's name: a number, or a string copied out (it lives only during the
 * call). */
static wchar_t firstName[256];
static BOOL CALLBACK FirstName(HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR out) {
    (void)m, (void)type;
    if (IS_INTRESOURCE(name)) {
        *(LPWSTR*)out = name;
    } else {
        wcsncpy(firstName, name, 255);
        *(LPWSTR*)out = firstName;
    }
    return FALSE;
}

static int Icon(const wchar_t* exe) {
    HMODULE m = Open(exe);
    LPWSTR name = NULL;
    if (!m) return 1;
    EnumResourceNamesW(m, (LPCWSTR)RT_GROUP_ICON, FirstName, (LONG_PTR)&name);
    HRSRC r = name ? FindResourceW(m, name, (LPCWSTR)RT_GROUP_ICON) : NULL;
    const BYTE* dir = r ? (const BYTE*)LockResource(LoadResource(m, r)) : NULL;
    if (!dir) return 1;
    const WORD count = *(const WORD*)(dir + 4);
    for (WORD i = 0; i < count; ++i) {
        const IconEntry* e = (const IconEntry*)(dir + 6 + 14 * i);
        printf("%d\n", e->width ? e->width : 256);
    }
    return 0;
}

static int Manifest(const wchar_t* exe) {
    HMODULE m = Open(exe);
    HRSRC r = m ? FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : NULL;
    const char* text = r ? (const char*)LockResource(LoadResource(m, r)) : NULL;
    if (!text) return 1;
    fwrite(text, 1, SizeofResource(m, r), stdout);
    return 0;
}

static int State(const wchar_t* title) {
    HWND window = FindWindowW(NULL, title);
    puts(!window                    ? "none"
         : !IsWindowVisible(window) ? "hidden"
         : IsIconic(window)         ? "minimised"
                                    : "shown");
    return 0;
}

static int Minimise(const wchar_t* title) {
    HWND window = FindWindowW(NULL, title);
    return window && PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    if (!wcscmp(argv[1], L"modules")) return Modules(argv[2]);
    if (!wcscmp(argv[1], L"version")) return Version(argv[2]);
    if (!wcscmp(argv[1], L"icon")) return Icon(argv[2]);
    if (!wcscmp(argv[1], L"manifest")) return Manifest(argv[2]);
    if (!wcscmp(argv[1], L"state")) return State(argv[2]);
    if (!wcscmp(argv[1], L"minimise")) return Minimise(argv[2]);
    return 2;
}
