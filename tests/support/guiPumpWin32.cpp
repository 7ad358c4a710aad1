#include "tests/support/guiPump.h"

#include "platform/toolkit/win32/native.h"

#include <windows.h>

namespace testsupport {

void runPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        toolkit::detail::dispatch(msg);
}

bool runPendingUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Looked at after every message: a worker that queues again at once keeps the queue
        // from ever running dry.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            toolkit::detail::dispatch(msg);
            if (done()) return true;
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return done();
        // Wakes for the next message, or looks again soon: done() may turn on another thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

} // namespace testsupport
