#include "tests/support/guiPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace testsupport {

void runPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool runPendingUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return done();
        // done() may turn on another thread, without an event for this one: looks again soon.
        QThread::msleep(1);
    }
}

} // namespace testsupport
