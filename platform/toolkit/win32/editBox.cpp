// The edit box on Win32 under its form's rules.
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/painting.h"

#include "platform/toolkit/textFit.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>

namespace toolkit::detail {

LRESULT CALLBACK editBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR: {
        // Control keys (backspace, Ctrl+V and the like) always work; the form rules the rest.
        const ControlData* data = dataOf(hwnd);
        const bool control = wParam < 0x20 || wParam == 0x7F;
        if (!control && data && data->design->takesTyped &&
            !data->design->takesTyped(static_cast<char32_t>(wParam)))
            return 0; // refused
        if (!control && data && data->design->typedLimit > 0) {
            // A key typed over a selection of a text longer than the limit is refused whole:
            // the system's box would take the selection away and then refuse the character.
            DWORD from = 0, to = 0;
            SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                         reinterpret_cast<LPARAM>(&to));
            const int after = GetWindowTextLengthW(hwnd) - static_cast<int>(to - from) + 1;
            if (after > data->design->typedLimit) return 0;
        }
        break;
    }
    case WM_KILLFOCUS: {
        const LRESULT result = CallWindowProcW(systemEditProc, hwnd, message, wParam, lParam);
        const ControlData* data = dataOf(hwnd);
        if (data && data->design->normalised) {
            const std::string text = windowText(hwnd);
            const std::string normal = data->design->normalised(text);
            if (normal != text) setControlText(hwnd, normal); // however long it is
        }
        return result;
    }
    case WM_PAINT: {
        const LRESULT result = CallWindowProcW(systemEditProc, hwnd, message, wParam, lParam);
        repaintLabelsOver(hwnd);
        return result;
    }
    case WM_NCDESTROY:
        forgetControl(hwnd);
        break;
    }
    return CallWindowProcW(systemEditProc, hwnd, message, wParam, lParam);
}

// Gives an edit box the characters, smaller than its font's if need be, at which widest (GBK)
// fits inside its border, where its text then begins. The fonts are made once for each text and
// room, and kept: every advance box is the same.
void showWhole(HWND box, HFONT font, const std::string& widest) {
    // The room is the box's text rectangle without margins, which Wine keeps a pixel inside
    // the border on each side. The caret behind the last character takes a column too, or the
    // box scrolls as it is typed.
    SendMessageA(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
    RECT text;
    SendMessageA(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    const int room = static_cast<int>(text.right - text.left) - 1;
    static std::map<std::pair<std::string, int>, HFONT> made; // GUI thread only
    auto it = made.find({widest, room});
    if (it == made.end()) {
        LOGFONTA design{};
        GetObjectA(font, sizeof design, &design);
        HDC dc = GetDC(box);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        const auto sized = [&](int height) {
            LOGFONTA f = design;
            f.lfHeight = -height; // the characters' height
            f.lfWidth = 0;
            return CreateFontIndirectA(&f);
        };
        const int largest = metrics.tmHeight - metrics.tmInternalLeading;
        const int height = largestFittingHeight(largest, [&](int h) {
            HFONT f = sized(h);
            SelectObject(dc, f);
            SIZE extent{};
            GetTextExtentPoint32A(dc, widest.c_str(), static_cast<int>(widest.size()), &extent);
            SelectObject(dc, font);
            DeleteObject(f);
            return extent.cx <= room;
        });
        SelectObject(dc, old);
        ReleaseDC(box, dc);
        it = made.emplace(std::pair{widest, room}, height == largest ? font : sized(height)).first;
    }
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(it->second), FALSE);
    // After the font, which sets the margins that go with it.
    SendMessageA(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 0));
}

} // namespace toolkit::detail
