#!/usr/bin/env python3
"""The Linux program and the Windows program, given the same actions, leave the same files: the
settings file, the alarm sound and the desktop shortcut agree byte for byte."""

import os
import re

from e2e import (ALARM_NAME, EXE, Desktop, Scenario, advance_box, main, period_button,
                 wait_for)

LINUX_EXE = os.environ.get("VORLANE_LINUX_EXE", "")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SameFiles(Scenario):

    def files_after_the_same_actions(self, program):
        """A first start, two periods selected, two advances typed, the window moved, closed.
        Returns the settings file, the alarm sound and the shortcut."""
        with Desktop(program=program) as desk:
            proc, win = self.first_start(desk)
            for k in (2, 9):
                desk.click(win, period_button(k))
            desk.type_into(win, advance_box(2), "30")
            desk.type_into(win, advance_box(12), "-15")
            wait_for("the choices in the file", lambda: desk.settings().get("提醒时间段设置") ==
                     "0*30*" + "0*" * 9 + "-15*" and desk.settings().get("提醒时辰列表") == "巳*子*")
            # The same outer place for both: openbox places the Linux program's window by its
            # client area inside the frame it adds; Wine draws its frame itself.
            left, top = 317, 203
            if not desk.wine:
                extents = desk.x("xprop", "-id", str(win), "_NET_FRAME_EXTENTS")
                frame_left, _, frame_top, _ = map(int, re.findall(r"\d+", extents.split("=")[1]))
                left, top = left + frame_left, top + frame_top
            desk.move(win, left, top)
            wait_for("the window to move", lambda: desk.position(win) == (left, top))
            self.assert_clean_close(desk, proc, win)
            return {name: read(path) for name, path in (
                ("settings", desk.settings_path), ("alarm", os.path.join(desk.run_dir, ALARM_NAME)),
                ("shortcut", desk.link_path))}

    def test_settings_alarm_and_shortcut_agree(self):
        self.assertTrue(LINUX_EXE and os.path.isfile(LINUX_EXE),
                        f"VORLANE_LINUX_EXE must name the built Linux program ({LINUX_EXE!r})")
        linux = self.files_after_the_same_actions(LINUX_EXE)
        windows = self.files_after_the_same_actions(EXE)
        for name in linux:
            with self.subTest(name):
                self.assertEqual(windows[name], linux[name])
        print(f"the settings file both wrote:\n{linux['settings'].decode('gbk')}")


if __name__ == "__main__":
    main()
