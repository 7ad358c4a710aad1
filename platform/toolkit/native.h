// The native operations the toolkit's core asks of its backend. Each backend (qt/, win32/)
// defines all of them; the core (registry, windows, properties, the process) is written over
// them once. Internal to the toolkit; GUI thread only, unless said otherwise.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <optional>
#include <string>
#include <string_view>

namespace toolkit::detail {
// A backend's window or control as the core keeps it: a QWidget*, an HWND.
using Native = void*;
} // namespace toolkit::detail

namespace toolkit::native {

using detail::Native;

// ---- the process --------------------------------------------------------------------------

// Makes the application for the program on the calling thread, which becomes the GUI thread,
// and opens the hand-over from workers.
void start(int argc, char** argv, const Program& program);
// The shutdown has begun: what waits on threads of the backend's own (Win32's alert boxes) goes.
void shutdownBegun();
// After the windows: the rest of the application goes.
void end();
// Dispatches events until quit() is called.
void runLoop();
void quit();

// ---- windows ------------------------------------------------------------------------------

// A new window for the form, hidden; ref is the reference it gets. nullptr on failure.
Native makeWindow(const FormTemplate& form, ControlRef ref);
// The form's controls are made: the window takes its final size and place.
void windowBuilt(Native window, const FormTemplate& form);
// What a control is made with: its design's settings, or those a clone is given.
struct Initial {
    int left = 0, top = 0;
    std::string text; // GBK
    Picture picture;
};
// A new control of the design's kind, hidden, in container (the window or a group box), made
// with initial in place of the design's place, text and picture. behind: nullptr for a control
// of the form, made below those made before it; else the control it is cloned from, directly
// behind which it goes. nullptr on failure.
Native makeControl(const ControlTemplate& design, ControlRef ref, Native container, Native behind,
                   const Initial& initial);
void showWindow(Native window);
// Shows the window, gives it the focus and dispatches events until the window is gone.
void runModal(Native window, ControlRef ref);
// Closes the window as the user would.
void close(Native window);
void destroy(Native window);
// Restores, raises and activates a shown window.
void bringToFront(Native window);
bool enabled(Native n);
void setEnabled(Native n, bool value);

// ---- properties ---------------------------------------------------------------------------

// window: n is a window (its outer rectangle on the screen), else a control (its rectangle in
// its container).
Area place(Native n, bool window);
// Moves to left and top, each kept where not given.
void move(Native n, bool window, std::optional<int> left, std::optional<int> top);
bool visible(Native n);
void setVisible(Native n, bool window, bool value);
std::string text(Native n, bool window); // GBK
void setText(Native n, bool window, std::string_view gbk);
bool checked(Native checkBox);
void setChecked(Native checkBox, bool value);
void setPicture(Native button, Picture png);

} // namespace toolkit::native
