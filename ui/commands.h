// What the user's actions on the main window do. Each handler hands its change to the settings
// writer at once and returns: the file is written off the window's thread.
#pragma once

#include "platform/toolkit/toolkit.h"

#include <cstddef>
#include <string>

namespace ui {

// A period button: select or deselect its period.
void onPeriodButtonClicked(toolkit::ControlRef source);

// An advance box's content changed (typing, normalising, or the program's own write).
void onAdvanceChanged(toolkit::ControlRef source);

// Stores text as the advance of period k (1-based) in the settings file.
void storeAdvance(std::size_t k, std::string text);

// One of the four alert-method boxes: store all four, unless none is left checked.
void onAlertMethodClicked(toolkit::ControlRef source);

// 设置图标: the desktop navigation shortcut on or off.
void onIconBoxClicked(toolkit::ControlRef source);

// The switch: start or stop reminding.
void onImageButtonClicked(toolkit::ControlRef source);

} // namespace ui
