// Painting without flicker and with transparency on Win32.
#include "platform/toolkit/win32/painting.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace toolkit::detail {

namespace {

// Whether control a lies below control b, both of one container. The toolkit never restacks a
// control: each is made below those made before it, in the form's list order, and a clone
// directly behind its template, above the template's earlier clones.
bool lowerThan(const ControlData& a, const ControlData& b) {
    const auto depth = [](const ControlData& d) {
        return std::tuple(reinterpret_cast<std::uintptr_t>(d.design), d.clone ? 1 : 0,
                          d.clone ? -d.ref.control : 0);
    };
    return depth(a) > depth(b);
}

// Nonzero while controls draw themselves into a label's picture of what lies behind it.
int printing = 0; // GUI thread only

// The visible controls of the same container that lie below (or above) hwnd and overlap it,
// bottom first. Read inside the process, with no trip to Wine's server: the clock label asks
// every second.
std::vector<HWND> overlapping(HWND hwnd, bool below) {
    std::vector<std::pair<HWND, const ControlData*>> found;
    const ControlData* self = dataOf(hwnd);
    if (!self) return {};
    HWND parent = GetParent(hwnd);
    RECT mine;
    GetWindowRect(hwnd, &mine);
    for (const auto& [other, data] : controlData()) {
        if (other == hwnd || lowerThan(*data, *self) != below) continue;
        RECT r, common;
        if (GetParent(other) != parent || !IsWindowVisible(other)) continue;
        GetWindowRect(other, &r);
        if (IntersectRect(&common, &r, &mine)) found.emplace_back(other, data.get());
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return lowerThan(*a.second, *b.second); });
    std::vector<HWND> controls;
    for (const auto& f : found)
        controls.push_back(f.first);
    return controls;
}

} // namespace

// What lies behind a control without a background of its own: the form's background (colour
// or tiled picture) when the form is its parent, else the button face.
void paintParentBackground(HWND hwnd, HDC dc) {
    HWND parent = GetParent(hwnd);
    POINT origin{0, 0};
    MapWindowPoints(hwnd, parent, &origin, 1);
    POINT old;
    SetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    const bool painted = parent && SendMessageA(parent, paintBackgroundMessage,
                                                reinterpret_cast<WPARAM>(dc), 0) == 1;
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    if (!painted) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// Draws what lies behind a control without a background of its own into dc, whose origin is the
// control's client area: its container's background, then the controls below it, bottom first,
// as they show now (a period button's hover border under a range label).
void paintWhatLiesBehind(HWND hwnd, HDC dc) {
    paintParentBackground(hwnd, dc);
    for (HWND other : overlapping(hwnd, true)) {
        RECT r;
        GetClientRect(other, &r);
        POINT at{0, 0};
        MapWindowPoints(other, hwnd, &at, 1);
        // Into a picture of its own first: a control draws itself from the origin of the DC it
        // is given (the system's buttons clip to their own rectangle there).
        Scratch picture(dc, std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1));
        ++printing;
        SendMessageA(other, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.dc()),
                     PRF_CLIENT | PRF_ERASEBKGND);
        --printing;
        BitBlt(dc, at.x, at.y, r.right, r.bottom, picture.dc(), 0, 0, SRCCOPY);
    }
}

// A control below a transparent label is drawn on the screen without the label's part, which
// the label keeps as it was: the labels over it draw what lies behind them again.
void repaintLabelsOver(HWND control) {
    if (printing) return;
    for (HWND above : overlapping(control, false)) {
        const ControlData* data = dataOf(above);
        if (data && data->kind == Kind::TransparentLabel) paintLabelNow(above, *data);
    }
}

} // namespace toolkit::detail
