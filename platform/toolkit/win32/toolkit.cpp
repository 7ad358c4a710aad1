// The application, its windows and their properties, and the message boxes on plain Win32.
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/alertPlaces.h"
#include "platform/toolkit/handOver.h"
#include "platform/toolkit/native.h"
#include "platform/toolkit/registry.h"

#include "platform/encoding/gbk.h"
#include "platform/png/png.h"
#include "platform/threads/threads.h"
#include "platform/toolkit/win32/controls.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace toolkit {

using namespace detail;

namespace {

constexpr char formClass[] = "VorlaneForm";
constexpr char handOverClass[] = "VorlaneHandOver";
constexpr UINT workMessage = WM_APP + 2;

HWND handOverWindow = nullptr; // receives the wake-ups of the hand-over queue
// Owns the windows that have no taskbar button; made with the first of them, so that a start
// without the help window makes one top-level window fewer (1.5 ms under Wine).
HWND hiddenOwner = nullptr;

std::atomic<DWORD> guiThread{0};

HINSTANCE instance() {
    return GetModuleHandleA(nullptr);
}

HFONT guiFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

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

// Icons made from the program's pictures, kept for the program's life.
HICON iconFor(Picture png) {
    static std::map<const void*, HICON> cache; // GUI thread only
    if (auto it = cache.find(png.data()); it != cache.end()) return it->second;
    HICON icon = nullptr;
    const png::Image image = png::decode(png);
    if (image.valid()) {
        BITMAPV5HEADER header{};
        header.bV5Size = sizeof header;
        header.bV5Width = image.width;
        header.bV5Height = -image.height;
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_BITFIELDS;
        header.bV5RedMask = 0x00FF0000;
        header.bV5GreenMask = 0x0000FF00;
        header.bV5BlueMask = 0x000000FF;
        header.bV5AlphaMask = 0xFF000000;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                         DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        if (color) {
            auto* out = static_cast<std::uint8_t*>(bits);
            for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
                out[i] = image.rgba[i + 2];
                out[i + 1] = image.rgba[i + 1];
                out[i + 2] = image.rgba[i];
                out[i + 3] = image.rgba[i + 3];
            }
            HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
            ICONINFO info{TRUE, 0, 0, mask, color};
            icon = CreateIconIndirect(&info);
            DeleteObject(mask);
            DeleteObject(color);
        }
    }
    cache[png.data()] = icon;
    return icon;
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

// ---- the hand-over from workers to the GUI thread ---------------------------------------------

LRESULT CALLBACK handOverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == workMessage) {
        handover::runQueued();
        return 0;
    }
    // The hidden owner is a top-level window too, and may outlive the forms.
    if (message == WM_ENDSESSION) {
        if (wParam) requestEnd();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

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

// Hands the message to the dialog keys (Tab, Esc, Enter) of its form window first.
void dispatch(MSG& msg) {
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && formDataOf(root) && IsDialogMessageA(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

// The style of every form window: a fixed frame with a title bar, system menu, minimise and
// close, and no maximise.
constexpr DWORD formStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

DWORD formExStyle(const FormTemplate& form) {
    return WS_EX_CONTROLPARENT | (form.taskbarButton ? WS_EX_APPWINDOW : 0);
}

// ---- message boxes ------------------------------------------------------------------------------

// The message box the calling thread is about to show, found as it is created, so that a stop
// request of another thread can close it.
struct BoxWatch {
    std::atomic<HWND> box{nullptr};
    std::atomic<bool> closeAsked{false};
    // An alert box's: where the box is published for the alert boxes after it, once it has its
    // width and place. Null for other boxes.
    std::atomic<HWND>* alertWindow = nullptr;
    bool placed = false;

    void close() {
        closeAsked = true;
        if (HWND b = box.load()) PostMessageA(b, WM_COMMAND, IDOK, 0);
    }
};
thread_local BoxWatch* currentBox = nullptr;

void fitAndPlaceAlertBox(HWND box, std::atomic<HWND>& published);

// The box has its size and place once its own WM_INITDIALOG is done: Wine activates it before
// that, at the size of the dialog's template.
LRESULT CALLBACK boxSizedHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && currentBox &&
        currentBox->alertWindow && !currentBox->placed && sent->hwnd == currentBox->box.load()) {
        currentBox->placed = true;
        fitAndPlaceAlertBox(sent->hwnd, *currentBox->alertWindow);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK boxHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && currentBox && !currentBox->box.load()) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        if (!(create->lpcs->style & WS_CHILD)) {
            currentBox->box = reinterpret_cast<HWND>(wParam);
            // Asked to close before it existed: the request waits in its queue.
            if (currentBox->closeAsked)
                PostMessageA(reinterpret_cast<HWND>(wParam), WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shows the platform's message box on the calling thread until the user closes it or one of the
// tokens is stopped. alertWindow: an alert box's, see BoxWatch.
void showBox(const std::string& text, const std::string& title, UINT flags, std::stop_token a,
             std::stop_token b, std::atomic<HWND>* alertWindow = nullptr) {
    BoxWatch watch;
    watch.alertWindow = alertWindow;
    currentBox = &watch;
    HHOOK hook = SetWindowsHookExA(WH_CBT, boxHook, nullptr, GetCurrentThreadId());
    HHOOK sized = alertWindow ? SetWindowsHookExA(WH_CALLWNDPROCRET, boxSizedHook, nullptr,
                                                  GetCurrentThreadId())
                              : nullptr;
    {
        std::stop_callback onStopA(a, [&watch] { watch.close(); });
        std::stop_callback onStopB(b, [&watch] { watch.close(); });
        if (!watch.closeAsked) MessageBoxA(nullptr, text.c_str(), title.c_str(), flags);
    }
    if (sized) UnhookWindowsHookEx(sized);
    if (hook) UnhookWindowsHookEx(hook);
    currentBox = nullptr;
}

// Alert boxes, each on a thread of its own so that none waits for another or blocks anyone.
struct AlertBoxes {
    std::mutex m;
    struct Box {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::shared_ptr<std::atomic<HWND>> window; // once it has its place
    };
    std::vector<Box> boxes; // guarded by m
};
AlertBoxes& alertBoxes() {
    static AlertBoxes a;
    return a;
}

// Makes an alert box wide enough for its title beside the caption buttons (the platform sizes
// it by its short text alone: 106 pixels under Wine), its OK button kept in the middle, and puts
// it where it covers the title bar of no alert box open, from the first of those on down and to
// the right; the first stays where the system put it. On the box's own thread, before the box
// is shown; one box at a time, so that two opened together do not take the same place.
void fitAndPlaceAlertBox(HWND box, std::atomic<HWND>& published) {
    RECT r;
    if (!GetWindowRect(box, &r)) return;
    Area proposed{r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (proposed.width < alertBoxMinimumWidth) {
        const int grow = alertBoxMinimumWidth - proposed.width;
        proposed.left -= grow / 2;
        proposed.width = alertBoxMinimumWidth;
        if (HWND ok = GetDlgItem(box, IDOK)) {
            // In the middle of the wider box (Wine leaves it a few pixels off the middle of the
            // narrow one).
            RECT b, client;
            GetWindowRect(ok, &b);
            GetClientRect(box, &client);
            MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&b), 2);
            const LONG width = client.right + grow;
            SetWindowPos(ok, nullptr, (width - (b.right - b.left)) / 2, b.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& w = monitor.rcWork;
    const int titleHeight = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFIXEDFRAME);

    std::lock_guard lock(alertBoxes().m);
    std::vector<Area> open;
    for (const AlertBoxes::Box& other : alertBoxes().boxes) {
        HWND h = other.window ? other.window->load() : nullptr;
        RECT o;
        // Placed and not closed yet; under Wine, maybe not shown yet either.
        if (h && h != box && IsWindow(h) && GetWindowRect(h, &o))
            open.push_back({o.left, o.top, o.right - o.left, o.bottom - o.top});
    }
    Area place = proposed;
    if (!open.empty()) {
        const Area from{open.front().left, open.front().top, proposed.width, proposed.height};
        place = placeAlertBox(from, open, {w.left, w.top, w.right - w.left, w.bottom - w.top},
                              titleHeight);
    }
    SetWindowPos(box, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    published = box;
}

// Closes every open alert box and waits for their threads.
void closeAlertBoxes() {
    std::vector<AlertBoxes::Box> boxes;
    {
        std::lock_guard lock(alertBoxes().m);
        boxes.swap(alertBoxes().boxes);
    }
    for (auto& box : boxes)
        box.thread.request_stop();
    for (auto& box : boxes)
        threads::stopAndJoin(box.thread);
}

// ---- screen places ------------------------------------------------------------------------------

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

BOOL CALLBACK addScreen(HMONITOR, HDC, LPRECT r, LPARAM list) {
    reinterpret_cast<std::vector<Area>*>(list)->push_back(
        {r->left, r->top, r->right - r->left, r->bottom - r->top});
    return TRUE;
}

} // namespace

// ---- the native operations ----------------------------------------------------------------------

namespace native {

void start(int, char**, const Program&) {
    guiThread = GetCurrentThreadId();
    registerClasses();
    handOverWindow = CreateWindowExA(0, handOverClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     instance(), nullptr);
    HWND const target = handOverWindow;
    handover::open([target] { PostMessageA(target, workMessage, 0, 0); });
}

void shutdownBegun() {
    closeAlertBoxes();
}

void end() {
    if (hiddenOwner) DestroyWindow(hiddenOwner);
    DestroyWindow(handOverWindow);
    hiddenOwner = handOverWindow = nullptr;
}

void runLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        dispatch(msg);
}

void quit() {
    PostQuitMessage(0);
}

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

Native makeControl(const ControlTemplate& design, ControlRef ref, Native container, Native behind) {
    // A child window is made below its siblings: each control goes below those made before it.
    HWND control =
        createControl(instance(), hwnd(container), design, ref, behind != nullptr, guiFont());
    if (!control) return nullptr;
    // A clone goes directly behind its template.
    if (behind)
        SetWindowPos(control, hwnd(behind), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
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

bool isGuiThread() {
    const DWORD gui = guiThread;
    return gui != 0 && gui == GetCurrentThreadId();
}

std::vector<Area> screenAreas() {
    std::vector<Area> areas;
    EnumDisplayMonitors(nullptr, nullptr, addScreen, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

bool windowPositionsReported() {
    return true;
}

// ---- message boxes
// --------------------------------------------------------------------------------

void messageBox(std::string_view textGbk, std::string_view titleGbk, bool disableWindows) {
    const std::string text(textGbk), title(titleGbk);
    if (isGuiThread()) {
        // Task-modal: the box disables the windows of this thread, the program's windows.
        MessageBoxA(nullptr, text.c_str(), title.c_str(),
                    MB_OK | (disableWindows ? MB_TASKMODAL : 0));
        return;
    }
    // A worker shows the box on its own thread and waits for it there; its stop closes it.
    WindowStates disabled;
    if (disableWindows) {
        if (!callOnGui([&] { disabled = detail::disableWindows(0); })) return;
    }
    showBox(text, title, MB_OK | MB_TASKMODAL, threads::currentStopToken(), {});
    // Handed over without waiting: a worker asked to stop gets no answer from callOnGui, and
    // the windows must come back all the same.
    if (disableWindows) postToGui([disabled] { restoreWindows(disabled); });
}

void openAlertBox(std::string_view textGbk, std::string_view titleGbk) {
    const std::stop_token opener = isGuiThread() ? std::stop_token() : threads::currentStopToken();
    if (shuttingDown() || opener.stop_requested()) return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto window = std::make_shared<std::atomic<HWND>>(nullptr);
    {
        std::lock_guard lock(alertBoxes().m);
        auto& boxes = alertBoxes().boxes;
        std::erase_if(boxes, [](const AlertBoxes::Box& b) { return b.done->load(); });
        // Task-modal on a thread of its own: it disables none of the program's windows. Kept
        // above the others.
        boxes.push_back({std::jthread([text = std::string(textGbk), title = std::string(titleGbk),
                                       opener, done, window](std::stop_token own) {
                             showBox(text, title,
                                     MB_OK | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND, own,
                                     opener, window.get());
                             *window = nullptr;
                             *done = true;
                         }),
                         done, window});
    }
    // The program's windows ask for the user's attention until the user comes to them.
    postToGui([] {
        for (auto& [id, entry] : registry().windows) {
            if (!entry.native) continue;
            FLASHWINFO flash{sizeof flash, hwnd(entry.native), FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
            FlashWindowEx(&flash);
        }
    });
}

} // namespace toolkit
