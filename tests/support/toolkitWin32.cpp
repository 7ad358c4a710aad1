#include "tests/support/toolkitWin32.h"

#include "platform/toolkit/win32/native.h"

namespace toolkit::testing {

HWND windowHandle(ControlRef ref) {
    return isGuiThread() ? detail::hwndOf(ref) : nullptr;
}

} // namespace toolkit::testing
