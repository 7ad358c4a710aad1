// The end of the toolkit's process life on Windows when the user closes the main window while a
// worker is busy with the window (property calls through the GUI thread, a message sent straight
// to a window of the GUI thread, once more while it winds down) and while the alert box it opened
// is still up. Prints what it saw and returns 0 when the loop and the process ended with every
// sent message answered and no thread of ours left; a watchdog ends a hung run with 2.
#include "platform/encoding/gbk.h"
#include "platform/threads/threads.h"
#include "platform/toolkit/toolkit.h"
#include "tests/support/toolkitWin32.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace {

using toolkit::ControlRef;

std::set<DWORD> threadsOfThisProcess() {
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return ids;
}

const toolkit::ControlTemplate controls[] = {
    {.name = "label",
     .kind = toolkit::Kind::TransparentLabel,
     .left = 10,
     .top = 10,
     .width = 100,
     .height = 20,
     .visible = true,
     .text = "0"},
};
const toolkit::FormTemplate form{
    .name = "probe", .width = 300, .height = 150, .caption = "关闭", .controls = controls};

std::atomic<int> calls{0};
std::atomic<int> unanswered{0};
std::atomic<bool> boxOpened{false};
HWND target = nullptr; // a window of the GUI thread the worker sends to
HWND mainHwnd = nullptr;
std::string boxTitle;

void CALLBACK closeWhenBusy(HWND, UINT, UINT_PTR id, DWORD) {
    if (calls.load() < 20 || !boxOpened.load() || !FindWindowA("#32770", boxTitle.c_str())) return;
    KillTimer(nullptr, id);
    std::puts("closing the window");
    PostMessageA(mainHwnd, WM_CLOSE, 0, 0);
}

int entry() {
    boxTitle = encoding::toGbk("到点了");
    const ControlRef window = toolkit::loadWindow(form);
    mainHwnd = toolkit::testing::windowHandle(window);
    target =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!mainHwnd || !target) return 3;
    const ControlRef label = toolkit::control(window, "label");
    const auto send = [] {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(target, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 20'000, &answer) == 0)
            ++unanswered;
    };
    std::jthread worker = threads::start([label, send] {
        toolkit::openAlertBox(encoding::toGbk("巳时辰到啦"), boxTitle);
        boxOpened = true;
        while (!threads::stopRequested()) {
            toolkit::setText(label, std::to_string(calls.load()));
            (void)toolkit::text(label);
            send();
            ++calls;
        }
        send();
    });
    SetTimer(nullptr, 0, 20, closeWhenBusy);
    toolkit::messageLoop();
    std::puts("loop ended");
    toolkit::beginShutdown();
    threads::stopAndJoin(worker);
    std::puts("worker joined");
    DestroyWindow(target);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::set<DWORD> before = threadsOfThisProcess();
    HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([finished] {
        if (WaitForSingleObject(finished, 90'000) == WAIT_TIMEOUT) {
            std::puts("hung");
            ExitProcess(2);
        }
    });
    const int result = toolkit::run(argc, argv, entry);
    SetEvent(finished);
    watchdog.join();
    CloseHandle(finished);
    std::printf("calls %d, unanswered %d\n", calls.load(), unanswered.load());
    int left = 0;
    for (DWORD id : threadsOfThisProcess()) {
        if (!before.contains(id)) {
            std::printf("thread %lu still running\n", static_cast<unsigned long>(id));
            ++left;
        }
    }
    return result != 0 ? result : (unanswered.load() != 0 || left != 0) ? 1 : 0;
}
