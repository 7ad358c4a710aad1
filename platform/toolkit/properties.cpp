// Properties of windows and controls, read and set from any thread.
#include "platform/toolkit/native.h"
#include "platform/toolkit/registry.h"

#include <optional>
#include <string>

namespace toolkit {

using namespace detail;

namespace {
Area placeOf(ControlRef ref) {
    // ref.control == 0 names a window, whose place is its outer rectangle on the screen. A
    // control's place is its rectangle in its container. A reference that names nothing reads as
    // an empty Area{}.
    Native n = nativeOf(ref);
    return n ? native::place(n, ref.control == 0) : Area{};
}

// The control of that kind the reference names, or nullptr.
ControlEntry* controlOfKind(ControlRef ref, Kind kind) {
    ControlEntry* c = controlEntry(ref);
    // A reference to a control of another kind is treated as naming nothing. So checked() reads
    // false and setChecked() does nothing for anything but a check box.
    return c && c->design->kind == kind ? c : nullptr;
}
} // namespace

int left(ControlRef ref) {
    return onGui([=] { return placeOf(ref).left; });
}

int top(ControlRef ref) {
    return onGui([=] { return placeOf(ref).top; });
}

int width(ControlRef ref) {
    return onGui([=] { return placeOf(ref).width; });
}

int height(ControlRef ref) {
    return onGui([=] { return placeOf(ref).height; });
}

void setLeft(ControlRef ref, int value) {
    callOnGui([=] {
        // std::nullopt keeps the top where it is, so only the left moves. A reference that names
        // nothing does nothing.
        if (Native n = nativeOf(ref)) native::move(n, ref.control == 0, value, std::nullopt);
    });
}

void setTop(ControlRef ref, int value) {
    callOnGui([=] {
        if (Native n = nativeOf(ref)) native::move(n, ref.control == 0, std::nullopt, value);
    });
}

bool visible(ControlRef ref) {
    return onGui([=] {
        Native n = nativeOf(ref);
        return n && native::visible(n);
    });
}

void setVisible(ControlRef ref, bool value) {
    callOnGui([=] {
        if (Native n = nativeOf(ref)) native::setVisible(n, ref.control == 0, value);
    });
}

bool enabled(ControlRef ref) {
    return onGui([=] {
        Native n = nativeOf(ref);
        return n && native::enabled(n);
    });
}

std::string text(ControlRef ref) {
    // Off the GUI thread, a text that editTexts() holds for ref is returned at once, without any
    // hand-over. Otherwise the native text is read on the GUI thread.
    if (!isGuiThread()) {
        if (std::optional<std::string> box = editTexts().get(ref)) return std::move(*box);
    }
    return onGui([=] {
        Native n = nativeOf(ref);
        return n ? native::text(n, ref.control == 0) : std::string();
    });
}

void setText(ControlRef ref, std::string_view gbk) {
    // The view is captured by reference. This works because callOnGui returns only once the work
    // has run or has been dropped unrun for good.
    callOnGui([&] {
        if (Native n = nativeOf(ref)) native::setText(n, ref.control == 0, gbk);
    });
}

std::string tag(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c ? c->tag : std::string();
    });
}

void setTag(ControlRef ref, std::string_view gbk) {
    callOnGui([&] {
        // The tag lives only in the registry's entry, never on the native control, so tag() reads
        // it back from there.
        if (ControlEntry* c = controlEntry(ref)) c->tag = std::string(gbk);
    });
}

bool checked(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlOfKind(ref, Kind::CheckBox);
        return c && native::checked(c->native);
    });
}

void setChecked(ControlRef ref, bool value) {
    callOnGui([=] {
        if (ControlEntry* c = controlOfKind(ref, Kind::CheckBox))
            native::setChecked(c->native, value);
    });
}

void setPicture(ControlRef ref, Picture png) {
    callOnGui([=] {
        ControlEntry* c = controlEntry(ref);
        if (!c) return;
        // The picture is kept in the entry as well as given to the control, because picture()
        // reads it from the entry.
        c->picture = png;
        native::setPicture(c->native, png);
    });
}

Picture picture(ControlRef ref) {
    return onGui([=] {
        ControlEntry* c = controlEntry(ref);
        return c ? c->picture : Picture{};
    });
}

} // namespace toolkit
