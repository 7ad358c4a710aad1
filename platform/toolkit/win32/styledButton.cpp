// The styled button on Win32: owner-drawn, flat, its picture at the top-left corner and its bold
// caption over it.
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/painting.h"

#include <windows.h>

#include <string>

namespace toolkit::detail {

namespace {

HFONT styledButtonFont() {
    // Built on the first call, from the stock GUI font made 12 pixels high and bold, and shared by
    // every later call and every styled button.
    static HFONT font = [] {
        LOGFONTA lf{};
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfHeight = -12; // 12-pixel characters
        lf.lfWidth = 0;
        lf.lfWeight = FW_BOLD;
        return CreateFontIndirectA(&lf);
    }();
    return font;
}

COLORREF lighter(COLORREF c) {
    // Moves each channel halfway to white: a face of 240 in a channel becomes (240 + 255) / 2 =
    // 247.
    return RGB((GetRValue(c) + 255) / 2, (GetGValue(c) + 255) / 2, (GetBValue(c) + 255) / 2);
}

} // namespace

void drawStyledButton(const DRAWITEMSTRUCT& item, const ControlData& data) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool down = item.itemState & ODS_SELECTED;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A pressed button keeps the plain face colour even under the mouse.
    HBRUSH brush = CreateSolidBrush(data.hovered && !down ? lighter(face) : face);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // While pressed, the picture and caption move one pixel right and down.
    const int shift = down ? 1 : 0;
    // RestoreDC below drops the clip, font and text settings before the edges and focus frame are
    // drawn.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    if (!data.picture.empty()) {
        if (const Bitmap* bitmap = bitmapFor(data.picture, true))
            drawPicture(dc, *bitmap, r.left + shift, r.top + shift);
    }
    const std::string text = windowText(item.hwndItem);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SelectObject(dc, styledButtonFont());
    RECT textRect = r;
    OffsetRect(&textRect, shift, shift);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(dc, saved);
    if (down) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    } else if (data.hovered) {
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
    // The focus frame sits three pixels inside the edge.
    if (item.itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT CALLBACK styledButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // data may be null, so every use of it is checked first.
    ControlData* data = dataOf(hwnd);
    switch (message) {
    case WM_MOUSEMOVE:
        // Each WM_MOUSELEAVE clears hovered, so the next move asks for a new leave notice.
        if (data && !data->hovered) {
            data->hovered = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        if (data) data->hovered = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_NCPAINT:
        return 0; // no frame to draw
    case WM_ERASEBKGND:
        return 1; // the owner drawing covers it all
    // The system button stores the text first; the repaint then draws the new caption.
    case WM_SETTEXT: {
        const LRESULT result = CallWindowProcW(systemButtonProc, hwnd, message, wParam, lParam);
        if (IsWindowVisible(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_NCDESTROY:
        // The control's data is dropped here, and the message still goes on to the system button
        // below.
        forgetControl(hwnd);
        break;
    }
    return CallWindowProcW(systemButtonProc, hwnd, message, wParam, lParam);
}

} // namespace toolkit::detail
