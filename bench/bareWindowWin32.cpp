// The yardstick of the start-up figures under Wine (bench/wine-startup.sh): the least a Win32
// program does to show a window the size of the main window, titled "bareWindow", with the
// main window's frame (title bar, system menu, minimise and close).
//
//   bench_bare_window_win32 [--text] [--clock]
//
// With --text the window also shows a line of Chinese text in the dialog font, so that its
// start includes finding and loading a CJK font, one of the parts of the program's start.
// With --clock it shows the time in a label set by a one-second timer: the least a Win32
// program does to keep a clock on screen, the yardstick of the wake-up figures under Wine
// (bench/wine-wakeups.sh).
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HWND clockLabel = nullptr;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && clockLabel) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
        SetWindowTextA(clockLabel, text);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = windowProc;
    c.hInstance = instance;
    c.hCursor = LoadCursor(nullptr, IDC_ARROW);
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = "bareWindow";
    RegisterClassExA(&c);
    const int width = 536, height = 191;
    HWND hwnd = CreateWindowExA(WS_EX_APPWINDOW, "bareWindow", "bareWindow",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                nullptr, nullptr, instance, nullptr);
    if (std::strstr(commandLine, "--text")) {
        HWND label = CreateWindowExW(0, L"STATIC", L"辰 巳 午 未 申 酉 戌 亥 子 丑 寅 卯 时辰提醒",
                                     WS_CHILD | WS_VISIBLE, 10, 10, 400, 20, hwnd, nullptr,
                                     instance, nullptr);
        SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
    }
    if (std::strstr(commandLine, "--clock")) {
        clockLabel = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, hwnd,
                                     nullptr, instance, nullptr);
        SetTimer(hwnd, 1, 1000, nullptr);
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
