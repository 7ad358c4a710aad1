/*
 * Test hooks into the Qt toolkit. They reach a control's widget, give a test-made application the
 * program's look, and override the window-position answer.
 */
#include "tests/support/toolkitQt.h"

#include "platform/toolkit/qt/native.h"

#include <QApplication>

namespace toolkit::testing {

namespace {
std::optional<bool> reportedForTests;
bool reportedAsTold() {
    return *reportedForTests;
}
} // namespace

QWidget* widgetFor(ControlRef ref) {
    // Off the GUI thread this returns nullptr without looking the reference up.
    return isGuiThread() ? detail::widgetOf(ref) : nullptr;
}

void useProgramLook() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        detail::applyLook(*app);
}

void setWindowPositionsReported(std::optional<bool> reported) {
    reportedForTests = reported;
    // A given value makes the toolkit ask reportedAsTold, which reads the stored optional;
    // std::nullopt puts back the system's own answer.
    detail::positionsReported = reported ? reportedAsTold : detail::systemReportsPositions;
}

} // namespace toolkit::testing
