// Holds a file open the way some Windows programs do (an editor, a spreadsheet, a backup tool):
// without sharing it, so that nothing else can read, write or replace it meanwhile. Prints
// "held" once the file is open and keeps it so until a line comes on standard input (or it
// ends).
//
// While another handle keeps the file from it (the program's own write, or the moment
// MoveFileExW holds a file it has just put in place), it tries again, for up to 30 s.
//
// Usage: e2e_hold_file <file>; status 1 when the file could not be opened.
#include <cstdio>
#include <windows.h>

#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) return 2;
    const ULONGLONG giveUp = GetTickCount64() + 30000;
    HANDLE file;
    while ((file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) == INVALID_HANDLE_VALUE &&
           GetLastError() == ERROR_SHARING_VIOLATION && GetTickCount64() < giveUp)
        Sleep(10);
    LocalFree(argv);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::puts("held");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    CloseHandle(file);
    return 0;
}
