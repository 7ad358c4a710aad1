// Holds a file open the way some Windows programs do (an editor, a spreadsheet, a backup tool):
// without sharing it, so that nothing else can read, write or replace it meanwhile. Prints
// "held" once the file is open and keeps it so until a line comes on standard input (or it
// ends).
//
// Usage: e2e_hold_file <file>; status 1 when the file could not be opened.
#include <cstdio>
#include <windows.h>

#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) return 2;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(argv);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::puts("held");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    CloseHandle(file);
    return 0;
}
