// Message boxes, and the alert boxes that open beside each other without waiting.
#include "platform/toolkit/qt/notification.h"
#include "platform/toolkit/qt/registry.h"

#include "platform/threads/threads.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>

#include <condition_variable>
#include <functional>
#include <memory>
#include <stop_token>

namespace toolkit {

using namespace detail;

namespace {

QMessageBox* makeBox(const QString& text, const QString& title) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    registry().boxes.emplace_back(box);
    // A box as narrow as its short text leaves the title bar no room for the title beside the
    // window manager's buttons: the layout gets a strut for the title and those buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int titleWidth = box->fontMetrics().horizontalAdvance(title);
        grid->addItem(new QSpacerItem(2 * titleWidth + 160, 0, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}
QMessageBox* makeBox(std::string_view textGbk, std::string_view titleGbk) {
    return makeBox(toQString(textGbk), toQString(titleGbk));
}

} // namespace

// ---- message boxes ----------------------------------------------------------------------------

void messageBox(std::string_view textGbk, std::string_view titleGbk, bool disableWindows) {
    if (isGuiThread()) {
        QPointer<QMessageBox> box = makeBox(textGbk, titleGbk);
        if (disableWindows) {
            box->setWindowModality(Qt::ApplicationModal);
            box->exec();
            return;
        }
        QEventLoop loop;
        QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        box->show();
        loop.exec();
        return;
    }

    struct Wait {
        std::mutex m;
        std::condition_variable_any cv;
        bool closed = false;
        QPointer<QMessageBox> box; // GUI thread only
    };
    auto wait = std::make_shared<Wait>();
    const bool shown = callOnGui([&] {
        QMessageBox* box = makeBox(textGbk, titleGbk);
        box->setWindowModality(disableWindows ? Qt::ApplicationModal : Qt::NonModal);
        QObject::connect(box, &QObject::destroyed, [wait] {
            std::lock_guard lock(wait->m);
            wait->closed = true;
            wait->cv.notify_all();
        });
        wait->box = box;
        box->show();
        box->raise();
        box->activateWindow();
    });
    if (!shown) return;
    std::unique_lock lock(wait->m);
    wait->cv.wait(lock, threads::currentStopToken(), [&] { return wait->closed; });
    if (!wait->closed) {
        // The worker was asked to stop: its box goes with it.
        postToGui([wait] {
            if (wait->box) wait->box->close();
        });
    }
}

void openAlertBox(std::string_view textGbk, std::string_view titleGbk) {
    const QString text = toQString(textGbk);
    const QString title = toQString(titleGbk);
    const std::stop_token stop = isGuiThread() ? std::stop_token() : threads::currentStopToken();
    if (stop.stop_requested()) return;
    postToGui([text, title, stop] {
        if (stop.stop_requested()) return;
        QMessageBox* box = makeBox(text, title);
        box->setWindowModality(Qt::NonModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        if (stop.stop_possible()) {
            // The stop of the worker that opened it closes the box; the watch goes with the box.
            struct Watch {
                QPointer<QMessageBox> box; // GUI thread only
                std::optional<std::stop_callback<std::function<void()>>> onStop;
            };
            auto watch = std::make_shared<Watch>();
            watch->box = box;
            QObject::connect(box, &QObject::destroyed, [watch] { watch->onStop.reset(); });
            std::weak_ptr<Watch> weak = watch;
            watch->onStop.emplace(stop, [weak] {
                postToGui([weak] {
                    if (const auto w = weak.lock(); w && w->box) w->box->close();
                });
            });
        }
        box->show();
        box->raise();
        notifyWithBox(box, text, title);
        for (auto& [id, entry] : registry().windows) {
            if (entry.widget) QApplication::alert(entry.widget, 0);
        }
    });
}

} // namespace toolkit
