// The group box on Win32: the system's, painted inside and parent of its check boxes.
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/painting.h"

#include <windows.h>

namespace toolkit::detail {

// Its check boxes are its children, so their commands come to it.
LRESULT CALLBACK groupBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (message == WM_NCPAINT) return 0; // no frame to draw
    if (handleChildMessage(hwnd, message, wParam, lParam, result)) return result;
    if (message == WM_ERASEBKGND) {
        // The group box draws only its frame and caption, and the form clips its children:
        // what lies inside is painted here, or it stays black.
        paintParentBackground(hwnd, reinterpret_cast<HDC>(wParam));
        return 1;
    }
    if (message == WM_NCDESTROY) forgetControl(hwnd);
    return systemButtonPaint(hwnd, message, wParam, lParam);
}

} // namespace toolkit::detail
