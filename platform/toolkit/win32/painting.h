// Painting on Win32 without flicker and with transparency: off the screen first, and what lies
// behind a control without a background of its own drawn under it. Internal to the toolkit; GUI
// thread only.
#pragma once

#include "platform/toolkit/win32/controls.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace toolkit::detail {

// What lies behind a control without a background of its own: the form's background (colour
// or tiled picture) when the form is its parent, else the button face.
void paintParentBackground(HWND hwnd, HDC dc);

// Draws what lies behind a control without a background of its own into dc, whose origin is the
// control's client area: its container's background, then the controls below it, bottom first,
// as they show now.
void paintWhatLiesBehind(HWND hwnd, HDC dc);

// A control below a transparent label is drawn on the screen without the label's part, which
// the label keeps as it was: the labels over it draw what lies behind them again.
void repaintLabelsOver(HWND control);

// Memory DCs with bitmaps for painting off the screen, kept for the GUI thread and grown as
// needed, one for each depth of paints inside paints (a label draws the controls behind it into
// pictures of their own): making a memory DC and bitmap for each paint costs Wine two trips to
// its server and a look at the display settings, for labels that change every second.
class Scratch {
  public:
    Scratch(HDC like, LONG width, LONG height) : depth_(depth()++) {
        std::vector<Buffer>& kept = buffers();
        if (kept.size() <= depth_) kept.resize(depth_ + 1);
        Buffer& b = kept[depth_];
        if (!b.dc) b.dc = CreateCompatibleDC(like);
        if (b.width < width || b.height < height) {
            HBITMAP bigger =
                CreateCompatibleBitmap(like, std::max(width, b.width), std::max(height, b.height));
            SelectObject(b.dc, bigger);
            if (b.bitmap) DeleteObject(b.bitmap);
            b.bitmap = bigger;
            b.width = std::max(width, b.width);
            b.height = std::max(height, b.height);
        }
        dc_ = b.dc;
        saved_ = SaveDC(dc_); // each paint starts from the DC's defaults
    }
    ~Scratch() {
        RestoreDC(dc_, saved_);
        --depth();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    HDC dc() const { return dc_; }

  private:
    struct Buffer {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        LONG width = 0, height = 0;
    };
    static std::vector<Buffer>& buffers() {
        static std::vector<Buffer> kept; // GUI thread only
        return kept;
    }
    static std::size_t& depth() {
        static std::size_t d = 0;
        return d;
    }
    std::size_t depth_;
    HDC dc_ = nullptr;
    int saved_ = 0;
};

// Paints into a bitmap first and puts it on the screen at once, so a label that changes every
// second does not flicker.
template <class Paint> void paintBuffered(HWND hwnd, HDC target, Paint paint) {
    RECT r;
    GetClientRect(hwnd, &r);
    Scratch buffer(target, std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1));
    paint(buffer.dc(), r);
    BitBlt(target, 0, 0, r.right, r.bottom, buffer.dc(), 0, 0, SRCCOPY);
}

// The paint of WM_PAINT.
template <class Paint> void paintBuffered(HWND hwnd, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paintBuffered(hwnd, dc, paint);
    EndPaint(hwnd, &ps);
}

} // namespace toolkit::detail
