// The user's and the system's well-known folders, and the few path helpers built on them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// The user's desktop folder as a UTF-8 path ending with exactly one separator ("/" on Linux,
// "\\" on Windows). On Windows the shell's desktop directory. On Linux XDG_DESKTOP_DIR of
// user-dirs.dirs (often localised, 桌面), else ~/Desktop; user-dirs.dirs is read from
// $XDG_CONFIG_HOME. Unset or relative XDG base variables take their usual defaults under the
// home directory ($HOME, else the password database). The folder must exist: nothing is created
// here, so a missing folder or an unknown home gives "".
std::string desktopFolderPath();

// Whether the program in this folder was installed, not unpacked as a portable copy. Linux: a
// folder under /usr (a package's, perhaps on a read-only mount), or one whose menu entry was
// installed beside it (../share/applications/<applicationId>.desktop, as `cmake --install`
// into ~/.local or /usr/local puts it). Windows: a folder inside Program Files, where
// installers put programs (the program runs with administrator rights and could write there).
bool isInstalledFolder(const std::filesystem::path& folder, std::string_view applicationId);

// Where the user's programs keep their settings, whether it exists or not; "" when it is unknown:
// $XDG_CONFIG_HOME, else ~/.config, on Linux; the application data folder on Windows.
std::filesystem::path configHome();

// The extension of the last path component, dot included ("a/b.tar.gz" gives ".gz"), or ""
// when it has none. On Linux, as there generally, the leading dot of a hidden name is not an
// extension: ".bashrc" has none, ".bashrc.url" has ".url". On Windows it is where the shell finds
// it: the last "." after the last backslash and the last blank (".url" has ".url").
std::string pathExtension(std::string_view path);

// Whether something (file or directory) exists under path; a dangling link does not count.
bool fileExists(const std::filesystem::path& path);

} // namespace shell
