// Message boxes, and the alert boxes that open beside each other without waiting.
#include "platform/toolkit/alertPlaces.h"
#include "platform/toolkit/qt/native.h"
#include "platform/toolkit/qt/notification.h"

#include "platform/threads/threads.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace toolkit {

using namespace detail;

namespace {

// The boxes made so far; GUI thread only.
std::vector<QPointer<QMessageBox>>& boxes() {
    static std::vector<QPointer<QMessageBox>> made;
    return made;
}

QMessageBox* makeBox(const QString& text, const QString& title) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    std::erase_if(boxes(), [](const QPointer<QMessageBox>& b) { return b.isNull(); });
    boxes().emplace_back(box);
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

// The outer place of a shown window, from its native window. QWidget keeps a copy of the frame
// that it takes at the window's first move, which may come before the window manager has framed
// the window: the copy then says no frame for good. The native window's margins follow the
// window manager's.
Area outerPlace(const QWindow& window) {
    const QRect client = window.geometry();
    const QMargins frame = window.frameMargins();
    return {client.x() - frame.left(), client.y() - frame.top(),
            client.width() + frame.left() + frame.right(),
            client.height() + frame.top() + frame.bottom()};
}

// Puts a new alert box where it covers the title bar of no alert box open, so that the user sees
// each of them: from the first of those open on, down and to the right; the first goes where
// the system puts it. Where the window system reports no places (Wayland) the compositor
// places the boxes.
void placeAmongAlertBoxes(QMessageBox* box) {
    if (!windowPositionsReported()) return;
    std::vector<Area> open;
    const QWindow* last = nullptr;
    for (const QPointer<QMessageBox>& other : boxes()) {
        if (!other || other == box || !other->isVisible() ||
            !other->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || !other->windowHandle())
            continue;
        open.push_back(outerPlace(*other->windowHandle()));
        last = other->windowHandle();
    }
    if (!last) return;
    // The boxes' texts differ by a period's name only: the new one is as large as the last,
    // in the same frame, whose top is the title bar.
    const QMargins frame = last->frameMargins();
    const int titleHeight = frame.top() > 0 ? frame.top() : box->fontMetrics().height() + 8;
    const QScreen* screen = last->screen() ? last->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen->availableGeometry();
    const Area proposed{open.front().left, open.front().top, open.back().width, open.back().height};
    const Area place = placeAlertBox(
        proposed, open, {work.x(), work.y(), work.width(), work.height()}, titleHeight);
    // The box is placed by its client area, the frame comes round it. move() on a window made
    // already counts in the frame QWidget believes it has: none for a box not shown yet.
    box->winId();
    const QPoint client(place.left + frame.left(), place.top + frame.top());
    box->move(client + (box->pos() - box->geometry().topLeft()));
}

} // namespace

void detail::deleteBoxes() {
    for (const QPointer<QMessageBox>& box : boxes())
        delete box.data();
    boxes().clear();
}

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

namespace {

// An alert box not shown yet, kept above other windows and closed by the stop of the worker that
// opened it.
QMessageBox* makeAlertBox(const QString& text, const QString& title, const std::stop_token& stop) {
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
    return box;
}

void showAlertBox(QMessageBox* box) {
    placeAmongAlertBoxes(box);
    box->show();
    box->raise();
    notifyWithBox(box, box->text(), box->windowTitle());
    for (auto& [id, entry] : registry().windows) {
        if (entry.native) QApplication::alert(widget(entry.native), 0);
    }
}

// Boxes made ahead for the alerts due within seconds; GUI thread only.
struct ReadiedBox {
    QPointer<QMessageBox> box;
    std::stop_token stop; // of the worker that readied it
};
std::vector<ReadiedBox>& readiedBoxes() {
    static std::vector<ReadiedBox> readied;
    return readied;
}

} // namespace

void readyAlertBoxes(std::span<const std::string> textsGbk, std::string_view titleGbk) {
    QStringList texts;
    for (const std::string& text : textsGbk)
        texts.push_back(toQString(text));
    const QString title = toQString(titleGbk);
    const std::stop_token stop = isGuiThread() ? std::stop_token() : threads::currentStopToken();
    postToGui([texts, title, stop] {
        for (const ReadiedBox& r : readiedBoxes())
            delete r.box.data();
        readiedBoxes().clear();
        if (stop.stop_requested()) return;
        for (const QString& text : texts) {
            QMessageBox* box = makeAlertBox(text, title, stop);
            box->winId(); // the window system's window made now, not when it is shown
            readiedBoxes().push_back({box, stop});
        }
    });
}

void openAlertBox(std::string_view textGbk, std::string_view titleGbk) {
    const QString text = toQString(textGbk);
    const QString title = toQString(titleGbk);
    const std::stop_token stop = isGuiThread() ? std::stop_token() : threads::currentStopToken();
    if (stop.stop_requested()) return;
    postToGui([text, title, stop] {
        if (stop.stop_requested()) return;
        auto& readied = readiedBoxes();
        const auto made = std::find_if(readied.begin(), readied.end(), [&](const ReadiedBox& r) {
            return r.box && r.stop == stop && r.box->text() == text &&
                   r.box->windowTitle() == title;
        });
        QMessageBox* box = nullptr;
        if (made != readied.end()) {
            box = made->box;
            readied.erase(made);
        } else {
            box = makeAlertBox(text, title, stop);
        }
        showAlertBox(box);
    });
}

} // namespace toolkit
