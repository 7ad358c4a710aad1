// Started by the launcher test: writes the folder it runs in and the number of its arguments
// (its own name not counted) to "marker" in that folder, in UTF-8.
#include <cstdio>
#include <string>
#include <windows.h>

int main(int argc, char**) {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    char utf8[4 * MAX_PATH + 1] = {};
    WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(n), utf8, sizeof utf8 - 1, nullptr,
                        nullptr);
    const std::string record = std::string(utf8) + "\nargs=" + std::to_string(argc - 1) + "\n";
    std::FILE* out = std::fopen("marker.part", "wb");
    if (out == nullptr) return 1;
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
    return MoveFileW(L"marker.part", L"marker") ? 0 : 1;
}
