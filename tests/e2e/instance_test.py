#!/usr/bin/env python3
"""One copy of the program per run folder: a second start (a double click too many) brings the
running copy's window to the front and ends with status 0, without a window of its own; a
stopped copy holds no start up, a killed one refuses none; and a folder where nothing can be
written is guarded too."""

import math
import os
import signal
import time

from e2e import (ALERT_TITLE, MAIN_TITLE, SWITCH, Desktop, Scenario, ShiftedClock,
                 advance_box, main, period_button, wait_for, wait_for_alert)

from faults_test import file_names, unprivileged_user

# The alert's due second comes this long after the program is ready with its advance typed.
MARGIN = 2.0


def advances(k, value):
    items = ["0"] * 12
    items[k - 1] = str(value)
    return "".join(item + "*" for item in items)


class DoubleStart(Scenario):

    def minimise(self, desk, win):
        """Minimises the window, keeping where it stood (self.place)."""
        self.place = desk.position(win)
        desk.minimise(win)

    def assert_in_front(self, desk, win):
        """The window is shown again (no longer minimised), back where it stood, and has the
        focus. The window manager shows a restored window moving from its task bar entry to its
        place, and a click on the way lands elsewhere."""
        wait_for("the main window back on the screen", lambda: desk.windows(MAIN_TITLE) == [win])
        wait_for("the main window back in its place", lambda: desk.position(win) == self.place)
        wait_for("the main window to be the active one",
                 lambda: desk.x("xdotool", "getactivewindow", check=False).strip() == str(win))

    def second_start(self, desk, env=None, as_user=None):
        """A second start: it ends with status 0, and no second main window came up."""
        second = desk.start(env, as_user)
        self.assertEqual(second.exit_status(), 0, "exit status of the second start")
        self.assertLessEqual(len(desk.windows(MAIN_TITLE)), 1, "a second main window came up")
        return second

    def test_second_start_brings_the_first_to_the_front(self):
        """巳 is selected in the first copy, whose window is then minimised; a second start ends
        with 0 and the first's window comes back to the front; 午 is selected there. The file
        holds both, and 巳's due second brings one alert, not one per start."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1", "音乐": "0", "蜂鸣": "0"})
            clock = ShiftedClock(start_second=0)
            env = clock.env()
            program, win = self.plain_start(desk, env)
            desk.click(win, period_button(2))
            wait_for("巳 in the file", lambda: desk.settings().get("提醒时辰列表") == "巳*")
            self.minimise(desk, win)

            self.second_start(desk, env)
            self.assert_in_front(desk, win)
            desk.click(win, period_button(3))
            wait_for("巳 and 午 in the file",
                     lambda: desk.settings().get("提醒时辰列表") == "巳*午*")

            due = self.switch_on_for(desk, win, clock, 2)
            box = wait_for_alert(desk, due)
            # A second copy would show its box in the same second.
            until = time.time() + 1.5
            while time.time() < until:
                self.assertEqual(desk.windows(ALERT_TITLE), [box], "more than one alert box")
                time.sleep(0.1)
            desk.key(box, "Return")
            desk.wait_gone(ALERT_TITLE)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(desk.settings()["提醒时辰列表"], "巳*午*")

    def switch_on_for(self, desk, win, clock, k):
        """Types the advance that makes period k due MARGIN seconds ahead and switches reminding
        on; returns the real time of the due second."""
        for _ in range(3):
            due = math.ceil(clock.now() + MARGIN)
            advance = 300 * (k - 1) - due % 3600
            desk.type_into(win, advance_box(k), str(advance))
            wait_for("the typed advance in the file",
                     lambda: desk.settings().get("提醒时间段设置") == advances(k, advance))
            desk.click(win, SWITCH)
            if time.time() < due - clock.offset - 0.5:
                return due - clock.offset
            desk.click(win, SWITCH)  # too late for that second: off, and a later one
        self.fail("the advance could not be typed and the switch clicked in time")

    def test_stopped_and_killed_copies(self):
        """A copy stopped with SIGSTOP: a second start ends with 0 at once, and the stopped
        window comes to the front once it runs again. The same copy killed with SIGKILL: the
        next start comes up as usual."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            program, win = self.plain_start(desk)
            self.minimise(desk, win)
            # The copy's process alone: under Wine its process group also holds the desktop
            # process (explorer.exe) that the first program of a prefix starts, and every
            # window of the prefix, the second start's too, waits for that one.
            os.kill(program.proc.pid, signal.SIGSTOP)
            try:
                self.second_start(desk)
            finally:
                os.kill(program.proc.pid, signal.SIGCONT)
            self.assert_in_front(desk, win)

            os.kill(program.proc.pid, signal.SIGKILL)
            self.assertEqual(program.exit_status(), -signal.SIGKILL)
            desk.wait_gone(MAIN_TITLE)
            program, win = self.plain_start(desk)
            self.assert_clean_close(desk, program, win)

    def test_a_folder_where_nothing_can_be_written_is_guarded_too(self):
        """A program folder and a home its user may not write: nothing is kept, and a second
        start still hands over."""
        with Desktop() as desk:
            os.chmod(desk.run_dir, 0o555)
            os.chmod(desk.home, 0o555)
            user = unprivileged_user()
            program, win = self.first_start(desk, as_user=user)
            self.minimise(desk, win)
            self.second_start(desk, as_user=user)
            self.assert_in_front(desk, win)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(file_names(desk.run_dir), [os.path.basename(desk.exe)])


if __name__ == "__main__":
    main()
