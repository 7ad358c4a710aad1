// Windows and controls: built from their forms, found by name, cloned, shown modally, brought to
// the front and closed.
#include "platform/toolkit/native.h"
#include "platform/toolkit/registry.h"

#include "platform/encoding/gbk.h"

#include <utility>
#include <vector>

namespace toolkit {

using namespace detail;

namespace {

// A design with no picture function gives an empty Picture rather than calling anything.
Picture designPicture(const ControlTemplate& design) {
    return design.picture ? design.picture() : Picture{};
}

// The container a control of the window goes in: the group box of that name, else the window.
Native containerOf(const WindowEntry& window, std::string_view container) {
    // An empty container name skips the search; otherwise the first control whose native handle
    // exists and whose design bears that name is used, and with no match the control goes in the
    // window itself.
    if (!container.empty()) {
        for (const auto& [id, c] : window.controls) {
            if (c.native && c.design->name == container) return c.native;
        }
    }
    return window.native;
}

// The starting values of a control as its design gives them, with the text converted to GBK; clone
// starts from these and overrides only what its settings give.
native::Initial designInitial(const ControlTemplate& design) {
    return {design.left, design.top, encoding::toGbk(design.text), designPicture(design)};
}

// Makes the control and its entry; nullptr on failure.
Native addControl(WindowEntry& window, ControlRef ref, const ControlTemplate& design, Native behind,
                  const native::Initial& initial, std::string_view tag = {}) {
    // No entry is recorded when the native control is not made, so a failed control leaves no
    // trace in the window's map; a non-null behind is stored in the entry as a flag.
    Native made =
        native::makeControl(design, ref, containerOf(window, design.container), behind, initial);
    if (!made) return nullptr;
    window.controls[ref.control] =
        ControlEntry{made, &design, behind != nullptr, std::string(tag), initial.picture};
    // An edit box's starting text is recorded in editTexts as soon as the control exists.
    if (design.kind == Kind::EditBox) editTexts().set(ref, initial.text);
    return made;
}

// The window's id is taken from nextWindow but nextWindow is only advanced once the native window
// is made, so a failed build leaves the same id for the next attempt.
ControlRef buildWindow(const FormTemplate& form) {
    Registry& r = registry();
    const ControlRef ref{r.nextWindow, 0};
    Native window = native::makeWindow(form, ref);
    if (!window) return {};
    ++r.nextWindow;
    WindowEntry& entry = r.windows[ref.window];
    entry.native = window;
    entry.form = &form;
    // Visible controls are collected and made visible only after every control of the form exists.
    std::vector<Native> shown;
    for (const ControlTemplate& design : form.controls) {
        const ControlRef cref{ref.window, entry.nextControl++};
        Native made = addControl(entry, cref, design, nullptr, designInitial(design));
        if (made && design.visible) shown.push_back(made);
    }
    for (Native control : shown)
        native::setVisible(control, false, true);
    // Corrects the outer size to the form's width and height if the frame it got differs.
    native::windowBuilt(window, form);
    return ref;
}

} // namespace

ControlRef loadWindow(const FormTemplate& form) {
    if (!isGuiThread()) return {};
    const ControlRef ref = buildWindow(form);
    if (ref.isNull()) return {};
    // onCreated runs before the window shows and may close it, so the native handle is looked up
    // again, and a closed window gives a null reference.
    raise(form.onCreated, ref);
    Native window = nativeOf(ref);
    if (!window) return {};
    native::showWindow(window);
    return ref;
}

bool showModal(const FormTemplate& form) {
    if (!isGuiThread()) return false;
    const ControlRef ref = buildWindow(form);
    if (ref.isNull()) return false;
    raise(form.onCreated, ref);
    Native window = nativeOf(ref);
    // A window closed by its onCreated handler still counts as shown, so true is returned without
    // entering the modal loop.
    if (!window) return true;
    // Every other window is disabled for the modal loop and put back to its earlier state once
    // runModal returns.
    const WindowStates others = disableWindows(ref.window);
    native::runModal(window, ref);
    restoreWindows(others);
    return true;
}

bool windowExists(ControlRef window) {
    // Only a reference with control 0 names a window; a control's reference gives false.
    return onGui([=] { return window.control == 0 && windowEntry(window) != nullptr; });
}

void closeWindow(ControlRef window) {
    callOnGui([=] {
        if (WindowEntry* w = windowEntry(window)) native::close(w->native);
    });
}

void bringToFront(ControlRef window) {
    callOnGui([=] {
        WindowEntry* w = windowEntry(window);
        if (!w || window.control != 0) return;
        Native target = w->native;
        if (!native::enabled(target)) {
            // The newest window that is not disabled is the modal one.
            const auto& windows = registry().windows;
            for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
                Native other = it->second.native;
                if (other && native::enabled(other) && native::visible(other)) {
                    target = other;
                    break;
                }
            }
        }
        if (!native::visible(target)) return; // still being built: it comes up by itself
        native::bringToFront(target);
    });
}

ControlRef control(ControlRef window, std::string_view name) {
    return onGui([=] {
        WindowEntry* w = windowEntry(window);
        if (!w || window.control != 0) return ControlRef{};
        for (const auto& [id, c] : w->controls) {
            if (c.native && c.design->name == name) return ControlRef{window.window, id};
        }
        return ControlRef{};
    });
}

ControlRef clone(ControlRef templateControl, const CloneSettings& settings) {
    return onGui([&] {
        WindowEntry* w = windowEntry(templateControl);
        ControlEntry* t = controlEntry(templateControl);
        if (!w || !t) return ControlRef{};
        const ControlTemplate& design = *t->design;
        native::Initial initial = designInitial(design);
        // Each setting replaces only its own value: a left of 40 moves the clone to x 40, while an
        // unset top keeps the design's top, and an empty picture keeps the design's picture.
        initial.left = settings.left.value_or(initial.left);
        initial.top = settings.top.value_or(initial.top);
        if (settings.text) initial.text = std::string(*settings.text);
        if (!settings.picture.empty()) initial.picture = settings.picture;
        // The control id is taken even when the control cannot be made, so a failed clone's id is
        // never given out again.
        const ControlRef ref{templateControl.window, w->nextControl++};
        if (!addControl(*w, ref, design, t->native, initial, settings.tag)) return ControlRef{};
        // As the program's own write of the text would.
        if (settings.text && design.kind == Kind::EditBox)
            contentChanged(ref, initial.text, design.onContentChanged);
        // The handler may have closed the window meanwhile.
        if (settings.visible) {
            // nativeOf is asked again because the content handler above may have closed the
            // window.
            if (Native shown = nativeOf(ref)) native::setVisible(shown, false, true);
        }
        return ref;
    });
}

} // namespace toolkit
