// The image button on Win32: its picture, clickable where the picture is not white (a window
// region).
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/painting.h"

#include <windows.h>

namespace toolkit::detail {

namespace {

bool insideShape(HWND hwnd, POINT p) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (!PtInRect(&r, p)) return false;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(hwnd, region);
    const bool inside = kind == ERROR ? true : PtInRegion(region, p.x, p.y) != 0;
    DeleteObject(region);
    return inside;
}

void paintImageButton(HWND hwnd, const ControlData* data, HDC dc) {
    paintParentBackground(hwnd, dc);
    if (data && !data->picture.empty()) {
        if (const Bitmap* bitmap = bitmapFor(data->picture, false)) drawPicture(dc, *bitmap, 0, 0);
    }
}

} // namespace

void applyShape(HWND hwnd, const ControlData& data) {
    RECT r;
    GetClientRect(hwnd, &r);
    const Bitmap* bitmap = data.picture.empty() ? nullptr : bitmapFor(data.picture, false);
    HRGN shape = bitmap ? shapeOf(*bitmap, r.right, r.bottom) : nullptr;
    // No region at all would make the whole rectangle clickable: nothing clickable is an empty
    // region.
    if (!shape) shape = CreateRectRgn(0, 0, 0, 0);
    SetWindowRgn(hwnd, shape, TRUE); // the window owns the region from here on
}

LRESULT CALLBACK imageButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlData* data = dataOf(hwnd);
    switch (message) {
    case WM_NCPAINT:
        return 0; // no frame to draw
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paintBuffered(hwnd, [&](HDC dc, RECT) { paintImageButton(hwnd, data, dc); });
        repaintLabelsOver(hwnd);
        return 0;
    case WM_PRINTCLIENT:
        paintImageButton(hwnd, data, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_SIZE:
        if (data) applyShape(hwnd, *data);
        break;
    case WM_LBUTTONDOWN:
        // The press takes the mouse until the release, wherever that happens.
        if (data) data->pressed = true;
        SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        const bool wasPressed = data && data->pressed;
        if (data) data->pressed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (wasPressed && insideShape(hwnd, p)) raise(data->design->onClicked, data->ref);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (data) data->pressed = false;
        return 0;
    case WM_NCDESTROY:
        forgetControl(hwnd);
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace toolkit::detail
