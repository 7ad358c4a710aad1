#include "platform/threads/threads.h"

#include <pthread.h>
#include <windows.h>

namespace threads {

// A thread that sends a message to a window of the joining thread (or whose message box makes
// the system send one, as activation does) waits until that thread answers; a plain join would
// never answer. The wait wakes for sent messages only: PeekMessage with PM_QS_SENDMESSAGE
// answers them and removes nothing from the queue, so no click or posted work runs inside it.
void stopAndJoin(std::jthread& thread) {
    thread.request_stop();
    if (!thread.joinable()) return;
    HANDLE handle = pthread_gethandle(thread.native_handle());
    if (handle) {
        for (;;) {
            const DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_SENDMESSAGE, 0);
            if (woke != WAIT_OBJECT_0 + 1) break; // ended, or the wait failed: join plainly
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    thread.join();
}

} // namespace threads
