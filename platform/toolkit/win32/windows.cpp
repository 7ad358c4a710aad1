// Form windows on Win32: made, shown (modally too), closed and brought to the front; the screens
// they stand on.
#include "platform/toolkit/native.h"
#include "platform/toolkit/registry.h"
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/native.h"

#include "platform/encoding/gbk.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

using namespace detail;

namespace {

constexpr char formClass[] = "VorlaneForm";

// Owns the windows that have no taskbar button; made with the first of them, so that a start
// without the help window makes one top-level window fewer (1.5 ms under Wine).
HWND hiddenOwner = nullptr;

// What a form window keeps beside the registry's entry: its reference, form and background.
struct FormData {
    std::int32_t id = 0;
    const FormTemplate* form = nullptr;
    HBRUSH tile = nullptr; // the tiled background picture
};

// A form window's data stands in the extra bytes of our form class (read inside the process,
// where a window property costs a trip to Wine's server at every message); a window of another
// class has none.
ATOM formAtom = 0;

FormData* formDataOf(HWND hwnd) {
    if (!hwnd || formAtom == 0 || GetClassLongPtrA(hwnd, GCW_ATOM) != formAtom) return nullptr;
    return reinterpret_cast<FormData*>(GetWindowLongPtrA(hwnd, 0));
}

void paintFormBackground(HWND hwnd, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    const FormData* form = formDataOf(hwnd);
    if (form && form->tile) {
        // Tiles start at the client area's top-left corner, wherever this context's origin is.
        POINT origin;
        GetViewportOrgEx(dc, &origin);
        SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
        FillRect(dc, &r, form->tile);
    } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
}

void formGone(HWND hwnd) {
    FormData* form = formDataOf(hwnd);
    if (!form) return;
    SetWindowLongPtrA(hwnd, 0, 0);
    const std::int32_t id = form->id;
    if (form->tile) DeleteObject(form->tile);
    delete form;
    windowGone(id);
}

LRESULT CALLBACK formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (handleChildMessage(hwnd, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_ERASEBKGND:
    case paintBackgroundMessage:
        paintFormBackground(hwnd, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_COMMAND:
        // Esc and Enter, as the dialog keys of the message loop report them.
        if (lParam == 0 && LOWORD(wParam) == IDCANCEL) {
            const FormData* form = formDataOf(hwnd);
            if (form && form->form->escapeCloses) PostMessageA(hwnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_HELP:
        return TRUE; // F1 does nothing
    case WM_ENDSESSION:
        // The end of the user's session (a log-off, a shutdown) ends the program as the user's
        // close of its windows does, so the main window's place is kept. It is done before the
        // answer: once every window has answered, the system may end the process.
        if (wParam) requestEnd();
        return 0;
    case WM_CLOSE:
        if (const FormData* form = formDataOf(hwnd)) windowClosing(ControlRef{form->id, 0});
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY:
        formGone(hwnd);
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The style of every form window: a fixed frame with a title bar, system menu, minimise and
// close, and no maximise.
constexpr DWORD formStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

DWORD formExStyle(const FormTemplate& form) {
    return WS_EX_CONTROLPARENT | (form.taskbarButton ? WS_EX_APPWINDOW : 0);
}

BOOL CALLBACK addScreen(HMONITOR, HDC, LPRECT r, LPARAM list) {
    reinterpret_cast<std::vector<Area>*>(list)->push_back(
        {r->left, r->top, r->right - r->left, r->bottom - r->top});
    return TRUE;
}

} // namespace

namespace detail {

bool registerClasses() {
    static const bool registered = [] {
        WNDCLASSEXA form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = formProc;
        form.hInstance = instance();
        form.hCursor = LoadCursor(nullptr, IDC_ARROW);
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = formClass;
        form.cbWndExtra = sizeof(LONG_PTR); // the window's FormData
        WNDCLASSEXA handOver{};
        handOver.cbSize = sizeof handOver;
        handOver.lpfnWndProc = handOverProc;
        handOver.hInstance = instance();
        handOver.lpszClassName = handOverClass;
        formAtom = RegisterClassExA(&form);
        return formAtom != 0 && RegisterClassExA(&handOver) != 0 &&
               registerControlClasses(instance());
    }();
    return registered;
}

bool isFormWindow(HWND hwnd) {
    return formDataOf(hwnd) != nullptr;
}

void destroyHiddenOwner() {
    if (hiddenOwner) DestroyWindow(hiddenOwner);
    hiddenOwner = nullptr;
}

} // namespace detail

namespace native {

Native makeWindow(const FormTemplate& form, ControlRef ref) {
    if (!registerClasses()) return nullptr;
    // The client area is what is left of the outer size inside the frame this style gets.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, formStyle, FALSE, formExStyle(form));
    const int clientWidth = form.width - (frame.right - frame.left);
    const int clientHeight = form.height - (frame.bottom - frame.top);
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, formStyle, FALSE, formExStyle(form));
    const int x = (GetSystemMetrics(SM_CXSCREEN) - form.width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - form.height) / 2;
    const std::string caption = encoding::toGbk(form.caption);
    if (!form.taskbarButton && !hiddenOwner) {
        hiddenOwner = CreateWindowExA(WS_EX_TOOLWINDOW, handOverClass, "", WS_POPUP, 0, 0, 0, 0,
                                      nullptr, nullptr, instance(), nullptr);
    }
    HWND owner = form.taskbarButton ? nullptr : hiddenOwner;
    HWND window = CreateWindowExA(formExStyle(form), formClass, caption.c_str(), formStyle, x, y,
                                  outer.right - outer.left, outer.bottom - outer.top, owner,
                                  nullptr, instance(), nullptr);
    if (!window) return nullptr;
    auto* data = new FormData{ref.window, &form, nullptr};
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(data));
    if (form.backgroundTile) {
        if (const Bitmap* tile = bitmapFor(form.backgroundTile(), false))
            data->tile = CreatePatternBrush(tile->handle);
    }
    if (form.icon) {
        if (HICON icon = iconFor(form.icon())) {
            SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
    }
    return window;
}

void windowBuilt(Native n, const FormTemplate& form) {
    // Whatever frame the window really got, its outer size is the form's.
    RECT real;
    GetWindowRect(hwnd(n), &real);
    if (real.right - real.left != form.width || real.bottom - real.top != form.height) {
        SetWindowPos(hwnd(n), nullptr, 0, 0, form.width, form.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void showWindow(Native window) {
    ShowWindow(hwnd(window), SW_SHOW);
    UpdateWindow(hwnd(window));
}

void runModal(Native window, ControlRef ref) {
    ShowWindow(hwnd(window), SW_SHOW);
    SetForegroundWindow(hwnd(window));
    MSG msg;
    while (windowEntry(ref)) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
            break;
        }
        if (got < 0) break;
        dispatch(msg);
    }
}

void close(Native window) {
    SendMessageA(hwnd(window), WM_CLOSE, 0, 0);
}

void destroy(Native window) {
    DestroyWindow(hwnd(window));
}

void bringToFront(Native window) {
    HWND target = hwnd(window);
    if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);
    BringWindowToTop(target);
}

bool enabled(Native n) {
    return IsWindowEnabled(hwnd(n)) != 0;
}

void setEnabled(Native n, bool value) {
    EnableWindow(hwnd(n), value);
}

} // namespace native

std::vector<Area> screenAreas() {
    std::vector<Area> areas;
    EnumDisplayMonitors(nullptr, nullptr, addScreen, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

bool windowPositionsReported() {
    return true;
}

} // namespace toolkit
