#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/alertPlaces.h"
#include "platform/toolkit/handOver.h"

#include "platform/encoding/gbk.h"
#include "platform/png/png.h"
#include "platform/shell/process.h"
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

namespace detail {
void raise(Handler handler, ControlRef source) {
    if (handler) handler(source);
}
} // namespace detail

namespace {

constexpr char formClass[] = "VorlaneForm";
constexpr char handOverClass[] = "VorlaneHandOver";
constexpr UINT workMessage = WM_APP + 2;

struct ControlEntry {
    HWND hwnd = nullptr;
    std::unique_ptr<ControlData> data; // the toolkit's map from the window points at it
};

struct WindowEntry {
    HWND hwnd = nullptr;
    const FormTemplate* form = nullptr;
    std::map<std::int32_t, ControlEntry> controls;
    std::int32_t nextControl = 1;
    bool destroyingRaised = false;
    HBRUSH tile = nullptr; // the tiled background picture
};

// Touched on the GUI thread only; workers reach it through callOnGui.
struct Registry {
    std::map<std::int32_t, WindowEntry> windows;
    std::int32_t nextWindow = 1;
    std::vector<void (*)()> exitRoutines;
    bool loopRunning = false;
    bool endRequested = false; // the session is ending: windows made from now on close too
    HWND handOver = nullptr;   // receives the wake-ups of the hand-over queue
    // Owns the windows that have no taskbar button; made with the first of them, so that a
    // start without the help window makes one top-level window fewer (1.5 ms under Wine).
    HWND hiddenOwner = nullptr;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::atomic<DWORD> guiThread{0};

HINSTANCE instance() {
    return GetModuleHandleA(nullptr);
}

HFONT guiFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

WindowEntry* windowEntry(ControlRef ref) {
    auto it = registry().windows.find(ref.window);
    if (it == registry().windows.end() || !IsWindow(it->second.hwnd)) return nullptr;
    return &it->second;
}

// A form window's id stands in the extra bytes of our form class (read inside the process,
// where a window property costs a trip to Wine's server at every message); a window of another
// class has none.
ATOM formAtom = 0;

std::int32_t formIdOf(HWND hwnd) {
    if (!hwnd || formAtom == 0 || GetClassLongPtrA(hwnd, GCW_ATOM) != formAtom) return 0;
    return static_cast<std::int32_t>(GetWindowLongPtrA(hwnd, 0));
}

WindowEntry* windowEntryOf(HWND hwnd) {
    const std::int32_t id = formIdOf(hwnd);
    if (id == 0) return nullptr;
    auto it = registry().windows.find(id);
    return it == registry().windows.end() ? nullptr : &it->second;
}

ControlEntry* controlEntry(ControlRef ref) {
    WindowEntry* w = windowEntry(ref);
    if (!w || ref.control == 0) return nullptr;
    auto it = w->controls.find(ref.control);
    if (it == w->controls.end() || !IsWindow(it->second.hwnd)) return nullptr;
    return &it->second;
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
    WindowEntry* w = windowEntryOf(hwnd);
    if (w && w->tile) {
        // Tiles start at the client area's top-left corner, wherever this context's origin is.
        POINT origin;
        GetViewportOrgEx(dc, &origin);
        SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
        FillRect(dc, &r, w->tile);
    } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
}

void raiseDestroying(WindowEntry& w, ControlRef ref) {
    if (w.destroyingRaised) return;
    w.destroyingRaised = true;
    raise(w.form->onDestroying, ref);
}

void windowGone(HWND hwnd) {
    Registry& r = registry();
    const std::int32_t id = formIdOf(hwnd);
    if (id != 0) SetWindowLongPtrA(hwnd, 0, 0);
    auto it = r.windows.find(id);
    if (it == r.windows.end()) return;
    for (const auto& [cid, c] : it->second.controls) {
        if (c.data->kind == Kind::EditBox) forgetEditText(c.data->ref);
    }
    if (it->second.tile) DeleteObject(it->second.tile);
    r.windows.erase(it);
    if (r.windows.empty() && r.loopRunning) PostQuitMessage(0);
}

// Closes every window of the program as the user would, the newest (a modal one) first.
void closeAllWindows() {
    std::vector<HWND> open;
    for (auto& [id, entry] : registry().windows)
        open.push_back(entry.hwnd);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (IsWindow(*it)) SendMessageA(*it, WM_CLOSE, 0, 0);
    }
}

// The end of the user's session (a log-off, a shutdown) ends the program as the user's close of
// its windows does, so the main window's place is kept. It is done before the answer: once every
// window has answered, the system may end the process.
void endSession() {
    registry().endRequested = true;
    closeAllWindows();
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
            WindowEntry* w = windowEntryOf(hwnd);
            if (w && w->form->escapeCloses) PostMessageA(hwnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_HELP:
        return TRUE; // F1 does nothing
    case WM_ENDSESSION:
        if (wParam) endSession();
        return 0;
    case WM_CLOSE: {
        const std::int32_t id = formIdOf(hwnd);
        if (WindowEntry* w = windowEntryOf(hwnd)) raiseDestroying(*w, ControlRef{id, 0});
        DestroyWindow(hwnd);
        return 0;
    }
    case WM_NCDESTROY:
        windowGone(hwnd);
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
        if (wParam) endSession();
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
        form.cbWndExtra = sizeof(LONG_PTR); // the window's id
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
    if (root && windowEntryOf(root) && IsDialogMessageA(root, &msg)) return;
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

ControlRef buildWindow(const FormTemplate& form) {
    Registry& r = registry();
    if (!registerClasses()) return {};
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
    if (!form.taskbarButton && !r.hiddenOwner) {
        r.hiddenOwner = CreateWindowExA(WS_EX_TOOLWINDOW, handOverClass, "", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, instance(), nullptr);
    }
    HWND owner = form.taskbarButton ? nullptr : r.hiddenOwner;
    HWND hwnd = CreateWindowExA(formExStyle(form), formClass, caption.c_str(), formStyle, x, y,
                                outer.right - outer.left, outer.bottom - outer.top, owner, nullptr,
                                instance(), nullptr);
    if (!hwnd) return {};
    const ControlRef ref{r.nextWindow++, 0};
    SetWindowLongPtrA(hwnd, 0, ref.window);
    WindowEntry& entry = r.windows[ref.window];
    entry.hwnd = hwnd;
    entry.form = &form;
    if (form.backgroundTile) {
        if (const Bitmap* tile = bitmapFor(form.backgroundTile(), false))
            entry.tile = CreatePatternBrush(tile->handle);
    }
    if (form.icon) {
        if (HICON icon = iconFor(form.icon())) {
            SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
    }

    std::vector<std::pair<HWND, bool>> made;
    for (const ControlTemplate& design : form.controls) {
        HWND parent = hwnd;
        if (!design.container.empty()) {
            for (const auto& [id, c] : entry.controls) {
                if (c.data->design->name == design.container) parent = c.hwnd;
            }
        }
        const ControlRef cref{ref.window, entry.nextControl++};
        auto data = std::make_unique<ControlData>();
        data->ref = cref;
        data->design = &design;
        // A child window is made below its siblings: each control goes below those made before
        // it.
        HWND control = createControl(instance(), parent, *data, guiFont());
        if (!control) continue;
        entry.controls[cref.control] = ControlEntry{control, std::move(data)};
        made.emplace_back(control, design.visible);
    }
    for (auto [control, visible] : made) {
        if (visible) ShowWindow(control, SW_SHOWNA);
    }
    // Whatever frame the window really got, its outer size is the form's.
    RECT real;
    GetWindowRect(hwnd, &real);
    if (real.right - real.left != form.width || real.bottom - real.top != form.height) {
        SetWindowPos(hwnd, nullptr, 0, 0, form.width, form.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return ref;
}

// Runs f on the GUI thread and hands back its result (R{} when the call could not be made).
template <class F> auto onGui(F f) -> decltype(f()) {
    decltype(f()) result{};
    callOnGui([&] { result = f(); });
    return result;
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

// The program's windows as they are now, for disabling them around a box and giving them back.
std::vector<std::pair<HWND, bool>> disableWindows(HWND except) {
    std::vector<std::pair<HWND, bool>> states;
    for (auto& [id, entry] : registry().windows) {
        if (entry.hwnd == except || !IsWindow(entry.hwnd)) continue;
        states.emplace_back(entry.hwnd, IsWindowEnabled(entry.hwnd) != 0);
        EnableWindow(entry.hwnd, FALSE);
    }
    return states;
}
void restoreWindows(const std::vector<std::pair<HWND, bool>>& states) {
    for (auto [hwnd, wasEnabled] : states) {
        if (IsWindow(hwnd)) EnableWindow(hwnd, wasEnabled);
    }
}

} // namespace

namespace detail {
// The window a reference names: the form window itself for control 0.
HWND hwndOf(ControlRef ref) {
    if (ref.control == 0) {
        WindowEntry* w = windowEntry(ref);
        return w ? w->hwnd : nullptr;
    }
    ControlEntry* c = controlEntry(ref);
    return c ? c->hwnd : nullptr;
}
} // namespace detail

// ---- the process
// ----------------------------------------------------------------------------------

int run(int, char**, int (*entry)(), const Program&) {
    Registry& r = registry();
    guiThread = GetCurrentThreadId();
    r.endRequested = false;
    registerClasses();
    r.handOver = CreateWindowExA(0, handOverClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 instance(), nullptr);
    HWND const target = r.handOver;
    handover::open([target] { PostMessageA(target, workMessage, 0, 0); });
    const std::filesystem::path exe = shell::executablePath();
    if (!exe.empty()) shell::setCurrentDirectory(exe.parent_path());

    const int result = entry();

    beginShutdown();
    closeAlertBoxes();
    for (void (*routine)() : r.exitRoutines)
        routine();
    r.exitRoutines.clear();
    std::vector<HWND> left;
    for (auto& [id, w] : r.windows)
        left.push_back(w.hwnd);
    for (HWND hwnd : left)
        DestroyWindow(hwnd);
    r.windows.clear();
    if (r.hiddenOwner) DestroyWindow(r.hiddenOwner);
    DestroyWindow(r.handOver);
    r.hiddenOwner = r.handOver = nullptr;
    return result;
}

void atExit(void (*routine)()) {
    registry().exitRoutines.push_back(routine);
}

void messageLoop() {
    Registry& r = registry();
    // The session ended while the windows were being made (during the help window, say): the
    // windows made since are closed the same way.
    if (r.endRequested) closeAllWindows();
    if (r.windows.empty()) return;
    r.loopRunning = true;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        dispatch(msg);
    r.loopRunning = false;
}

bool isGuiThread() {
    const DWORD gui = guiThread;
    return gui != 0 && gui == GetCurrentThreadId();
}

// ---- windows
// --------------------------------------------------------------------------------------

ControlRef loadWindow(const FormTemplate& form) {
    if (!isGuiThread()) return {};
    const ControlRef ref = buildWindow(form);
    if (ref.isNull()) return {};
    raise(form.onCreated, ref);
    HWND hwnd = hwndOf(ref);
    if (!hwnd) return {};
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return ref;
}

bool showModal(const FormTemplate& form) {
    if (!isGuiThread()) return false;
    const ControlRef ref = buildWindow(form);
    if (ref.isNull()) return false;
    raise(form.onCreated, ref);
    HWND hwnd = hwndOf(ref);
    if (!hwnd) return true;
    const std::vector<std::pair<HWND, bool>> others = disableWindows(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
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
    restoreWindows(others);
    return true;
}

bool windowExists(ControlRef window) {
    return onGui([=] { return window.control == 0 && windowEntry(window) != nullptr; });
}

void closeWindow(ControlRef window) {
    callOnGui([=] {
        if (WindowEntry* w = windowEntry(window)) SendMessageA(w->hwnd, WM_CLOSE, 0, 0);
    });
}

void bringToFront(ControlRef window) {
    callOnGui([=] {
        WindowEntry* w = windowEntry(window);
        if (!w || window.control != 0) return;
        HWND target = w->hwnd;
        if (!IsWindowEnabled(target)) {
            // The newest window that is not disabled is the modal one.
            for (auto it = registry().windows.rbegin(); it != registry().windows.rend(); ++it) {
                const HWND other = it->second.hwnd;
                if (IsWindowEnabled(other) && IsWindowVisible(other)) {
                    target = other;
                    break;
                }
            }
        }
        if (!IsWindowVisible(target)) return; // still being built: it comes up by itself
        if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
        SetForegroundWindow(target);
        BringWindowToTop(target);
    });
}

ControlRef control(ControlRef window, std::string_view name) {
    return onGui([=] {
        WindowEntry* w = windowEntry(window);
        if (!w || window.control != 0) return ControlRef{};
        for (const auto& [id, c] : w->controls) {
            if (c.data->design->name == name) return ControlRef{window.window, id};
        }
        return ControlRef{};
    });
}

ControlRef clone(ControlRef templateControl) {
    return onGui([=] {
        WindowEntry* w = windowEntry(templateControl);
        ControlEntry* t = controlEntry(templateControl);
        if (!w || !t) return ControlRef{};
        const ControlRef ref{templateControl.window, w->nextControl++};
        auto data = std::make_unique<ControlData>();
        data->ref = ref;
        data->design = t->data->design;
        data->clone = true;
        HWND hwnd = createControl(instance(), GetParent(t->hwnd), *data, guiFont());
        if (!hwnd) return ControlRef{};
        // Directly behind its template.
        SetWindowPos(hwnd, t->hwnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        w->controls[ref.control] = ControlEntry{hwnd, std::move(data)};
        return ref;
    });
}

// ---- screens
// --------------------------------------------------------------------------------------

namespace {
BOOL CALLBACK addScreen(HMONITOR, HDC, LPRECT r, LPARAM list) {
    reinterpret_cast<std::vector<Area>*>(list)->push_back(
        {r->left, r->top, r->right - r->left, r->bottom - r->top});
    return TRUE;
}
} // namespace

std::vector<Area> screenAreas() {
    std::vector<Area> areas;
    EnumDisplayMonitors(nullptr, nullptr, addScreen, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

bool windowPositionsReported() {
    return true;
}

// ---- properties
// -----------------------------------------------------------------------------------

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
RECT placeOf(ControlRef ref) {
    RECT r{0, 0, 0, 0};
    HWND hwnd = hwndOf(ref);
    if (!hwnd) return r;
    if (ref.control == 0 && awayFromItsPlace(hwnd)) {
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
    if (ref.control != 0)
        MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void moveTo(ControlRef ref, std::optional<int> x, std::optional<int> y) {
    HWND hwnd = hwndOf(ref);
    if (!hwnd) return;
    const RECT r = placeOf(ref);
    const LONG newX = x.value_or(r.left), newY = y.value_or(r.top);
    if (newX == r.left && newY == r.top) return; // the countdown is placed again every second
    if (ref.control == 0 && awayFromItsPlace(hwnd)) {
        // Moves the place it is restored to, and leaves it minimised.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (!GetWindowPlacement(hwnd, &placement)) return;
        const POINT origin = workspaceOrigin(hwnd);
        OffsetRect(&placement.rcNormalPosition, newX - origin.x - placement.rcNormalPosition.left,
                   newY - origin.y - placement.rcNormalPosition.top);
        if (IsIconic(hwnd)) placement.showCmd = SW_SHOWMINNOACTIVE;
        SetWindowPlacement(hwnd, &placement);
        return;
    }
    SetWindowPos(hwnd, nullptr, newX, newY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

int left(ControlRef ref) {
    return onGui([=] { return static_cast<int>(placeOf(ref).left); });
}

int top(ControlRef ref) {
    return onGui([=] { return static_cast<int>(placeOf(ref).top); });
}

int width(ControlRef ref) {
    return onGui([=] {
        const RECT r = placeOf(ref);
        return static_cast<int>(r.right - r.left);
    });
}

int height(ControlRef ref) {
    return onGui([=] {
        const RECT r = placeOf(ref);
        return static_cast<int>(r.bottom - r.top);
    });
}

void setLeft(ControlRef ref, int value) {
    callOnGui([=] { moveTo(ref, value, std::nullopt); });
}

void setTop(ControlRef ref, int value) {
    callOnGui([=] { moveTo(ref, std::nullopt, value); });
}

bool visible(ControlRef ref) {
    return onGui([=] {
        HWND hwnd = hwndOf(ref);
        return hwnd && (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    });
}

void setVisible(ControlRef ref, bool value) {
    callOnGui([=] {
        if (HWND hwnd = hwndOf(ref)) {
            ShowWindow(hwnd, value ? (ref.control == 0 ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
        }
    });
}

bool enabled(ControlRef ref) {
    return onGui([=] {
        HWND hwnd = hwndOf(ref);
        return hwnd && IsWindowEnabled(hwnd) != 0;
    });
}

std::string text(ControlRef ref) {
    if (!isGuiThread()) {
        if (std::optional<std::string> box = rememberedEditText(ref)) return std::move(*box);
    }
    return onGui([=] {
        HWND hwnd = hwndOf(ref);
        if (!hwnd) return std::string();
        const int length = GetWindowTextLengthA(hwnd);
        std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
        const int n = GetWindowTextA(hwnd, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(std::max(n, 0)));
        return text;
    });
}

void setText(ControlRef ref, std::string_view gbk) {
    const std::string text(gbk);
    callOnGui([&] {
        if (HWND hwnd = hwndOf(ref)) setControlText(hwnd, text);
    });
}

std::string tag(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c ? c->data->tag : std::string();
    });
}

void setTag(ControlRef ref, std::string_view gbk) {
    callOnGui([&] {
        if (ControlEntry* c = controlEntry(ref)) c->data->tag = std::string(gbk);
    });
}

bool checked(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c && c->data->kind == Kind::CheckBox &&
               SendMessageA(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    });
}

void setChecked(ControlRef ref, bool value) {
    callOnGui([=] {
        ControlEntry* c = controlEntry(ref);
        if (c && c->data->kind == Kind::CheckBox)
            SendMessageA(c->hwnd, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    });
}

void setPicture(ControlRef ref, Picture png) {
    callOnGui([=] {
        if (ControlEntry* c = controlEntry(ref)) setControlPicture(c->hwnd, png);
    });
}

Picture picture(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c ? c->data->picture : Picture{};
    });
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
    std::vector<std::pair<HWND, bool>> disabled;
    if (disableWindows) {
        if (!callOnGui([&] { disabled = toolkit::disableWindows(nullptr); })) return;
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
            FLASHWINFO flash{sizeof flash, entry.hwnd, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
            FlashWindowEx(&flash);
        }
    });
}

} // namespace toolkit
