// The transparent label on Win32: its text drawn over what lies behind it.
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/painting.h"

#include "platform/toolkit/textFit.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit::detail {

namespace {

// How far a line's ink (GBK) reaches above its baseline and from it down, in the font selected
// into dc; the font's own ascent and descent for a character it cannot tell.
std::pair<int, int> inkOfLine(HDC dc, std::string_view text, const TEXTMETRICA& metrics) {
    int above = 0, below = 0;
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (std::size_t i = 0; i < text.size(); ++i) {
        UINT c = static_cast<unsigned char>(text[i]);
        if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < text.size())
            c = (c << 8) | static_cast<unsigned char>(text[++i]);
        if (c == ' ') continue;
        GLYPHMETRICS glyph{};
        if (GetGlyphOutlineA(dc, c, GGO_METRICS, &glyph, 0, nullptr, &identity) == GDI_ERROR) {
            above = std::max<int>(above, metrics.tmAscent);
            below = std::max<int>(below, metrics.tmDescent);
            continue;
        }
        above = std::max<int>(above, glyph.gmptGlyphOrigin.y);
        below = std::max<int>(below, static_cast<int>(glyph.gmBlackBoxY) - glyph.gmptGlyphOrigin.y);
    }
    return {above, below};
}

// A multi-line label's text, top-aligned and wrapped, one line after the other (placeLines). The
// spaces that begin a line are each as wide as half a Chinese character, as in the fonts the
// texts were laid out for: the countdown places its arrow over the button with them, and the
// dialog font's spaces are narrower. (The lines one paragraph wraps into keep the font's
// spacing.)
void drawLines(HDC dc, const std::string& text, RECT r) {
    SIZE cjk{};
    GetTextExtentPoint32A(dc, "\xD6\xD0", 2, &cjk); // 中
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int lineHeight = std::max<int>(metrics.tmHeight, 1);
    struct Paragraph {
        std::size_t first, length;
        RECT place; // left and right; top and bottom are the label's
        int lines;
    };
    std::vector<Paragraph> paragraphs;
    int lines = 0;
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::size_t stop = end > begin && text[end - 1] == '\r' ? end - 1 : end;
        std::size_t first = begin;
        while (first < stop && text[first] == ' ')
            ++first;
        Paragraph p{first, stop - first, r, 1};
        p.place.left = r.left + static_cast<LONG>(first - begin) * cjk.cx / 2;
        if (p.length > 0) {
            RECT measured = p.place;
            const int height =
                DrawTextA(dc, text.c_str() + first, static_cast<int>(p.length), &measured,
                          DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK | DT_CALCRECT);
            p.lines = std::max(1, (height + lineHeight - 1) / lineHeight);
        }
        lines += p.lines;
        paragraphs.push_back(p);
        begin = end + 1;
    }
    const std::string_view all(text);
    const Paragraph& firstLine = paragraphs.front();
    const Paragraph& lastLine = paragraphs.back();
    const LinePlaces places =
        placeLines(static_cast<int>(r.bottom - r.top), lines, lineHeight, metrics.tmAscent,
                   inkOfLine(dc, all.substr(firstLine.first, firstLine.length), metrics).first,
                   inkOfLine(dc, all.substr(lastLine.first, lastLine.length), metrics).second);
    int baseline = static_cast<int>(r.top) + places.firstBaseline;
    for (const Paragraph& p : paragraphs) {
        RECT place = p.place;
        place.top = baseline - metrics.tmAscent;
        if (place.top >= r.bottom) break;
        if (p.length > 0) {
            DrawTextA(dc, text.c_str() + p.first, static_cast<int>(p.length), &place,
                      DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
        }
        baseline += p.lines * places.step;
    }
}

void paintLabel(HWND hwnd, const ControlData& data, HDC dc, RECT r) {
    paintWhatLiesBehind(hwnd, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ oldFont = data.font ? SelectObject(dc, data.font) : nullptr;
    if (data.multiLine) {
        drawLines(dc, data.text, r);
    } else {
        DrawTextA(dc, data.text.c_str(), static_cast<int>(data.text.size()), &r,
                  DT_LEFT | DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
    }
    if (oldFont) SelectObject(dc, oldFont);
}

} // namespace

void paintLabelNow(HWND hwnd, const ControlData& data) {
    if (HDC dc = GetDC(hwnd)) {
        paintBuffered(hwnd, dc, [&](HDC buffer, RECT r) { paintLabel(hwnd, data, buffer, r); });
        ReleaseDC(hwnd, dc);
    }
}

// A label keeps its text in its ControlData and answers the text messages from there, and a
// new text is painted at once instead of through an invalidation: under Wine, storing a
// window's text and each paint through WM_PAINT are trips to its server, for labels that change
// every second. (Another process reading the window's text sees the one it was made with.)
LRESULT CALLBACK labelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlData* data = dataOf(hwnd);
    if (!data) return DefWindowProcA(hwnd, message, wParam, lParam); // still being made
    switch (message) {
    case WM_NCPAINT:
        return 0; // no frame to draw
    case WM_ERASEBKGND:
        return 1; // WM_PAINT paints what lies behind
    case WM_PAINT:
        paintBuffered(hwnd, [&](HDC dc, RECT r) { paintLabel(hwnd, *data, dc, r); });
        return 0;
    case WM_PRINTCLIENT: {
        RECT r;
        GetClientRect(hwnd, &r);
        paintLabel(hwnd, *data, reinterpret_cast<HDC>(wParam), r);
        return 0;
    }
    case WM_SETTEXT: {
        const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (data->text == text) return TRUE;
        data->text = text;
        // The whole label is painted again, what lies behind first: the old text goes. A hidden
        // label is painted whole when it shows.
        if (IsWindowVisible(hwnd)) paintLabelNow(hwnd, *data);
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(data->text.size());
    case WM_GETTEXT: {
        if (wParam == 0) return 0;
        const std::size_t n = std::min(data->text.size(), static_cast<std::size_t>(wParam) - 1);
        char* out = reinterpret_cast<char*>(lParam);
        data->text.copy(out, n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
        data->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(data->font);
    case WM_LBUTTONDOWN:
        raise(data->design->onMouseDown, data->ref);
        return 0;
    case WM_NCDESTROY:
        forgetControl(hwnd);
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace toolkit::detail
