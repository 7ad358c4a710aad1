// The controls on Win32: classes of our own for every kind, made for a form or as clones, and
// what they tell their parents.
#include "platform/toolkit/win32/controls.h"
#include "platform/toolkit/win32/painting.h"

#include "platform/encoding/gbk.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <unordered_map>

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

} // namespace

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

ControlData* dataOf(HWND control) {
    if (!control) return nullptr;
    const auto& map = controlData();
    auto it = map.find(control);
    return it == map.end() ? nullptr : it->second.get();
}

// The system's button procedure; after it has painted, the labels over the button draw it again.
LRESULT systemButtonPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(systemButtonProc, hwnd, message, wParam, lParam);
    if (message == WM_PAINT) repaintLabelsOver(hwnd);
    return result;
}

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
                   bool clone, HFONT font, const native::Initial& initial) {
    auto made = std::make_unique<ControlData>();
    ControlData& data = *made;
    data.ref = ref;
    data.design = &design;
    data.clone = clone;
    const std::string& text = initial.text;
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
    data.picture = initial.picture;
    if (design.kind == Kind::TransparentLabel) data.text = text;
    HWND hwnd =
        CreateWindowExA(exStyle, windowClass, text.c_str(), style, initial.left, initial.top,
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

namespace toolkit::native {

using namespace detail;

namespace {

HFONT guiFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

Native makeControl(const ControlTemplate& design, ControlRef ref, Native container, Native behind,
                   const Initial& initial) {
    // A child window is made below its siblings: each control goes below those made before it.
    HWND control = createControl(instance(), hwnd(container), design, ref, behind != nullptr,
                                 guiFont(), initial);
    if (!control) return nullptr;
    // A clone goes directly behind its template.
    if (behind)
        SetWindowPos(control, hwnd(behind), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

} // namespace toolkit::native
