// For the Win32 toolkit's tests only: the window behind a control reference, so that a test can
// send it real input messages. The program itself never needs it.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <windows.h>

namespace toolkit::testing {

// nullptr when the reference names nothing or on another thread than the GUI thread.
HWND windowHandle(ControlRef ref);

} // namespace toolkit::testing
