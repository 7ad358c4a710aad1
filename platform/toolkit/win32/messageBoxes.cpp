// Message boxes on Win32, and the alert boxes that open beside each other without waiting, each
// on a thread of its own.
#include "platform/toolkit/alertPlaces.h"
#include "platform/toolkit/registry.h"
#include "platform/toolkit/win32/native.h"

#include "platform/threads/threads.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace toolkit {

using namespace detail;

namespace {

// An alert box made ahead: kept hidden and inactive until it is opened.
struct Hold {
    std::atomic<bool> held{true};
    std::atomic<HWND> box{nullptr}; // once it exists
};

// Posted to a held box when it is opened; shows it on its own thread.
constexpr UINT showHeldBoxMessage = WM_APP + 1;

// The message box the calling thread is about to show, found as it is created, so that a stop
// request of another thread can close it.
struct BoxWatch {
    std::atomic<HWND> box{nullptr};
    std::atomic<bool> closeAsked{false};
    // An alert box's: where the box is published for the alert boxes after it, once it has its
    // width and place. Null for other boxes.
    std::atomic<HWND>* alertWindow = nullptr;
    bool placed = false;
    Hold* hold = nullptr;      // a readied alert box's
    WNDPROC boxProc = nullptr; // the box's own, where an alert box's calls go on
    bool touched = false;      // the user has clicked it: it comes to the front as any window
    bool ordering = false;     // putting itself behind the boxes placed after it

    void close() {
        closeAsked = true;
        if (HWND b = box.load()) PostMessageA(b, WM_COMMAND, IDOK, 0);
    }
};
thread_local BoxWatch* currentBox = nullptr;

void fitAndPlaceAlertBox(HWND box, std::atomic<HWND>& published);
void keepBehindLaterBoxes(HWND box);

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

// An alert box stays behind the boxes placed after it, whose places leave its title in view,
// until the user clicks it: each box shows and comes to the front on its own thread, and one
// placed earlier may get there last. A held box refuses to show until it is opened; once shown
// it comes to the front, as the platform's own box does when it is made.
LRESULT CALLBACK alertBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    BoxWatch* watch = currentBox;
    switch (message) {
    // The user's own click, in the box or on its title (a window manager's activation under
    // Wine comes as a mouse activation too, so that is no sign of the user): it comes forward.
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) != WM_LBUTTONDOWN) break;
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        if (!watch->touched) {
            watch->touched = true;
            SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        break;
    case WM_WINDOWPOSCHANGING:
        if (watch->hold && watch->hold->held)
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        break;
    case WM_WINDOWPOSCHANGED: {
        const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
        const LRESULT result = CallWindowProcA(watch->boxProc, box, message, wParam, lParam);
        if (watch->hold && (flags & SWP_SHOWWINDOW)) SetForegroundWindow(box);
        if (!(flags & SWP_NOZORDER) && !watch->touched && !watch->ordering) {
            watch->ordering = true;
            keepBehindLaterBoxes(box);
            watch->ordering = false;
        }
        return result;
    }
    case showHeldBoxMessage:
        // Placed again: boxes may have opened since it was made.
        fitAndPlaceAlertBox(box, *watch->alertWindow);
        ShowWindow(box, SW_SHOWNORMAL);
        return 0;
    }
    return CallWindowProcA(watch->boxProc, box, message, wParam, lParam);
}

LRESULT CALLBACK boxHook(int code, WPARAM wParam, LPARAM lParam) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && currentBox && !currentBox->box.load()) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        if (!(create->lpcs->style & WS_CHILD)) {
            currentBox->box = window;
            if (currentBox->alertWindow) {
                currentBox->boxProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                    window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(alertBoxProc)));
                if (Hold* hold = currentBox->hold) hold->box = window;
            }
            // Asked to close before it existed: the request waits in its queue.
            if (currentBox->closeAsked) PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    // A held box takes the focus from nobody.
    if (code == HCBT_ACTIVATE && currentBox && currentBox->hold && currentBox->hold->held &&
        window == currentBox->box.load())
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shows the platform's message box on the calling thread until the user closes it or one of the
// tokens is stopped. alertWindow: an alert box's, see BoxWatch.
void showBox(const std::string& text, const std::string& title, UINT flags, std::stop_token a,
             std::stop_token b, std::atomic<HWND>* alertWindow = nullptr, Hold* hold = nullptr) {
    BoxWatch watch;
    watch.alertWindow = alertWindow;
    watch.hold = hold;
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
        // A readied box's, until it is opened: its text and title, and who readied it.
        std::shared_ptr<Hold> hold;
        std::string text, title;
        std::stop_token opener;
    };
    std::vector<Box> boxes;   // guarded by m
    std::vector<HWND> placed; // the alert boxes in the order placed, guarded by m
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
        if (other.hold && other.hold->held) continue; // readied, not opened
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
    auto& placed = alertBoxes().placed;
    std::erase_if(placed, [box](HWND h) { return h == box || !IsWindow(h); });
    placed.push_back(box);
}

void keepBehindLaterBoxes(HWND box) {
    HWND later = nullptr;
    {
        std::lock_guard lock(alertBoxes().m);
        const auto& placed = alertBoxes().placed;
        auto it = std::find(placed.begin(), placed.end(), box);
        if (it == placed.end()) return;
        // The first shown of those placed after it; the ones after that are above it in turn.
        for (++it; it != placed.end() && !later; ++it) {
            if (IsWindow(*it) && IsWindowVisible(*it)) later = *it;
        }
    }
    if (later) SetWindowPos(box, later, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace

namespace detail {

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

} // namespace detail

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

namespace {

// The program's windows ask for the user's attention until the user comes to them.
void flashWindows() {
    postToGui([] {
        for (auto& [id, entry] : registry().windows) {
            if (!entry.native) continue;
            FLASHWINFO flash{sizeof flash, hwnd(entry.native), FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
            FlashWindowEx(&flash);
        }
    });
}

// Starts an alert box on a thread of its own, held hidden when hold is given. With m held.
void startAlertBox(std::vector<AlertBoxes::Box>& boxes, const std::string& text,
                   const std::string& title, std::stop_token opener, std::shared_ptr<Hold> hold) {
    std::erase_if(boxes, [](const AlertBoxes::Box& b) { return b.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto window = std::make_shared<std::atomic<HWND>>(nullptr);
    // Task-modal on a thread of its own: it disables none of the program's windows. Kept above
    // the others; a held box comes to the front when it is shown.
    const UINT flags = MB_OK | MB_TASKMODAL | MB_TOPMOST | (hold ? 0 : MB_SETFOREGROUND);
    std::jthread thread([=](std::stop_token own) {
        showBox(text, title, flags, own, opener, window.get(), hold.get());
        *window = nullptr;
        *done = true;
    });
    const bool readied = hold != nullptr;
    boxes.push_back({std::move(thread), done, window, std::move(hold),
                     readied ? text : std::string(), readied ? title : std::string(), opener});
}

// A readied box not opened and not dropped.
bool waitingToOpen(AlertBoxes::Box& box) {
    return box.hold && box.hold->held && !box.thread.get_stop_token().stop_requested();
}

} // namespace

void readyAlertBoxes(std::span<const std::string> textsGbk, std::string_view titleGbk) {
    const std::stop_token opener = isGuiThread() ? std::stop_token() : threads::currentStopToken();
    std::lock_guard lock(alertBoxes().m);
    auto& boxes = alertBoxes().boxes;
    // Closed without ever showing; their threads end on their own and are joined with the others.
    for (auto& box : boxes) {
        if (waitingToOpen(box)) box.thread.request_stop();
    }
    if (shuttingDown() || opener.stop_requested()) return;
    for (const std::string& text : textsGbk)
        startAlertBox(boxes, text, std::string(titleGbk), opener, std::make_shared<Hold>());
}

void openAlertBox(std::string_view textGbk, std::string_view titleGbk) {
    const std::stop_token opener = isGuiThread() ? std::stop_token() : threads::currentStopToken();
    if (shuttingDown() || opener.stop_requested()) return;
    {
        std::lock_guard lock(alertBoxes().m);
        auto& boxes = alertBoxes().boxes;
        const auto readied = std::find_if(boxes.begin(), boxes.end(), [&](auto& b) {
            return waitingToOpen(b) && b.opener == opener && b.text == textGbk &&
                   b.title == titleGbk;
        });
        if (readied != boxes.end()) {
            readied->hold->held = false;
            // Not made yet: it shows as it is made.
            if (HWND box = readied->hold->box.load()) PostMessageA(box, showHeldBoxMessage, 0, 0);
        } else {
            startAlertBox(boxes, std::string(textGbk), std::string(titleGbk), opener, nullptr);
        }
    }
    flashWindows();
}

} // namespace toolkit
