#include "tests/support/guiInput.h"

#include "tests/support/toolkitWin32.h"

#include <windows.h>

#include <cstring>

namespace testsupport::input {

namespace {
// The window that takes the mouse at (x, y) of the control, as the system finds it (a window
// region leaves the window behind to take it), and the point in its client area.
HWND windowAt(toolkit::ControlRef control, int x, int y, POINT& at) {
    HWND h = toolkit::testing::windowHandle(control);
    at = {x, y};
    ClientToScreen(h, &at);
    HWND found = WindowFromPoint(at);
    ScreenToClient(found, &at);
    return found;
}
void send(HWND target, UINT message, POINT at) {
    SendMessageA(target, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                 MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
}
HWND boxOf(toolkit::ControlRef box) {
    return toolkit::testing::windowHandle(box);
}
} // namespace

void click(toolkit::ControlRef control, int x, int y) {
    POINT at;
    HWND target = windowAt(control, x, y, at);
    send(target, WM_LBUTTONDOWN, at);
    send(target, WM_LBUTTONUP, at);
}

void doubleClick(toolkit::ControlRef control, int x, int y) {
    POINT at;
    HWND target = windowAt(control, x, y, at);
    send(target, WM_LBUTTONDOWN, at);
    send(target, WM_LBUTTONUP, at);
    // The second press is a double click only for a class that asks for them.
    const bool doubleClicks = (GetClassLongA(target, GCL_STYLE) & CS_DBLCLKS) != 0;
    send(target, doubleClicks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, at);
    send(target, WM_LBUTTONUP, at);
}

void press(toolkit::ControlRef control, int x, int y) {
    POINT at;
    send(windowAt(control, x, y, at), WM_LBUTTONDOWN, at);
}

void release(toolkit::ControlRef control, int x, int y) {
    POINT at;
    send(windowAt(control, x, y, at), WM_LBUTTONUP, at);
}

void focus(toolkit::ControlRef box) {
    SetFocus(boxOf(box));
}

void leave(toolkit::ControlRef box) {
    SetFocus(GetAncestor(boxOf(box), GA_ROOT));
}

void type(toolkit::ControlRef box, std::string_view ascii) {
    for (const char c : ascii)
        SendMessageA(boxOf(box), WM_CHAR, static_cast<unsigned char>(c), 0);
}

void select(toolkit::ControlRef box, int from, int length) {
    SendMessageA(boxOf(box), EM_SETSEL, from, from + length);
}

void paste(toolkit::ControlRef box, std::string_view ascii) {
    HWND h = boxOf(box);
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, ascii.size() + 1);
    auto* bytes = static_cast<char*>(GlobalLock(memory));
    std::memcpy(bytes, ascii.data(), ascii.size());
    bytes[ascii.size()] = '\0';
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    SendMessageA(h, WM_PASTE, 0, 0);
}

void pressKey(toolkit::ControlRef target, Key key) {
    HWND h = toolkit::testing::windowHandle(target);
    switch (key) {
    case Key::Home:
        SendMessageA(h, WM_KEYDOWN, VK_HOME, 0);
        break;
    case Key::End:
        SendMessageA(h, WM_KEYDOWN, VK_END, 0);
        break;
    case Key::Delete:
        SendMessageA(h, WM_KEYDOWN, VK_DELETE, 0);
        break;
    case Key::Backspace:
        SendMessageA(h, WM_CHAR, VK_BACK, 0);
        break;
    // The dialog keys are the message loop's: queued, as the keyboard gives them.
    case Key::Escape:
        PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    case Key::Enter:
        PostMessageA(h, WM_KEYDOWN, VK_RETURN, 1);
        break;
    }
}

void minimiseBySystem(toolkit::ControlRef window) {
    ShowWindow(toolkit::testing::windowHandle(window), SW_MINIMIZE);
}

bool minimised(toolkit::ControlRef window) {
    return IsIconic(toolkit::testing::windowHandle(window)) != FALSE;
}

std::vector<TopWindow> windowsTitled(std::string_view titleGbk) {
    std::vector<TopWindow> windows;
    for (HWND h : toolkit::testing::topLevelWindows(nullptr, titleGbk)) {
        // Twice: a dialog's thread shows it the first time its queue is empty, after the first.
        for (int i = 0; i < 2; ++i)
            SendMessageTimeoutA(h, WM_NULL, 0, 0, SMTO_BLOCK, 20000, nullptr);
        if (!IsWindow(h)) continue;
        char message[256] = {};
        GetDlgItemTextA(h, 0xFFFF, message, sizeof message); // a message box's text
        windows.push_back({reinterpret_cast<std::uintptr_t>(h), IsWindowVisible(h) != FALSE,
                           GetForegroundWindow() == h, message});
    }
    return windows;
}

} // namespace testsupport::input
