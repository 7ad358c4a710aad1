// Properties of windows and controls on Win32, on the GUI thread.
#include "platform/toolkit/native.h"
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/native.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

namespace toolkit {

using namespace detail;

namespace {

// A minimised window stands far off the screen (-32000, -32000) until it is restored; its
// place is the one it is restored to, which the system keeps in workspace coordinates: they
// start at the corner of the primary screen's work area, beside a taskbar at the top or left.
POINT workspaceOrigin(HWND hwnd) {
    if (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return {0, 0};
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (!GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &screen))
        return {0, 0};
    return {screen.rcWork.left - screen.rcMonitor.left, screen.rcWork.top - screen.rcMonitor.top};
}

bool awayFromItsPlace(HWND hwnd) {
    return IsIconic(hwnd) || IsZoomed(hwnd);
}

// A window's rectangle on the screen, a control's in its container's client area.
RECT placeOf(HWND hwnd, bool window) {
    RECT r{0, 0, 0, 0};
    if (window && awayFromItsPlace(hwnd)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(hwnd, &placement)) {
            const POINT origin = workspaceOrigin(hwnd);
            r = placement.rcNormalPosition;
            OffsetRect(&r, origin.x, origin.y);
            return r;
        }
    }
    GetWindowRect(hwnd, &r);
    if (!window) MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

namespace detail {

std::string windowText(HWND hwnd) {
    const int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int n = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

} // namespace detail

namespace native {

Area place(Native n, bool window) {
    const RECT r = placeOf(hwnd(n), window);
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
            static_cast<int>(r.bottom - r.top)};
}

void move(Native n, bool window, std::optional<int> x, std::optional<int> y) {
    HWND target = hwnd(n);
    const RECT r = placeOf(target, window);
    const LONG newX = x.value_or(r.left), newY = y.value_or(r.top);
    if (newX == r.left && newY == r.top) return; // the countdown is placed again every second
    if (window && awayFromItsPlace(target)) {
        // Moves the place it is restored to, and leaves it minimised.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (!GetWindowPlacement(target, &placement)) return;
        const POINT origin = workspaceOrigin(target);
        OffsetRect(&placement.rcNormalPosition, newX - origin.x - placement.rcNormalPosition.left,
                   newY - origin.y - placement.rcNormalPosition.top);
        if (IsIconic(target)) placement.showCmd = SW_SHOWMINNOACTIVE;
        SetWindowPlacement(target, &placement);
        return;
    }
    SetWindowPos(target, nullptr, newX, newY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool visible(Native n) {
    return (GetWindowLongA(hwnd(n), GWL_STYLE) & WS_VISIBLE) != 0;
}

void setVisible(Native n, bool window, bool value) {
    ShowWindow(hwnd(n), value ? (window ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
}

std::string text(Native n, bool) {
    return windowText(hwnd(n));
}

void setText(Native n, bool, std::string_view gbk) {
    setControlText(hwnd(n), std::string(gbk));
}

bool checked(Native checkBox) {
    return SendMessageA(hwnd(checkBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setChecked(Native checkBox, bool value) {
    SendMessageA(hwnd(checkBox), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void setPicture(Native button, Picture png) {
    setControlPicture(hwnd(button), png);
}

} // namespace native

} // namespace toolkit
