// The tests' entry, which doubles as the program the start test launches: with
// --write-command-line <file> it writes the command line it was given (UTF-8) and exits.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int WriteCommandLine() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    const std::wstring line = GetCommandLineW();
    int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), n, nullptr,
                        nullptr);
    FILE* f = _wfopen(argv[2], L"wb");
    if (!f) return 3;
    fwrite(utf8.data(), 1, utf8.size(), f);
    fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--write-command-line") return WriteCommandLine();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
