#!/usr/bin/env python3
"""The program's windows as a desktop finds their menu entry: docks and task bars match a
window to org.vorlane.Shichen.desktop by its X11 class (StartupWMClass)."""

import configparser
import os

from e2e import MAIN_TITLE, HELP_TITLE, Desktop, Scenario, linux_only, main

ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                     "org.vorlane.Shichen.desktop")


def entry_value(key):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(ENTRY, encoding="utf-8")
    return entry["Desktop Entry"].get(key)


@linux_only("Windows groups a program's windows by its executable; the X11 class of a window "
            "under Wine is Wine's")
class MenuEntry(Scenario):

    def test_windows_carry_the_menu_entrys_class(self):
        """Both parts of WM_CLASS (instance and class) of the help window and of the main window
        are the entry's name, which the entry names as its StartupWMClass."""
        name = os.path.basename(ENTRY)[:-len(".desktop")]
        self.assertEqual(entry_value("StartupWMClass"), name)
        with Desktop() as desk:
            program = desk.start()
            help_win = desk.wait_window(HELP_TITLE)
            self.assertEqual(desk.wm_class(help_win), (name, name))
            desk.pass_help_window()
            win = desk.wait_window(MAIN_TITLE)
            self.assertEqual(desk.wm_class(win), (name, name))
            self.assertEqual(desk.close_and_wait(program, win), 0)


if __name__ == "__main__":
    main()
