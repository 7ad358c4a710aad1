// For GUI tests of the Win32 toolkit: the window behind a control reference, so that a test can
// send it real input messages.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <windows.h>

namespace toolkit::testing {

// nullptr when the reference names nothing or on another thread than the GUI thread.
HWND windowHandle(ControlRef ref);

} // namespace toolkit::testing
