#!/usr/bin/env python3
"""First start, second start, and the user's choices landing in the settings file."""

import os
import signal

from e2e import (ALARM_BYTES, ALARM_NAME, HELP_TITLE, MAIN_TITLE, SECTION, Desktop,
                 Scenario, advance_box, gbk_lines, linux_only, main, period_button, wait_for,
                 windows_only)

DEFAULT_ADVANCES = "0*" * 12


class Lifecycle(Scenario):

    def test_first_start(self):
        with Desktop() as desk:
            program = desk.start()
            help_win = desk.wait_window(HELP_TITLE)
            self.assertFalse(os.path.exists(desk.settings_path),
                             "the settings file exists before the help window is closed")
            desk.pass_help_window()
            win = desk.wait_window(MAIN_TITLE)
            self.assertNotIn(help_win, desk.windows(HELP_TITLE))
            left, top = desk.position(win)

            self.assertEqual(desk.close_and_wait(program, win), 0, "exit status after close")

            # The whole file, byte for byte in its form: GBK, CR LF, four lines in this order.
            lines = gbk_lines(desk.settings_bytes())
            self.assertEqual(lines[0], f"[{SECTION}]")
            self.assertEqual(lines[1:3], ["第一次启动=1", f"提醒时间段设置={DEFAULT_ADVANCES}"])
            self.assertRegex(lines[3], r"^左边=-?\d+$")
            self.assertRegex(lines[4], r"^顶边=-?\d+$")
            self.assertEqual(len(lines), 5, lines)
            # The stored edges are the window's outer ones: at most the frame's width and the
            # title bar's height left of and above the client area seen on screen.
            stored_left, stored_top = int(lines[3][3:]), int(lines[4][3:])
            self.assertTrue(0 <= left - stored_left <= 10, (left, stored_left))
            self.assertTrue(0 <= top - stored_top <= 40, (top, stored_top))

            alarm = os.path.join(desk.run_dir, ALARM_NAME)
            self.assertEqual(os.path.getsize(alarm), ALARM_BYTES)
            with open(alarm, "rb") as f:
                header = f.read(12)
            self.assertEqual((header[:4], header[8:]), (b"RIFF", b"WAVE"))
            with open(desk.link_path, "rb") as f:
                self.assertIn(b"[InternetShortcut]", f.read())
            # Nothing lands in the working directory the program was started from.
            self.assertEqual(os.listdir(desk.elsewhere), [])

    def test_second_start_opens_where_closed(self):
        with Desktop() as desk:
            program, win = self.first_start(desk)
            start = desk.position(win)
            desk.move(win, 317, 203)
            # Where exactly the window manager puts it is its own business; it moved.
            moved = wait_for("the window to move", lambda: desk.position(win) != start and
                             desk.position(win))
            self.assert_clean_close(desk, program, win)
            stored = desk.settings()
            os.remove(desk.link_path)  # the user deletes the shortcut

            program, win = self.plain_start(desk)
            self.assertEqual(desk.position(win), moved)
            self.assert_clean_close(desk, program, win)
            after = desk.settings()
            self.assertEqual((after["左边"], after["顶边"]), (stored["左边"], stored["顶边"]),
                             "closing the window where it opened moves the stored position")
            self.assertEqual(after["第一次启动"], "1")
            self.assertTrue(os.path.exists(desk.link_path), "the shortcut is not written again")

    def test_closed_while_minimised_keeps_its_place(self):
        """A window closed while minimised (a log-off during a game) stores the place it is
        restored to, not where the system keeps minimised windows, and opens there."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            program, win = self.plain_start(desk)
            start = desk.position(win)
            desk.move(win, 317, 203)
            moved = wait_for("the window to move", lambda: desk.position(win) != start and
                             desk.position(win))
            desk.minimise(win)
            self.assert_clean_close(desk, program, win)
            stored = desk.settings()
            self.assertTrue(0 <= moved[0] - int(stored["左边"]) <= 10, (moved, stored))
            self.assertTrue(0 <= moved[1] - int(stored["顶边"]) <= 40, (moved, stored))

            program, win = self.plain_start(desk)
            self.assertEqual(desk.position(win), moved)
            self.assert_clean_close(desk, program, win)

    def test_moved_while_busy_as_it_appears_stays_moved(self):
        """The window moved the moment it appears, while the program is too busy to answer (a
        loaded machine at log-in; here it is stopped), stays where it was put once the program
        goes on: fitting the window to the frame it got does not take it back."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            program, win = self.plain_start(desk)
            pids = wait_for("the program's processes", program.pids)
            for pid in pids:
                os.kill(pid, signal.SIGSTOP)
            try:
                start = desk.position(win)
                desk.move(win, 317, 203)
                moved = wait_for("the window manager to move the window",
                                 lambda: desk.position(win) != start and desk.position(win))
            finally:
                for pid in pids:
                    os.kill(pid, signal.SIGCONT)
            # Two clicks handled and stored: the program has caught up with what came meanwhile.
            for selection in ("辰*", ""):
                desk.click(win, period_button(1))
                wait_for("the click to be stored",
                         lambda: desk.settings().get("提醒时辰列表") == selection)
            self.assertEqual(desk.position(win), moved)
            self.assert_clean_close(desk, program, win)

    def test_period_buttons_and_advance_boxes_land_in_the_file(self):
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            program, win = self.plain_start(desk)

            def file_holds(key, value):
                wait_for(f"{key}={value} in the file", lambda: desk.settings().get(key) == value)

            # Buttons: 巳 (2), 子 (9), then 巳 again, which takes it out.
            for k, selection in ((2, "巳*"), (9, "巳*子*"), (2, "子*")):
                desk.click(win, period_button(k))
                file_holds("提醒时辰列表", selection)

            # Boxes: each keystroke is stored; an emptied box stores "0".
            desk.type_into(win, advance_box(2), "30")
            file_holds("提醒时间段设置", "0*30*" + "0*" * 10)
            desk.type_into(win, advance_box(12), "-15")
            file_holds("提醒时间段设置", "0*30*" + "0*" * 9 + "-15*")
            desk.type_into(win, advance_box(2), "")
            desk.x("xdotool", "key", "BackSpace")
            file_holds("提醒时间段设置", "0*" * 11 + "-15*")
            desk.type_into(win, advance_box(5), "7")
            self.assert_clean_close(desk, program, win)
            expected = "0*" * 4 + "7*" + "0*" * 6 + "-15*"
            self.assertEqual(desk.settings()["提醒时间段设置"], expected)

            # The next start reads both back and keeps them.
            program, win = self.plain_start(desk)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(desk.settings()["提醒时辰列表"], "子*")
            self.assertEqual(desk.settings()["提醒时间段设置"], expected)


class Ending(Scenario):

    def assert_ends_like_a_close(self, end, what):
        """end(desk, program) ends the program from outside: the window's position is stored
        and the status is 0, as after a close; while the help window is up too."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            program, win = self.plain_start(desk)
            start = desk.position(win)
            desk.move(win, 317, 203)
            moved = wait_for("the window to move", lambda: desk.position(win) != start and
                             desk.position(win))
            # The end may not come through the X connection, so it may overtake the move's
            # notice: a click, which comes after the notice, is waited for first.
            desk.click(win, period_button(1))
            wait_for("the click to be stored", lambda: desk.settings().get("提醒时辰列表") == "辰*")
            end(desk, program)
            self.assertEqual(program.exit_status(), 0, f"exit status after {what}")
            stored = desk.settings()
            self.assertTrue(0 <= moved[0] - int(stored["左边"]) <= 10, (moved, stored))
            self.assertTrue(0 <= moved[1] - int(stored["顶边"]) <= 40, (moved, stored))

        with Desktop() as desk:  # during the first start's help window
            program = desk.start()
            desk.wait_window(HELP_TITLE)
            end(desk, program)
            self.assertEqual(program.exit_status(), 0, f"exit status after {what}")

    @linux_only("end signals are Unix's; a Windows program is ended through its windows")
    def test_end_signals_close_like_the_user(self):
        """SIGTERM, SIGINT and SIGHUP."""
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                self.assert_ends_like_a_close(
                    lambda desk, program: os.kill(program.proc.pid, sig), sig.name)

    @windows_only("a Windows program learns of the session's end from its windows")
    def test_session_end_closes_like_the_user(self):
        """The end of the Windows session (Wine's `wineboot --end-session`, as at a log-off)."""
        self.assert_ends_like_a_close(lambda desk, program: desk.end_wine_session(),
                                      "the session's end")

    def test_lost_display_ends_with_status_1(self):
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            program, win = self.plain_start(desk)
            xvfb = desk.procs[0]
            os.kill(xvfb.pid, signal.SIGKILL)
            self.assertEqual(program.exit_status(), 1)


if __name__ == "__main__":
    main()
