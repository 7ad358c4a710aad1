// For the toolkit's contract tests: the user's input to a control, given through the backend's
// own input path (Qt's events, the messages Win32 sends), so that one test stands for both
// backends. GUI thread, inside toolkit::run(); coordinates are the control's own.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport::input {

// The left button pressed at (x, y) and released there, delivered to whatever takes the mouse
// at that point (a control whose shape leaves the point out lets the window behind take it).
void click(toolkit::ControlRef control, int x, int y);
// Two clicks in quick succession, as the system reports a double click.
void doubleClick(toolkit::ControlRef control, int x, int y);
// The left button pressed at (x, y), or released there.
void press(toolkit::ControlRef control, int x, int y);
void release(toolkit::ControlRef control, int x, int y);

// The keyboard focus given to the box, or taken from it (to its window).
void focus(toolkit::ControlRef box);
void leave(toolkit::ControlRef box);
// Characters (ASCII) typed into the focused box at its cursor, one key each.
void type(toolkit::ControlRef box, std::string_view ascii);
// The box's text from character from on, length characters long, selected; with length 0 the
// cursor put before character from.
void select(toolkit::ControlRef box, int from, int length);
// Text (ASCII) put on the clipboard and pasted into the box over its selection.
void paste(toolkit::ControlRef box, std::string_view ascii);

enum class Key { Home, End, Backspace, Delete, Escape, Enter };
// A key pressed and released on a box at its cursor, or on a window; the window's own keys
// (Esc, Enter) take effect once what is queued for the GUI thread has run.
void pressKey(toolkit::ControlRef target, Key key);

// The window minimised by the window system, as its title bar's button or the task bar does;
// the toolkit hears of it in its own time, as it would from the system.
void minimiseBySystem(toolkit::ControlRef window);
// Whether the window is minimised, once what is queued for the GUI thread has run.
bool minimised(toolkit::ControlRef window);

// ---- what the user is shown ----

// A top-level window of this program: an id that stays the same for the window's life, whether
// it is on the screen, whether it has the focus, and its message (a message box's, GBK).
struct TopWindow {
    std::uintptr_t id;
    bool visible;
    bool active;
    std::string messageGbk;
};
// The program's top-level windows titled so (GBK), each looked at once the thread it belongs to
// has served what was queued for it.
std::vector<TopWindow> windowsTitled(std::string_view titleGbk);

} // namespace testsupport::input
