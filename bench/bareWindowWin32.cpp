// The yardstick of the start-up figures under Wine (bench/wine-startup.sh): the least a Win32
// program does to show a window the size of the main window, titled "bareWindow", with the
// main window's frame (title bar, system menu, minimise and close).
//
//   bench_bare_window_win32 [--text] [--clock] [--controls]
//
// With --text the window also shows a line of Chinese text in the dialog font, so that its
// start includes finding and loading a CJK font, one of the parts of the program's start.
// With --clock it shows the time in a label set by a one-second timer: the least a Win32
// program does to keep a clock on screen, the yardstick of the wake-up figures under Wine
// (bench/wine-wakeups.sh).
// With --controls it also makes, with their final places and texts, the child windows of the
// program's main window as its toolkit makes them (the themed button and edit controls of the
// common controls 6, plain child windows for the labels and the switch): the least any program
// does to show that window with those native controls, the floor of the program's start.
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

// Our label and image-button windows are plain child windows of their own class.
HWND child(HINSTANCE instance, HWND parent, const wchar_t* windowClass, const wchar_t* text,
           DWORD style, DWORD exStyle, int x, int y, int width, int height) {
    HWND hwnd = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y,
                                width, height, parent, nullptr, instance, nullptr);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return hwnd;
}

void makeControls(HINSTANCE instance, HWND hwnd) {
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof plain;
    plain.lpfnWndProc = DefWindowProcW;
    plain.hInstance = instance;
    plain.hCursor = LoadCursor(nullptr, IDC_ARROW);
    plain.lpszClassName = L"bareChild";
    RegisterClassExW(&plain);
    const wchar_t* labels[] = {L"帮助", L"系统时间", L"时间段", L"还有x秒进入", L"时辰", L"提前秒"};
    for (int i = 0; i < 6; ++i)
        child(instance, hwnd, L"bareChild", labels[i], 0, 0, 8 + 80 * i, 4, 70, 14);
    child(instance, hwnd, L"bareChild", L"", 0, 0, 8, 128, 83, 25);
    HWND group = child(instance, hwnd, L"Button", L"提醒方式", BS_GROUPBOX | WS_CLIPCHILDREN,
                       WS_EX_CONTROLPARENT, 209, 118, 310, 40);
    const wchar_t* boxes[] = {L"蜂鸣", L"提示框", L"音乐", L"启动登录器", L"设置图标"};
    for (int i = 0; i < 5; ++i)
        child(instance, group, L"Button", boxes[i], BS_AUTOCHECKBOX | WS_TABSTOP, 0, 6 + 50 * i, 16,
              48, 16);
    const wchar_t* names[] = {L"辰", L"巳", L"午", L"未", L"申", L"酉",
                              L"戌", L"亥", L"子", L"丑", L"寅", L"卯"};
    for (int k = 0; k < 12; ++k) {
        child(instance, hwnd, L"Button", names[k], BS_OWNERDRAW | WS_TABSTOP, 0, 46 + 40 * k, 38,
              30, 30);
        child(instance, hwnd, L"Edit", L"0", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE, 48 + 40 * k, 72, 26, 20);
        child(instance, hwnd, L"bareChild", L"1-5", 0, 0, 51 + 40 * k, 96, 30, 14);
    }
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
    if (std::strstr(commandLine, "--controls")) makeControls(instance, hwnd);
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
