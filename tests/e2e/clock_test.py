#!/usr/bin/env python3
"""Reminders that follow the wall clock: a forward step of the clock before the due second, a
period selected after its due second has passed, a due second missed while the program was
stopped, and alert boxes left open while the next period falls due. The program's clock is
shifted through a file that libfaketime reads at every clock reading, so a test steps it while
the program runs."""

import os
import signal
import sys
import time

from e2e import (ALERT_TITLE, SWITCH, WINE, Accessibility, Desktop, Scenario, ShiftedClock,
                 main, period_button, wait_for)


def advances(**by_period):
    """The stored advance list with the given periods' advances (k=advance), others 0."""
    items = ["0"] * 12
    for k, value in by_period.items():
        items[int(k[1:]) - 1] = str(value)
    return "".join(item + "*" for item in items)


def wait_for_boxes(desk, due_real, count, late=1.0):
    """Waits for the count-th alert box, due at the real time due_real: fewer boxes before that
    second, count of them within it (`late` seconds). Returns the boxes."""
    while time.time() < due_real - 0.05:
        boxes = desk.windows(ALERT_TITLE)
        # Taken after the query: a box seen then was there at the latest at this moment, and a
        # box that appeared while a slow query ran is not counted early.
        seen = time.time()
        assert len(boxes) < count or seen >= due_real, \
            f"alert box {count} came {due_real - seen:.2f} s before its second"
        time.sleep(0.05)
    boxes = wait_for(f"alert box {count}", lambda: len(desk.windows(ALERT_TITLE)) >= count
                     and desk.windows(ALERT_TITLE), timeout=max(0.1, due_real + late - time.time()))
    print(f"alert box {count} was seen {time.time() - due_real:.2f} s into its second",
          file=sys.stderr)
    return boxes


class WallClock(Scenario):

    def start_running(self, desk, settings, minute, second, env=None):
        """Writes the settings, starts the program on a clock reading minute:second, and clicks
        the switch. Returns (program, main window, clock)."""
        desk.write_settings({"第一次启动": "1", **settings})
        clock = ShiftedClock(second, minute, step_file=os.path.join(desk.root, "shift"))
        program, win = self.plain_start(desk, {**clock.env(), **(env or {})})
        desk.click(win, SWITCH)
        return program, win, clock

    def wait_until(self, clock, minute, second):
        """Sleeps until the program's clock reads minute:second; fails when that has passed."""
        left = clock.real(minute, second) - time.time()
        self.assertGreater(left, 0, f"the program came up too late for {minute}:{second}")
        time.sleep(left)

    def test_forward_step_keeps_the_alert_on_time(self):
        """巳 due at 4:30; at 4:03 the clock steps 20 s forward. The alert comes at 4:30 of the
        new clock, not 20 s late (and then not at all)."""
        with Desktop() as desk:
            program, win, clock = self.start_running(
                desk, {"提醒时辰列表": "巳*", "提醒时间段设置": advances(k2=30)}, 3, 54)
            self.wait_until(clock, 4, 3)
            clock.step(20)  # now 4:23
            wait_for_boxes(desk, clock.real(4, 30), 1)
            self.assert_clean_close(desk, program, win)

    def test_reminder_missed_while_stopped_comes_at_the_resume(self):
        """The program is stopped (SIGSTOP) before 巳's due second 4:30 and continued (SIGCONT)
        at 4:38, as a lid closed and opened again: 巳 runs until 9:59, so its box comes at once,
        before the next due second (午's, 4:45), and alone; 午's box still comes at its second.
        未's box at 4:14 shows that reminding is on before the stop."""
        with Desktop() as desk:
            a11y = Accessibility(desk)
            program, win, clock = self.start_running(
                desk, {"提醒时辰列表": "巳*午*未*",
                       "提醒时间段设置": advances(k2=30, k3=315, k4=646)},
                4, 2, a11y.program_env())
            self.assertLess(time.time(), clock.real(4, 13), "the program came up too late for 4:14")
            first = desk.wait_window(ALERT_TITLE)
            desk.close(first)
            desk.wait_gone(ALERT_TITLE)
            pids = wait_for("the program's processes", program.pids)
            for pid in pids:
                os.kill(pid, signal.SIGSTOP)
            try:
                self.assertLess(time.time(), clock.real(4, 29),
                                "the program was stopped too late for 4:30")
                self.wait_until(clock, 4, 38)
            finally:
                for pid in pids:
                    os.kill(pid, signal.SIGCONT)
            left = clock.real(4, 45) - time.time()
            self.assertGreater(left, 0, "the program was continued too late")
            wait_for("巳's box after the resume", lambda: desk.windows(ALERT_TITLE),
                     timeout=left)
            seen = time.time()
            self.assertLess(seen, clock.real(4, 45), "巳's box came only at the next due second")
            print(f"the late box was seen {seen - clock.real(4, 38):.2f} s after SIGCONT",
                  file=sys.stderr)
            texts = wait_for("the box's texts", lambda: a11y.texts_of_window(ALERT_TITLE))
            self.assertIn("巳时辰到啦", texts)
            wait_for_boxes(desk, clock.real(4, 45), 2)
            self.assert_clean_close(desk, program, win)

    def test_no_alert_for_a_second_that_passed_before_the_selection(self):
        """Reminding on at 4:20 with nothing selected; 巳 (due 4:30) and 午 (due 4:36) selected
        at 4:31: no box for 巳's passed second, 午's box at 4:36."""
        with Desktop() as desk:
            a11y = Accessibility(desk)
            program, win, clock = self.start_running(
                desk, {"提醒时间段设置": advances(k2=30, k3=324)}, 4, 20, a11y.program_env())
            self.wait_until(clock, 4, 31)
            desk.click(win, period_button(2))
            desk.click(win, period_button(3))
            wait_for("the selection to be stored",
                     lambda: desk.settings().get("提醒时辰列表") == "巳*午*")
            self.assertLess(time.time(), clock.real(4, 35), "the clicks took too long")
            wait_for_boxes(desk, clock.real(4, 36), 1)
            texts = wait_for("the box's texts", lambda: a11y.texts_of_window(ALERT_TITLE))
            self.assertIn("午时辰到啦", texts)
            self.assertEqual(len(desk.windows(ALERT_TITLE)), 1, "a box for 巳 came too")
            self.assert_clean_close(desk, program, win)

    def test_box_left_open_delays_nothing(self):
        """巳's box at 4:30 is left open; 午's at 4:36 still comes at its second, beside it; the
        boxes are wide enough for their title and their button reads 确定; a stop click closes
        both at once."""
        with Desktop() as desk:
            a11y = Accessibility(desk)
            program, win, clock = self.start_running(
                desk, {"提醒时辰列表": "巳*午*", "提醒时间段设置": advances(k2=30, k3=324)},
                4, 20, a11y.program_env())
            first = wait_for_boxes(desk, clock.real(4, 30), 1)
            texts = wait_for("the box's texts", lambda: a11y.texts_of_window(ALERT_TITLE))
            self.assertIn("巳时辰到啦", texts)
            self.assertIn("确定", texts)
            width = int(desk.x("xwininfo", "-id", str(first[0])).split("Width:")[1].split()[0])
            # Qt's box elides a title it has no room for; Windows sizes its own box to the title
            # (three characters, the close button and the frame need about 80 pixels there).
            self.assertGreaterEqual(width, 100 if WINE else 200, "the box has no room for its title")
            wait_for_boxes(desk, clock.real(4, 36), 2)
            desk.click(win, SWITCH)
            desk.wait_gone(ALERT_TITLE, timeout=2)
            self.assert_clean_close(desk, program, win)


if __name__ == "__main__":
    main()
