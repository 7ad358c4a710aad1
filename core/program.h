// Who the program is: the names by which the desktop and the user know it.
#pragma once

#include <string_view>

namespace core {

// The program's name on the desktop: its menu entry is <programId>.desktop and its icon
// <programId>; its windows carry it as their class (X11) and app id (Wayland).
inline constexpr std::string_view programId = "org.vorlane.Shichen";

// The program's title (UTF-8): its main window's caption and the sender of its notifications.
inline constexpr std::string_view programTitle = "Vorlane时辰提醒工具";

// What it writes on standard error when there is no display to show its windows on (UTF-8):
// Chinese, then English.
inline constexpr std::string_view noDisplayMessage =
    "Vorlane时辰提醒工具：找不到可以显示窗口的桌面（X11 或 Wayland），程序无法启动。\n"
    "Vorlane shichen reminder: no display to show its windows on (X11 or Wayland); the program "
    "cannot start.\n";

} // namespace core
