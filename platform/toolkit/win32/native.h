// What the files of the Win32 backend share: the native handles, the pictures, the classes and
// the message loop's dispatch. Internal to the toolkit; GUI thread only.
#pragma once

#include "platform/toolkit/registry.h"
#include "platform/toolkit/toolkit.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit::detail {

// A decoded picture as a premultiplied 32-bit top-down DIB section, blended onto whatever lies
// behind it when drawn.
struct Bitmap {
    HBITMAP handle = nullptr;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // the decoded pixels, straight alpha
};

// Decoded pictures, cached by the address of their PNG bytes (pictures live as long as the
// program); nullptr for bytes that are no picture. whiteIsTransparent leaves the pure-white
// pixels out, as the styled button shows its pictures.
const Bitmap* bitmapFor(Picture png, bool whiteIsTransparent);

// Blends the picture onto the device context at (x, y).
void drawPicture(HDC dc, const Bitmap& bitmap, int x, int y);

// The picture's clickable shape, its pixels that are not pure white, clipped to width × height;
// nullptr when it has none.
HRGN shapeOf(const Bitmap& bitmap, int width, int height);

inline HWND hwnd(Native n) {
    return static_cast<HWND>(n);
}

// The window a reference names: the form window itself for control 0; nullptr for none.
inline HWND hwndOf(ControlRef ref) {
    return hwnd(nativeOf(ref));
}

// The window's text (GBK).
std::string windowText(HWND hwnd);

// Asks a form window to paint its background into a device context whose origin is its client
// area's; the form windows answer 1.
constexpr UINT paintBackgroundMessage = WM_APP + 1;

// Icons made from the program's pictures, kept for the program's life.
HICON iconFor(Picture png);

inline HINSTANCE instance() {
    return GetModuleHandleA(nullptr);
}

// The class of the hand-over's message-only window, and of the hidden owner.
inline constexpr char handOverClass[] = "VorlaneHandOver";
LRESULT CALLBACK handOverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the classes of the form windows, the hand-over and the controls; true when they are
// there.
bool registerClasses();
bool isFormWindow(HWND hwnd);
void destroyHiddenOwner();

// Hands the message to the dialog keys (Tab, Esc, Enter) of its form window first.
void dispatch(MSG& msg);

// Closes every open alert box and waits for their threads.
void closeAlertBoxes();

} // namespace toolkit::detail
