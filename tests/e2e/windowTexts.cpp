// Prints the texts of a top-level window of another program under Wine, as a screen reader reads
// them: the window's title, then the text of each of its child windows (a message box's text
// and its buttons' captions), one line each in UTF-8. The window is the first visible one whose
// title is the argument; exit status 1 when there is none.
//
// Usage: e2e_window_texts <title>
#include <cstdio>
#include <string>
#include <windows.h>

#include <shellapi.h>

namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

std::wstring textOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

void print(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

BOOL CALLBACK findWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (IsWindowVisible(hwnd) && textOf(hwnd) == search->title) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK printChild(HWND hwnd, LPARAM) {
    print(textOf(hwnd));
    return TRUE;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: e2e_window_texts <title>\n");
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    print(textOf(search.found));
    EnumChildWindows(search.found, printChild, 0);
    return 0;
}
