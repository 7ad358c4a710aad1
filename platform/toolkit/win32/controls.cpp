#include "platform/toolkit/win32/controls.h"

#include "platform/encoding/gbk.h"
#include "platform/png/png.h"
#include "platform/toolkit/textFit.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace toolkit::detail {

namespace {

constexpr char labelClass[] = "VorlaneTransparentLabel";
constexpr char imageButtonClass[] = "VorlaneImageButton";
// The system's button and edit controls, superclassed: classes of our own whose procedures hand
// on to the system's. Subclassing each control after its creation would cost Wine a window
// property read at every message and two trips to its server per control.
constexpr char styledButtonClass[] = "VorlaneStyledButton";
constexpr char checkBoxClass[] = "VorlaneCheckBox";
constexpr char groupBoxClass[] = "VorlaneGroupBox";
constexpr char editBoxClass[] = "VorlaneEditBox";
WNDPROC systemButtonProc = nullptr;
WNDPROC systemEditProc = nullptr;

// Every control's data by its window, GUI thread only: kept inside the process, where each
// write to a window's user-data slot is a trip to Wine's server.
std::unordered_map<HWND, std::unique_ptr<ControlData>>& controlData() {
    static std::unordered_map<HWND, std::unique_ptr<ControlData>> map;
    return map;
}

// At the control's last message: the toolkit forgets it.
void forgetControl(HWND control) {
    auto it = controlData().find(control);
    if (it == controlData().end()) return;
    controlGone(it->second->ref);
    controlData().erase(it);
}

} // namespace

// ---- pictures ---------------------------------------------------------------------------------

const Bitmap* bitmapFor(Picture png, bool whiteIsTransparent) {
    static std::map<std::pair<const void*, bool>, Bitmap> cache; // GUI thread only
    const auto key = std::make_pair(static_cast<const void*>(png.data()), whiteIsTransparent);
    if (auto it = cache.find(key); it != cache.end())
        return it->second.handle ? &it->second : nullptr;
    Bitmap& bitmap = cache[key];
    png::Image image = png::decode(png);
    if (!image.valid()) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    const std::uint8_t* in = image.rgba.data();
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
        const bool white = in[0] == 255 && in[1] == 255 && in[2] == 255;
        const unsigned a = whiteIsTransparent && white ? 0 : in[3];
        out[0] = static_cast<std::uint8_t>(in[2] * a / 255); // premultiplied BGRA
        out[1] = static_cast<std::uint8_t>(in[1] * a / 255);
        out[2] = static_cast<std::uint8_t>(in[0] * a / 255);
        out[3] = static_cast<std::uint8_t>(a);
    }
    GdiFlush();
    bitmap.handle = handle;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.rgba = std::move(image.rgba);
    return &bitmap;
}

void drawPicture(HDC dc, const Bitmap& bitmap, int x, int y) {
    // One memory DC for every picture the GUI thread draws: making one costs Wine a look at the
    // display settings in its server, at every paint of a button.
    static HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, bitmap.handle);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, bitmap.width, bitmap.height, memory, 0, 0, bitmap.width, bitmap.height,
               blend);
    SelectObject(memory, old);
}

HRGN shapeOf(const Bitmap& bitmap, int width, int height) {
    std::vector<RECT> runs;
    const int w = std::min(bitmap.width, width);
    const int h = std::min(bitmap.height, height);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row =
            bitmap.rgba.data() + static_cast<std::size_t>(y) * bitmap.width * 4;
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            const bool clickable = x < w && !(p[0] == 255 && p[1] == 255 && p[2] == 255);
            if (clickable && start < 0) start = x;
            if (!clickable && start >= 0) {
                runs.push_back(RECT{start, y, x, y + 1});
                start = -1;
            }
        }
    }
    if (runs.empty()) return nullptr;
    std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(runs.size());
    data->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, w, h};
    std::copy(runs.begin(), runs.end(), reinterpret_cast<RECT*>(data->Buffer));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

// ---- helpers ----------------------------------------------------------------------------------

ControlData* dataOf(HWND control) {
    if (!control) return nullptr;
    const auto& map = controlData();
    auto it = map.find(control);
    return it == map.end() ? nullptr : it->second.get();
}

std::string windowText(HWND hwnd) {
    const int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int n = GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

namespace {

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

void paintLabelNow(HWND hwnd, const ControlData& data);

// A control below a transparent label is drawn on the screen without the label's part, which
// the label keeps as it was: the labels over it draw what lies behind them again.
void repaintLabelsOver(HWND control) {
    if (printing) return;
    for (HWND above : overlapping(control, false)) {
        const ControlData* data = dataOf(above);
        if (data && data->kind == Kind::TransparentLabel) paintLabelNow(above, *data);
    }
}

// The paint of WM_PAINT.
template <class Paint> void paintBuffered(HWND hwnd, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paintBuffered(hwnd, dc, paint);
    EndPaint(hwnd, &ps);
}

// ---- transparent label
// ----------------------------------------------------------------------------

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

// ---- image button
// ---------------------------------------------------------------------------------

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

void paintImageButton(HWND hwnd, const ControlData* data, HDC dc) {
    paintParentBackground(hwnd, dc);
    if (data && !data->picture.empty()) {
        if (const Bitmap* bitmap = bitmapFor(data->picture, false)) drawPicture(dc, *bitmap, 0, 0);
    }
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

// ---- styled button
// ---------------------------------------------------------------------------------

HFONT styledButtonFont() {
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
    return RGB((GetRValue(c) + 255) / 2, (GetGValue(c) + 255) / 2, (GetBValue(c) + 255) / 2);
}

void drawStyledButton(const DRAWITEMSTRUCT& item, const ControlData& data) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool down = item.itemState & ODS_SELECTED;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    HBRUSH brush = CreateSolidBrush(data.hovered && !down ? lighter(face) : face);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    const int shift = down ? 1 : 0;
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
    if (item.itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT CALLBACK styledButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlData* data = dataOf(hwnd);
    switch (message) {
    case WM_MOUSEMOVE:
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
    case WM_SETTEXT: {
        const LRESULT result = CallWindowProcW(systemButtonProc, hwnd, message, wParam, lParam);
        if (IsWindowVisible(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_NCDESTROY:
        forgetControl(hwnd);
        break;
    }
    return CallWindowProcW(systemButtonProc, hwnd, message, wParam, lParam);
}

// ---- edit box
// --------------------------------------------------------------------------------------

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

// ---- group box
// -------------------------------------------------------------------------------------

// The system's button procedure; after it has painted, the labels over the button draw it again.
LRESULT systemButtonPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(systemButtonProc, hwnd, message, wParam, lParam);
    if (message == WM_PAINT) repaintLabelsOver(hwnd);
    return result;
}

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

LRESULT CALLBACK checkBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCPAINT) return 0; // no frame to draw
    if (message == WM_NCDESTROY) forgetControl(hwnd);
    return systemButtonPaint(hwnd, message, wParam, lParam);
}

// Registers a class of our own that behaves as the system's class it is made from; the
// system's procedure, or nullptr on failure.
WNDPROC superclass(HINSTANCE instance, const wchar_t* system, const char* name, WNDPROC proc) {
    WNDCLASSEXW base{};
    base.cbSize = sizeof base;
    if (!GetClassInfoExW(nullptr, system, &base)) return nullptr;
    // The system's procedure is a Unicode one: the class stays Unicode, as its controls were.
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    WNDCLASSEXW own = base;
    own.style &= ~CS_GLOBALCLASS;
    own.lpfnWndProc = proc;
    own.hInstance = instance;
    own.lpszClassName = wide.c_str();
    return RegisterClassExW(&own) != 0 ? base.lpfnWndProc : nullptr;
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

} // namespace

bool registerControlClasses(HINSTANCE instance) {
    static const bool registered = [instance] {
        WNDCLASSEXA label{};
        label.cbSize = sizeof label;
        label.lpfnWndProc = labelProc;
        label.hInstance = instance;
        label.hCursor = LoadCursor(nullptr, IDC_ARROW);
        label.lpszClassName = labelClass;
        WNDCLASSEXA image = label;
        // No double clicks: the second press of one is a press like any other.
        image.lpfnWndProc = imageButtonProc;
        image.lpszClassName = imageButtonClass;
        INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&common);
        systemButtonProc = superclass(instance, L"Button", styledButtonClass, styledButtonProc);
        const bool buttons = systemButtonProc &&
                             superclass(instance, L"Button", checkBoxClass, checkBoxProc) &&
                             superclass(instance, L"Button", groupBoxClass, groupBoxProc);
        systemEditProc = superclass(instance, L"Edit", editBoxClass, editBoxProc);
        return RegisterClassExA(&label) != 0 && RegisterClassExA(&image) != 0 && buttons &&
               systemEditProc;
    }();
    return registered;
}

HWND createControl(HINSTANCE instance, HWND parent, const ControlTemplate& design, ControlRef ref,
                   bool clone, HFONT font) {
    auto made = std::make_unique<ControlData>();
    ControlData& data = *made;
    data.ref = ref;
    data.design = &design;
    data.clone = clone;
    const std::string text = encoding::toGbk(design.text);
    const DWORD child = WS_CHILD | WS_CLIPSIBLINGS | (design.tabStop ? WS_TABSTOP : 0);
    const char* windowClass = labelClass;
    DWORD style = child;
    DWORD exStyle = 0;
    switch (design.kind) {
    case Kind::TransparentLabel:
        windowClass = labelClass;
        break;
    case Kind::ImageButton:
        windowClass = imageButtonClass;
        break;
    case Kind::StyledButton:
        windowClass = styledButtonClass;
        style |= BS_OWNERDRAW;
        break;
    case Kind::EditBox:
        windowClass = editBoxClass;
        style |= ES_LEFT | ES_AUTOHSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case Kind::CheckBox:
        windowClass = checkBoxClass;
        style |= BS_AUTOCHECKBOX;
        break;
    case Kind::GroupBox:
        windowClass = groupBoxClass;
        style |= BS_GROUPBOX | WS_CLIPCHILDREN;
        exStyle = WS_EX_CONTROLPARENT; // Tab goes on into its check boxes
        break;
    }
    data.kind = design.kind;
    data.multiLine = design.multiLine;
    data.picture = design.picture ? design.picture() : Picture{};
    if (design.kind == Kind::TransparentLabel) data.text = text;
    HWND hwnd = CreateWindowExA(exStyle, windowClass, text.c_str(), style, design.left, design.top,
                                design.width, design.height, parent, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    controlData()[hwnd] = std::move(made);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (design.kind == Kind::EditBox) {
        if (design.typedLimit > 0) SendMessageA(hwnd, EM_SETLIMITTEXT, design.typedLimit, 0);
        if (!design.wholeText.empty()) showWhole(hwnd, font, encoding::toGbk(design.wholeText));
    }
    if (design.kind == Kind::ImageButton) applyShape(hwnd, data);
    return hwnd;
}

bool handleChildMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND: {
        auto* control = reinterpret_cast<HWND>(lParam);
        ControlData* data = dataOf(control);
        if (!data) return false;
        const WORD code = HIWORD(wParam);
        if ((data->kind == Kind::StyledButton &&
             (code == BN_CLICKED || code == BN_DOUBLECLICKED)) ||
            (data->kind == Kind::CheckBox && code == BN_CLICKED)) {
            // An owner-drawn button reports the second click of a double click as a double
            // click; it counts as a click like the first.
            raise(data->design->onClicked, data->ref);
        } else if (data->kind == Kind::EditBox && code == EN_CHANGE && !data->programWrite) {
            // The edit control reports a refused character (the limit reached) as a change
            // too; only a real change counts.
            std::string now = windowText(control);
            if (editTexts().get(data->ref) != now)
                contentChanged(data->ref, std::move(now), data->design->onContentChanged);
        }
        result = 0;
        return true;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        ControlData* data = dataOf(item->hwndItem);
        if (!data || data->kind != Kind::StyledButton) return false;
        drawStyledButton(*item, *data);
        repaintLabelsOver(item->hwndItem);
        result = TRUE;
        return true;
    }
    }
    return false;
}

void setControlText(HWND control, const std::string& gbk) {
    ControlData* data = dataOf(control);
    if (!data || data->kind != Kind::EditBox) {
        SetWindowTextA(control, gbk.c_str());
        return;
    }
    // The edit control's own limit holds for the user's typing and pasting only, and its own
    // notification is replaced by exactly one content change.
    data->programWrite = true;
    SetWindowTextA(control, gbk.c_str());
    data->programWrite = false;
    contentChanged(data->ref, windowText(control), data->design->onContentChanged);
}

void setControlPicture(HWND control, Picture png) {
    ControlData* data = dataOf(control);
    if (!data) return;
    data->picture = png;
    if (data->kind == Kind::ImageButton) applyShape(control, *data);
    // A hidden control is painted whole when it shows.
    if (!IsWindowVisible(control)) return;
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
}

} // namespace toolkit::detail
