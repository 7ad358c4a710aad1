// Windows and controls made, shown and closed; the screens they stand on.
#include "platform/toolkit/qt/native.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace toolkit {

using namespace detail;

namespace detail {

// A hidden owner keeps owned windows (the help window) off the taskbar.
QWidget* hiddenOwner() {
    static QPointer<QWidget> owner;
    if (!owner) owner = new QWidget(nullptr, Qt::Tool);
    return owner;
}

} // namespace detail

namespace native {

Native makeWindow(const FormTemplate& form, ControlRef ref) {
    // Tests build windows without run().
    openHandOver();
    auto* window = new FormWindow(form, ref, form.taskbarButton ? nullptr : hiddenOwner());
    QObject::connect(window, &QObject::destroyed, [id = ref.window] { windowGone(id); });
    return window;
}

void windowBuilt(Native n, const FormTemplate& form) {
    auto* window = static_cast<FormWindow*>(widget(n));
    window->setWindowTitle(fromUtf8(form.caption));
    if (form.icon) window->setWindowIcon(QPixmap::fromImage(decodedPicture(form.icon(), false)));
    window->setFixedSize(QSize(form.width, form.height).expandedTo(window->contentSize()));
    window->fitOuterSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        window->move(s.x() + (s.width() - form.width) / 2, s.y() + (s.height() - form.height) / 2);
    }
}

void showWindow(Native window) {
    widget(window)->show();
}

void runModal(Native n, ControlRef) {
    QPointer<QWidget> window = widget(n);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->activateWindow();
    loop.exec();
}

void close(Native window) {
    widget(window)->close();
}

void destroy(Native window) {
    delete widget(window);
}

void bringToFront(Native n) {
    // The window system may have minimised the window a moment ago (the user, while this copy
    // was stopped or busy) without Qt having taken that in: deciding on what Qt last knew would
    // leave it minimised. So what the window system has said is taken in first.
    QPointer<QWidget> target = widget(n);
    QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!target) return;
    target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    target->raise();
    target->activateWindow();
}

bool enabled(Native n) {
    return widget(n)->isEnabled();
}

void setEnabled(Native n, bool value) {
    widget(n)->setEnabled(value);
}

} // namespace native

// ---- screens ----------------------------------------------------------------------------------

std::vector<Area> screenAreas() {
    std::vector<Area> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        areas.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return areas;
}

namespace detail {
bool systemReportsPositions() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
bool (*positionsReported)() = systemReportsPositions;
} // namespace detail

bool windowPositionsReported() {
    return positionsReported();
}

} // namespace toolkit
