#!/usr/bin/env python3
"""Screenshots of the Windows program under Wine on the tests' virtual display, for the README:
its main window at 10:37:08 (the countdown over 亥, as the Linux screenshot shows it) and the
alert box of 子 at 10:40:00 beside it. Run by scripts/windows-screenshots.sh.

Usage: windows_screenshots.py <main window PNG> <alert box PNG>"""

import calendar
import os
import sys
import time

from e2e import (ALERT_TITLE, MAIN_TITLE, SHIFTED_EXE, SWITCH, Desktop, ShiftedClock,
                 replace_file, windows_path)


class Clock:
    """The program's clock, shifted by whole seconds through the file it reads."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def set(self, hour, minute, second):
        """Shifts the clock so that it reads hour:minute:second (UTC, today) now."""
        day = time.gmtime()
        target = calendar.timegm((day.tm_year, day.tm_mon, day.tm_mday, hour, minute, second))
        self.offset = round(target - time.time())
        replace_file(self.path, f"{self.offset:+d}s\n".encode())

    def sleep_until(self, hour, minute, second):
        day = time.gmtime(time.time() + self.offset)
        target = calendar.timegm((day.tm_year, day.tm_mon, day.tm_mday, hour, minute, second))
        time.sleep(max(0.0, target - self.offset - time.time()))


def main(main_png, box_png):
    with Desktop(program=SHIFTED_EXE) as desk:
        clock = Clock(os.path.join(desk.root, "shift"))
        clock.set(10, 37, 4)
        # Advances as wide as a box takes, as the Linux screenshot shows them.
        desk.write_settings({"第一次启动": "1", "提醒时辰列表": "子*",
                             "提醒时间段设置": "30*-120*9999*-999*" + "0*" * 8})
        program = desk.start({ShiftedClock.SHIFT_FILE: windows_path(clock.path)})
        win = desk.wait_window(MAIN_TITLE)
        clock.sleep_until(10, 37, 8)
        time.sleep(0.4)  # the labels have taken the second
        desk.x("import", "-window", str(win), main_png)

        clock.set(10, 39, 57)
        desk.click(win, SWITCH)
        box = desk.wait_window(ALERT_TITLE, timeout=15)
        time.sleep(0.4)
        desk.x("import", "-window", str(box), box_png)
        desk.key(box, "Return")
        desk.wait_gone(ALERT_TITLE)
        desk.close(win)
        program.exit_status()


if __name__ == "__main__":
    main(*sys.argv[1:3])
