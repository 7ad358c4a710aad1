/*
 * Delivers simulated user input to toolkit controls through Qt. Mouse input goes through QTest to
 * the native QWindow of the control's top-level window, at the control's point mapped into that
 * window, so the window system and any mask decide which widget takes it. Keys, typing, focus,
 * selection and paste act on the control's own widget. Each function finds the widget behind a
 * ControlRef with toolkit::testing::widgetFor. minimised and windowsTitled let queued events run
 * first, so they read state the window system has already delivered.
 */
#include "tests/support/guiInput.h"

#include "tests/support/toolkitQt.h"

#include "platform/encoding/gbk.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <map>

namespace testsupport::input {

namespace {
// Mouse events go to the top-level window at the point, as the window system gives them, so
// that a control's mask decides who takes them.
QWindow* windowOf(toolkit::ControlRef control, int x, int y, QPoint& at) {
    QWidget* w = toolkit::testing::widgetFor(control);
    // mapTo turns control coordinates into window coordinates: a control at (10, 20) in its
    // window, given (5, 5), yields (15, 25).
    at = w->mapTo(w->window(), QPoint(x, y));
    return w->window()->windowHandle();
}
QLineEdit* lineOf(toolkit::ControlRef box) {
    return static_cast<QLineEdit*>(toolkit::testing::widgetFor(box));
}
} // namespace

void click(toolkit::ControlRef control, int x, int y) {
    QPoint at;
    QTest::mouseClick(windowOf(control, x, y, at), Qt::LeftButton, {}, at);
}

void doubleClick(toolkit::ControlRef control, int x, int y) {
    QPoint at;
    QTest::mouseDClick(windowOf(control, x, y, at), Qt::LeftButton, {}, at);
}

void press(toolkit::ControlRef control, int x, int y) {
    QPoint at;
    QTest::mousePress(windowOf(control, x, y, at), Qt::LeftButton, {}, at);
}

void release(toolkit::ControlRef control, int x, int y) {
    QPoint at;
    QTest::mouseRelease(windowOf(control, x, y, at), Qt::LeftButton, {}, at);
}

void focus(toolkit::ControlRef box) {
    lineOf(box)->setFocus();
}

void leave(toolkit::ControlRef box) {
    lineOf(box)->clearFocus();
}

void type(toolkit::ControlRef box, std::string_view ascii) {
    QTest::keyClicks(lineOf(box), QString::fromLatin1(ascii.data(), ascii.size()));
}

void select(toolkit::ControlRef box, int from, int length) {
    // A zero length only places the cursor before character from, leaving nothing selected.
    if (length == 0)
        lineOf(box)->setCursorPosition(from);
    else
        lineOf(box)->setSelection(from, length);
}

void paste(toolkit::ControlRef box, std::string_view ascii) {
    // The clipboard is filled before paste() so the box takes exactly this text; Latin-1
    // conversion keeps ASCII unchanged.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(ascii.data(), ascii.size()));
    lineOf(box)->paste();
}

void pressKey(toolkit::ControlRef target, Key key) {
    // Enter is Qt::Key_Return, the main keyboard's key; every value of Key has an entry, so
    // keys.at finds one.
    static const std::map<Key, Qt::Key> keys{
        {Key::Home, Qt::Key_Home},           {Key::End, Qt::Key_End},
        {Key::Backspace, Qt::Key_Backspace}, {Key::Delete, Qt::Key_Delete},
        {Key::Escape, Qt::Key_Escape},       {Key::Enter, Qt::Key_Return}};
    QTest::keyClick(toolkit::testing::widgetFor(target), keys.at(key));
}

void minimiseBySystem(toolkit::ControlRef window) {
    // Through the native window: the widget hears of it only when the window system's event is
    // delivered, as when the user does it.
    toolkit::testing::widgetFor(window)->windowHandle()->setWindowStates(Qt::WindowMinimized);
}

bool minimised(toolkit::ControlRef window) {
    // The minimise requested through the native window reaches the widget only as an event, so
    // events run before isMinimized is read.
    QApplication::processEvents();
    return toolkit::testing::widgetFor(window)->isMinimized();
}

std::vector<TopWindow> windowsTitled(std::string_view titleGbk) {
    QApplication::sendPostedEvents();
    // Titles are passed in GBK and compared as UTF-8 QStrings.
    const QString title = QString::fromStdString(encoding::toUtf8(titleGbk));
    std::vector<TopWindow> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() != title) continue;
        const auto* box = qobject_cast<QMessageBox*>(w);
        // The widget pointer is the id, unchanged for the widget's life; only a QMessageBox gives
        // a message, converted back to GBK.
        windows.push_back({reinterpret_cast<std::uintptr_t>(w), w->isVisible(), w->isActiveWindow(),
                           box ? encoding::toGbk(box->text().toStdString()) : std::string()});
    }
    return windows;
}

} // namespace testsupport::input
