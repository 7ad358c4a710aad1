#!/usr/bin/env python3
"""Where the display is not the X server of the other tests: none at all, and Wayland (a
headless weston)."""

import os
import re
import signal
import subprocess

from e2e import (HELP_TITLE, MAIN_TITLE, SETTINGS_NAME, WAIT, Accessibility, Desktop, Scenario,
                 linux_only, main, settings_dict, wait_for)

NO_DISPLAY_LINES = [
    "Vorlane时辰提醒工具：找不到可以显示窗口的桌面（X11 或 Wayland），程序无法启动。",
    "Vorlane shichen reminder: no display to show its windows on (X11 or Wayland); the "
    "program cannot start.",
]


@linux_only("a Windows program always has its desktop; Wine without a display is Wine's "
            "own matter")
class NoDisplay(Scenario):

    def test_two_lines_and_status_1(self):
        """No display named, one named that is not there, and a Wayland socket that is not
        there: two plain lines on standard error and exit status 1, nothing else."""
        cases = {
            "nothing named": {},
            "an X display that is not there": {"DISPLAY": ":97"},
            "a Wayland display that is not there": {"WAYLAND_DISPLAY": "nowhere-0",
                                                    "QT_QPA_PLATFORM": "wayland"},
        }
        with Desktop() as desk:
            for name, extra in cases.items():
                with self.subTest(name):
                    env = {k: v for k, v in desk.program_env(extra).items()
                           if k not in ("DISPLAY", "QT_QPA_PLATFORM") or k in extra}
                    result = subprocess.run([desk.exe], env=env, cwd=desk.elsewhere,
                                            capture_output=True, timeout=20)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode("utf-8").splitlines(),
                                     NO_DISPLAY_LINES)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(os.listdir(desk.run_dir), [os.path.basename(desk.exe)])


@linux_only("standard error as a closed pipe, and Qt's start-up warnings, are the Linux "
            "program's")
class ClosedStandardError(Scenario):

    def test_a_closed_pipe_as_standard_error_does_not_end_the_start(self):
        """Started with standard error a pipe nobody reads any more (a launcher that went
        away) and without XDG_RUNTIME_DIR, which Qt warns about while it connects: the warning
        written to the closed pipe must not end the program with SIGPIPE before its first
        window shows."""
        with Desktop() as desk:
            env = desk.program_env()
            del env["XDG_RUNTIME_DIR"]
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                proc = desk._spawn([desk.exe], env=env, cwd=desk.elsewhere,
                                   stdout=subprocess.DEVNULL, stderr=write_end)
            finally:
                os.close(write_end)
            help_win = wait_for("the help window, or the program's end",
                                lambda: desk.windows(HELP_TITLE) or proc.poll() is not None)
            self.assertIsNone(proc.poll(), f"the program ended with status {proc.returncode}")
            desk.key(help_win[0], "Escape")
            main_win = desk.wait_window(MAIN_TITLE)
            desk.close(main_win)
            self.assertEqual(proc.wait(timeout=WAIT), 0)


@linux_only("Wayland is a Linux display")
class Wayland(Scenario):

    def start_weston(self, desk):
        """A headless weston with a socket in the desktop's runtime folder; its name."""
        name = "vorlane-wayland-0"
        env = {"PATH": os.environ.get("PATH", "/usr/bin"), "XDG_RUNTIME_DIR": desk.runtime,
               "HOME": desk.home}
        with open(os.path.join(desk.root, "weston.log"), "wb") as log:
            desk._spawn(["weston", "--backend=headless-backend.so", f"--socket={name}",
                         "--no-config", "--idle-time=0"], env=env, stdout=log,
                        stderr=subprocess.STDOUT)
        wait_for("weston's socket", lambda: os.path.exists(os.path.join(desk.runtime, name)))
        return name

    def test_help_window_closes_with_status_0_and_no_position(self):
        """On Wayland the first start shows the help window (read through the accessibility
        bus); an end signal closes it and the main window as the user would, with status 0,
        and no window position is stored, since the compositor reports none."""
        with Desktop() as desk:
            socket = self.start_weston(desk)
            a11y = Accessibility(desk)
            # The client's protocol log shows the app id each window is given.
            env = desk.program_env({**a11y.program_env(), "QT_QPA_PLATFORM": "wayland",
                                    "WAYLAND_DISPLAY": socket, "WAYLAND_DEBUG": "client"})
            del env["DISPLAY"]
            log = os.path.join(desk.root, "program-wayland.log")
            with open(log, "wb") as out:
                proc = desk._spawn([desk.exe], env=env, cwd=desk.elsewhere, stdout=out,
                                   stderr=subprocess.STDOUT)
            # The help window is one picture: a window of that title with no texts inside.
            wait_for("the help window on the accessibility bus",
                     lambda: a11y.texts_of_window(HELP_TITLE) is not None)
            self.assertFalse(os.path.exists(desk.settings_path),
                             "settings written before the help window was closed")
            proc.send_signal(signal.SIGTERM)
            try:
                status = proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.fail("the program did not end after SIGTERM")
            with open(log, "rb") as f:
                output = f.read().decode("utf-8", "replace")
            self.assertEqual(status, 0, output)
            # Docks find the menu entry org.vorlane.Shichen.desktop by the app id.
            app_ids = re.findall(r"xdg_toplevel@\d+\.set_app_id\(\"([^\"]*)\"\)", output)
            self.assertTrue(app_ids, "no window was given an app id")
            self.assertEqual(set(app_ids), {"org.vorlane.Shichen"})
            values = settings_dict(open(desk.settings_path, "rb").read())
            self.assertEqual(values.get("第一次启动"), "1")
            self.assertNotIn("左边", values)
            self.assertNotIn("顶边", values)
            self.assertEqual(sorted(os.listdir(desk.run_dir)),
                             sorted([os.path.basename(desk.exe), SETTINGS_NAME, "报警.wav"]))


if __name__ == "__main__":
    main()
