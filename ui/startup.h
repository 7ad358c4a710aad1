// The main window's creation sequence, which brings the program up from the settings file,
// and the save of its position when it closes.
#pragma once

#include "platform/toolkit/toolkit.h"
#include "settings/settingsWriter.h"

#include <filesystem>
#include <span>

namespace ui {

void onMainWindowCreated(toolkit::ControlRef window);
void onMainWindowDestroying(toolkit::ControlRef window);

// Tells the user, once at start, that the settings file is too large to be read.
void tellSettingsTooLarge(const std::filesystem::path& file);

// Tells the user, at close, which settings could not be written and why.
void tellUnsaved(const settings::Unsaved& unsaved);

// A window's title bar is taken to be its top rows of this height. Few title bars are lower;
// taking too few rows at worst moves a window whose bar was still just within reach.
inline constexpr int titleBarHeight = 20;

struct Position {
    int left = 0, top = 0;
    bool operator==(const Position&) const = default;
};

// Where a window of that width stored at (left, top) opens: there, while some of its title bar
// lies on a screen, even at negative positions; else moved just enough to bring the whole title
// bar onto the screen nearest to it. Without screens, where it was stored.
Position reachablePosition(Position stored, int width, std::span<const toolkit::Area> screens);

// The twelve period columns cloned from the form's templates.
void buildPeriodColumns();

} // namespace ui
