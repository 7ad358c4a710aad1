// Where a new alert box goes among those already open. Internal to the toolkit; the same rule
// for every backend.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <span>

namespace toolkit::detail {

// The smallest width of an alert box: room for its title beside the title bar's buttons, though
// its text is short.
inline constexpr int alertBoxMinimumWidth = 200;

// The outer place of a new alert box of proposed's size, so that it covers the title bar (the
// top titleHeight pixels) of none of the boxes open, given by their outer places: proposed,
// where the system puts a box by itself, when it covers none; else the first place down and to
// the right of it, in steps of titleHeight, where it covers none, wrapping round within the work
// area; failing that, the first such place of the work area, row by row. When there is none
// (the screen is full of boxes), proposed. So the boxes open keep their titles in view, each a
// step above the next, as cascaded windows do.
Area placeAlertBox(Area proposed, std::span<const Area> open, Area workArea, int titleHeight);

} // namespace toolkit::detail
