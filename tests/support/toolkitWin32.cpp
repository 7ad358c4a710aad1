/*
 * Test hooks into the Win32 toolkit. They give the HWND behind a control and find this process's
 * top-level windows by class and title. The lookup takes the whole list first and filters it
 * afterwards.
 */
#include "tests/support/toolkitWin32.h"

#include "platform/toolkit/win32/native.h"

#include <string>

namespace toolkit::testing {

HWND windowHandle(ControlRef ref) {
    return isGuiThread() ? detail::hwndOf(ref) : nullptr;
}

std::vector<HWND> topLevelWindows(const char* windowClass, std::string_view titleGbk) {
    std::vector<HWND> all;
    EnumWindows(
        [](HWND h, LPARAM list) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(h, &process);
            // EnumWindows visits every top-level window on the desktop, so windows of other
            // processes are dropped here.
            if (process == GetCurrentProcessId())
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    // n bytes in the ANSI code page convert to at most n UTF-16 units, so size+1 is enough. The
    // resize keeps only the count converted; a failed conversion returns 0 and leaves an empty
    // title.
    std::wstring title(titleGbk.size() + 1, L'\0');
    title.resize(MultiByteToWideChar(CP_ACP, 0, titleGbk.data(), static_cast<int>(titleGbk.size()),
                                     title.data(), static_cast<int>(title.size())));
    std::vector<HWND> found;
    for (HWND h : all) {
        // Read without a message to the window's thread, as FindWindowEx compares it.
        wchar_t text[256] = {};
        InternalGetWindowText(h, text, 256);
        if (text != title) continue;
        char name[64] = {};
        // The class check runs only when a class is given. It ignores case, and a window whose
        // class name cannot be read is skipped.
        if (windowClass &&
            (!GetClassNameA(h, name, sizeof name) || lstrcmpiA(name, windowClass) != 0))
            continue;
        found.push_back(h);
    }
    return found;
}

} // namespace toolkit::testing
