// For GUI tests of the Qt toolkit: the widget behind a control reference, so that a test can send
// it real input events, and the program's look for a test that makes its own application.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <optional>

class QWidget;

namespace toolkit::testing {

// nullptr when the reference names nothing. GUI thread only.
QWidget* widgetFor(ControlRef ref);

// The style, palette and font that run() gives the program, for a test that makes its own
// application.
void useProgramLook();

// What windowPositionsReported() answers from now on, as on a window system that does (true)
// or does not (false) report window positions; std::nullopt: the real answer again.
void setWindowPositionsReported(std::optional<bool> reported);

} // namespace toolkit::testing
