// The six control kinds on plain Win32: window classes of our own for the transparent label and
// the image button, and classes made from the system's BUTTON and EDIT classes for the others.
// Internal to the toolkit; everything here runs on the GUI thread.
#pragma once

#include "platform/toolkit/registry.h"
#include "platform/toolkit/toolkit.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// What a control needs to report its events, to be told apart and to be drawn.
struct ControlData {
    Kind kind = Kind::TransparentLabel;
    ControlRef ref;
    const ControlTemplate* design = nullptr;
    bool clone = false; // made by cloning design's control, directly behind it
    Picture picture;    // the one drawn
    bool multiLine = false;
    bool hovered = false;      // styled button
    bool pressed = false;      // image button: the press that captured the mouse
    bool programWrite = false; // edit box: the change under way is the program's own
    HFONT font = nullptr;      // transparent label
    std::string text;          // transparent label: its text, GBK
};

// Registers the window classes of our own kinds; true when they are there.
bool registerControlClasses(HINSTANCE instance);

// Makes the control of the design's kind as a child of parent, hidden, with its ControlData;
// clone: made by cloning design's control. nullptr on failure.
HWND createControl(HINSTANCE instance, HWND parent, const ControlTemplate& design, ControlRef ref,
                   bool clone, HFONT font);

// The ControlData of one of our controls, or nullptr.
ControlData* dataOf(HWND control);

// Handles what a control tells its parent (commands, owner drawing, colours), for the form
// windows and the group boxes alike. False when the message is not one of these.
bool handleChildMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The program's own write of a control's text: an edit box keeps the whole text and reports
// one content change.
void setControlText(HWND control, const std::string& gbk);

// A new picture for an image or styled button: redrawn at once, the image button's shape
// recomputed.
void setControlPicture(HWND control, Picture png);

} // namespace toolkit::detail
