// The application on Win32: its start and end, the message loop, and the hand-over of work from
// workers to the GUI thread.
#include "platform/toolkit/handOver.h"
#include "platform/toolkit/native.h"
#include "platform/toolkit/registry.h"
#include "platform/toolkit/win32/native.h"

#include <windows.h>

#include <atomic>

namespace toolkit {

using namespace detail;

namespace {

constexpr UINT workMessage = WM_APP + 2;

HWND handOverWindow = nullptr; // receives the wake-ups of the hand-over queue

std::atomic<DWORD> guiThread{0};

} // namespace

namespace detail {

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

// Hands the message to the dialog keys (Tab, Esc, Enter) of its form window first.
void dispatch(MSG& msg) {
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && isFormWindow(root) && IsDialogMessageA(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

} // namespace detail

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
    destroyHiddenOwner();
    DestroyWindow(handOverWindow);
    handOverWindow = nullptr;
}

void runLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        dispatch(msg);
}

void quit() {
    PostQuitMessage(0);
}

} // namespace native

bool isGuiThread() {
    const DWORD gui = guiThread;
    return gui != 0 && gui == GetCurrentThreadId();
}

} // namespace toolkit
