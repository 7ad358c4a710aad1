#!/usr/bin/env python3
"""The Windows installer as a user meets it, silently (/S): it puts the program into Program
Files with a Start Menu shortcut and an entry in Programs and Features; the program started
through the shortcut's target runs and keeps its files; the uninstaller named by that entry
takes away the program, the shortcut, the entry and the program's desktop link, and leaves the
user's settings, which a second installation finds again."""

import os
import re
import subprocess

from e2e import (ALARM_NAME, EXE, MAIN_TITLE, SETTINGS_NAME, WAIT, WINE_LOADER, Desktop, Scenario,
                 main, period_button, settings_dict, user_args, wait_for, windows_only, wine_env,
                 wine_user_name)
from windows_files import read_shell_link, registry_key

INSTALLER = os.environ.get("VORLANE_INSTALLER", "")
VERSION = os.environ.get("VORLANE_VERSION", "")
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\vorlane-shichen"
# 32-bit Wine's Program Files, where a 64-bit Windows has Program Files (x86).
FOLDER = "C:\\Program Files\\" + MAIN_TITLE
PROGRAM = FOLDER + "\\vorlane-shichen.exe"
START_MENU_LINK = ("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                   MAIN_TITLE + ".lnk")


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Prefix:
    """Windows commands in a desktop's Wine prefix, and its files as they are once its server
    has ended (the registry is written out then)."""

    def __init__(self, desk):
        self.desk = desk
        self.env = {**desk.x_env(), **wine_env(desk.prefix, desk.home)}

    def run(self, *args):
        """Runs a command of Wine's (wine, wineboot) and waits for the prefix's server to end,
        so that whatever the command started has ended as well."""
        result = subprocess.run(user_args(self.desk.wine_user) + list(args), env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=3 * WAIT)
        subprocess.run(user_args(self.desk.wine_user) + ["wineserver", "-w"], env=self.env,
                       check=True, timeout=3 * WAIT)
        return result

    def unix_path(self, windows_path):
        assert windows_path.startswith("C:\\"), windows_path
        return os.path.join(self.desk.prefix, "drive_c", *windows_path[3:].split("\\"))

    def uninstall_entry(self):
        return registry_key(os.path.join(self.desk.prefix, "system.reg"), UNINSTALL_KEY)

    @property
    def start_menu_link(self):
        return os.path.join(self.desk.prefix, *START_MENU_LINK)

    def temp_files(self):
        temp = os.path.join(self.desk.prefix, "drive_c", "users",
                            wine_user_name(self.desk.wine_user), "Temp")
        return [os.path.join(top, name) for top, _, names in os.walk(temp) for name in names]


@windows_only("the installer is the Windows program's")
class Installer(Scenario):

    budget = 300  # two installations, two starts and an uninstallation, each ending its server

    def install(self, prefix):
        result = prefix.run(WINE_LOADER, INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))

    def test_install_start_uninstall_and_install_again(self):
        self.assertTrue(INSTALLER and os.path.isfile(INSTALLER),
                        f"VORLANE_INSTALLER must name the built installer ({INSTALLER!r})")
        with Desktop() as desk:
            prefix = Prefix(desk)
            self.install(prefix)
            folder = prefix.unix_path(FOLDER)
            self.assertEqual(files_in(folder),
                             sorted(["vorlane-shichen.exe", "uninstall.exe", "使用说明.txt"]))
            self.assertEqual(read(os.path.join(folder, "vorlane-shichen.exe")), read(EXE))

            entry = prefix.uninstall_entry()
            self.assertIsNotNone(entry, "no entry in Programs and Features")
            uninstaller = FOLDER + "\\uninstall.exe"
            expected = {"DisplayName": MAIN_TITLE, "DisplayVersion": VERSION,
                        "Publisher": "Vorlane", "DisplayIcon": PROGRAM + ",0",
                        "InstallLocation": FOLDER, "UninstallString": f'"{uninstaller}"',
                        "QuietUninstallString": f'"{uninstaller}" /S'}
            self.assertEqual({k: entry.get(k) for k in expected}, expected)

            link = read_shell_link(prefix.start_menu_link)
            self.assertEqual((link.get("target"), link.get("icon_location"), link["icon_index"]),
                             (PROGRAM, PROGRAM, 0))

            # Started through the shortcut's target, by its Windows path. Wine's user may write
            # into Program Files (as the elevated program may on Windows), so the files go
            # beside the program.
            desk.exe = link["target"]
            program, win = self.first_start(desk)
            desk.click(win, period_button(2))
            settings = os.path.join(folder, SETTINGS_NAME)
            wait_for("巳 selected in the settings beside the installed program",
                     lambda: os.path.exists(settings) and
                     settings_dict(read(settings)).get("提醒时辰列表") == "巳*")
            self.assert_clean_close(desk, program, win)
            self.assertTrue(os.path.exists(desk.link_path), "the program wrote no desktop link")
            kept = read(settings)

            # The uninstaller as Programs and Features starts it when asked to be quiet. It runs
            # from a copy in the temp folder, which Windows deletes at the next start: the
            # restart is part of it.
            quiet = re.fullmatch(r'"([^"]+)" /S', entry["QuietUninstallString"])
            result = prefix.run(WINE_LOADER, quiet.group(1), "/S")
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
            prefix.run(WINE_LOADER, "wineboot", "--restart")
            self.assertEqual(files_in(folder), sorted([SETTINGS_NAME, ALARM_NAME]))
            self.assertEqual(read(settings), kept)
            self.assertFalse(os.path.exists(prefix.start_menu_link))
            self.assertIsNone(prefix.uninstall_entry())
            self.assertFalse(os.path.exists(desk.link_path))
            self.assertEqual(prefix.temp_files(), [])

            # Installed again, the program finds the user's settings: no help window, the
            # selection still there.
            self.install(prefix)
            program, win = self.plain_start(desk)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(settings_dict(read(settings))["提醒时辰列表"], "巳*")

    def test_a_desktop_link_of_the_users_own_stays(self):
        """The uninstaller removes the desktop link only when it is the program's own file."""
        with Desktop() as desk:
            prefix = Prefix(desk)
            self.install(prefix)
            own = b"[InternetShortcut]\r\nURL=https://example.org/\r\n"
            with open(desk.link_path, "wb") as f:
                f.write(own)
            result = prefix.run(WINE_LOADER, FOLDER + "\\uninstall.exe", "/S")
            self.assertEqual(result.returncode, 0)
            self.assertFalse(os.path.exists(prefix.unix_path(FOLDER)))
            self.assertEqual(read(desk.link_path), own)


if __name__ == "__main__":
    main()
