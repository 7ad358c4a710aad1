// Counts one key of an INI file up from 1, one write each, for the tests of writers in several
// processes at once.
//
// Usage: profile_writer_probe <file> <key> <writes>; status 0 when every write succeeded.
#include "platform/profile/profile.h"

#include <filesystem>
#include <string>
#include <windows.h>

#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 4) return 2;
    const std::filesystem::path file = argv[1];
    std::string key;
    for (const wchar_t* c = argv[2]; *c != L'\0'; ++c) {
        if (*c > 0x7F) return 2; // the keys are ASCII names
        key += static_cast<char>(*c);
    }
    const int writes = _wtoi(argv[3]);
    bool ok = writes > 0;
    for (int i = 1; i <= writes; ++i) {
        ok = profile::writeString(file, "a", key, std::to_string(i)) && ok;
    }
    LocalFree(argv);
    return ok ? 0 : 1;
}
