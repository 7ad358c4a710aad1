#!/usr/bin/env python3
"""The settings file loses nothing: a hand edit made while the program runs stays, a change that
cannot be written (a full disk, a file another program holds) waits and lands once it can, and
what still cannot be written at close is told, once."""

import ctypes
import errno
import os
import shutil
import subprocess
import unittest

from e2e import (ALARM_BYTES, ALARM_NAME, SETTINGS_NAME, WINE_LOADER, Accessibility, Desktop,
                 Scenario, advance_box, main, period_button, replace_file, settings_text,
                 user_args, wait_for, wine_env, windows_only, windows_path)

HOLD_FILE = os.environ.get("VORLANE_HOLD_FILE", "")
UNSAVED_TITLE = "设置未保存"
SETTLED = {"第一次启动": "1", "提醒时间段设置": "0*" * 12}  # nothing for a start to store


def alarm_written(desk):
    path = os.path.join(desk.run_dir, ALARM_NAME)
    return os.path.exists(path) and os.path.getsize(path) == ALARM_BYTES


def lock_path(desk):
    return os.path.join(desk.run_dir, "." + SETTINGS_NAME + ".lock")


def tried_to_write(desk, since):
    """Whether the program has tried to write the settings since the run directory's
    modification time `since`: each try makes and removes its lock file beside the settings."""
    return os.stat(desk.run_dir).st_mtime_ns != since and not os.path.exists(lock_path(desk))


class SmallDisk:
    """The run directory on a file system of its own, a few MB more than the program needs, that
    the test fills to the last byte and frees again: a tmpfs mounted in a mount namespace of
    this test's process and what it starts (root only; nothing outside sees it)."""

    CLONE_NEWNS = 0x00020000

    def __init__(self, desk):
        self.desk = desk
        self.filler = os.path.join(desk.run_dir, "filler")
        self.mounted = False

    def __enter__(self):
        libc = ctypes.CDLL(None, use_errno=True)
        if os.geteuid() != 0 or libc.unshare(self.CLONE_NEWNS) != 0:
            raise unittest.SkipTest("a file system of its own needs root and mount namespaces")
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        size = os.path.getsize(self.desk.source) + 4 * 1024 * 1024
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=755", "tmpfs",
                        self.desk.run_dir], check=True)
        self.mounted = True
        shutil.copy2(self.desk.source, self.desk.exe)
        return self

    def __exit__(self, *_):
        if self.mounted:
            subprocess.run(["umount", "-l", self.desk.run_dir], check=False)
        return False

    def fill(self):
        with open(self.filler, "ab") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
        # The last bytes that did not fit a whole chunk.
        with open(self.filler, "ab", buffering=0) as f:
            try:
                while f.write(b"\0"):
                    pass
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise

    def free(self):
        os.remove(self.filler)


def assert_told_at_close(test, desk, a11y, program, reason):
    """The box that tells which settings file could not be saved and why, the program's one
    word after its window has closed; it ends with status 0 once the box is closed."""
    box = desk.wait_window(UNSAVED_TITLE)
    text = "\n".join(wait_for("the texts of the box",
                              lambda: a11y.texts_of_window(UNSAVED_TITLE)))
    test.assertIn(SETTINGS_NAME, text)
    test.assertIn(reason, text)
    desk.key(box, "Return")
    test.assertEqual(program.exit_status(), 0)


class HandEdits(Scenario):

    def test_a_hand_edit_while_running_is_kept(self):
        """The file edited by another program while the program runs: a click and a typed
        advance change their own part of what the file holds then."""
        with Desktop() as desk:
            desk.write_settings({**SETTLED, "提醒时辰列表": "巳*"})
            program, win = self.plain_start(desk)
            replace_file(desk.settings_path, settings_text({
                **SETTLED, "提醒时辰列表": "巳*卯*", "提醒时间段设置": "0*0*0*0*77*" + "0*" * 7,
                "我的键": "留着"}))
            desk.click(win, period_button(3))  # 午
            wait_for("午 added to the edited list",
                     lambda: desk.settings().get("提醒时辰列表") == "巳*卯*午*")
            desk.type_into(win, advance_box(2), "30")
            wait_for("the advance set in the edited list",
                     lambda: desk.settings().get("提醒时间段设置") == "0*30*0*0*77*" + "0*" * 7)
            self.assert_clean_close(desk, program, win)
            values = desk.settings()
            self.assertEqual(values["提醒时辰列表"], "巳*卯*午*")
            self.assertEqual(values["我的键"], "留着")


class FullDisk(Scenario):

    def start_then_fill(self, desk, disk, env=None):
        desk.write_settings(SETTLED)
        program, win = self.plain_start(desk, env)
        wait_for("the alarm sound written", lambda: alarm_written(desk))
        before = desk.settings_bytes()
        disk.fill()
        return program, win, before

    def test_a_change_waits_for_space_and_lands(self):
        with Desktop() as desk, SmallDisk(desk) as disk:
            program, win, before = self.start_then_fill(desk, disk)
            since = os.stat(desk.run_dir).st_mtime_ns
            desk.click(win, period_button(2))  # 巳
            wait_for("a try to write the change", lambda: tried_to_write(desk, since))
            self.assertEqual(desk.settings_bytes(), before, "the file is not whole")
            disk.free()
            # No further action: the change is tried again by itself.
            wait_for("巳 in the file", lambda: desk.settings().get("提醒时辰列表") == "巳*")
            self.assert_clean_close(desk, program, win)
            self.assertEqual(desk.settings()["提醒时辰列表"], "巳*")
            self.assertEqual(desk.windows(UNSAVED_TITLE), [])

    def test_still_full_at_close_the_user_is_told(self):
        with Desktop() as desk, SmallDisk(desk) as disk:
            a11y = Accessibility(desk)
            program, win, before = self.start_then_fill(desk, disk, a11y.program_env())
            desk.click(win, period_button(2))
            desk.close(win)
            assert_told_at_close(self, desk, a11y, program, "磁盘空间已满")
            self.assertEqual(desk.settings_bytes(), before, "the file is not whole")


class HeldOpen(Scenario):

    def hold(self, desk):
        """Another Windows program opens the settings file without sharing it."""
        assert HOLD_FILE and os.path.isfile(HOLD_FILE), "VORLANE_HOLD_FILE must name the helper"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **desk.x_env(),
               **wine_env(desk.prefix, desk.home)}
        holder = desk._spawn(user_args(desk.wine_user) +
                             [WINE_LOADER, HOLD_FILE, windows_path(desk.settings_path)], env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # A Windows program's standard output ends its lines with CR LF.
        line = holder.stdout.readline().rstrip(b"\r\n")
        if line != b"held":
            self.fail(f"the holder did not hold the file: {line!r}, status {holder.wait(30)}")
        return holder

    def release(self, holder):
        holder.stdin.write(b"\n")
        holder.stdin.flush()
        self.assertEqual(holder.wait(timeout=30), 0)

    @windows_only("only Windows lets a program keep others from a file it has open")
    def test_a_file_another_program_holds_waits_and_lands(self):
        with Desktop() as desk:
            a11y = Accessibility(desk)
            desk.write_settings(SETTLED)
            program, win = self.plain_start(desk, a11y.program_env())
            # Taken once held: the program may still be writing what it stores at its start.
            holder = self.hold(desk)
            before = desk.settings_bytes()
            since = os.stat(desk.run_dir).st_mtime_ns
            desk.click(win, period_button(2))  # 巳
            wait_for("a try to write the change", lambda: tried_to_write(desk, since))
            self.assertEqual(desk.settings_bytes(), before)
            self.release(holder)
            wait_for("巳 in the file", lambda: desk.settings().get("提醒时辰列表") == "巳*")

            # Still held when the program closes: the user is told which file and why.
            holder = self.hold(desk)
            desk.click(win, period_button(3))  # 午
            desk.close(win)
            assert_told_at_close(self, desk, a11y, program, "文件正被其他程序占用")
            self.release(holder)
            self.assertEqual(desk.settings()["提醒时辰列表"], "巳*")


if __name__ == "__main__":
    main()
