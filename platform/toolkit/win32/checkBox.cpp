// The check box on Win32: the system's, without a frame.
#include "platform/toolkit/win32/controls.h"

#include <windows.h>

namespace toolkit::detail {

LRESULT CALLBACK checkBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCPAINT) return 0; // no frame to draw
    if (message == WM_NCDESTROY) forgetControl(hwnd);
    return systemButtonPaint(hwnd, message, wParam, lParam);
}

} // namespace toolkit::detail
