// For GUI tests of the Win32 toolkit: the window behind a control reference, so that a test can
// send it real input messages.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <windows.h>

#include <string_view>
#include <vector>

namespace toolkit::testing {

// nullptr when the reference names nothing or on another thread than the GUI thread.
HWND windowHandle(ControlRef ref);

// This process's top-level windows of that class (nullptr: any) and title (GBK), from the top
// of the z-order down, taken in one snapshot. Walking them with FindWindowEx instead finds a
// window twice, or not at all, when it moves in the z-order meanwhile, as an alert box does
// when it shows.
std::vector<HWND> topLevelWindows(const char* windowClass, std::string_view titleGbk);

} // namespace toolkit::testing
