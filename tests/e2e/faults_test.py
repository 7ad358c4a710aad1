#!/usr/bin/env python3
"""Faults and bad input around the program's files: each run ends with exit status 0 on close,
and whatever the user or another program put there is kept."""

import os
import pwd
import random
import stat

import re

from e2e import (ALARM_NAME, HELP_TITLE, ICON_BOX, MAIN_TITLE, SETTINGS_NAME, Accessibility,
                 Desktop, Scenario, advance_box, main, period_button, section_lines,
                 settings_text, wait_for)

DEFAULT_ADVANCES = "0*" * 12


def unprivileged_user():
    """Root writes anywhere, so a directory it may not write needs another user."""
    return "nobody" if os.geteuid() == 0 else None


def file_names(directory):
    return sorted(os.listdir(directory))


class UnwritableRunDirectory(Scenario):

    def test_help_window_at_every_start(self):
        """A program folder its user may not write, and a home where no configuration folder
        can be made: it runs, stores nothing and shows the help window again at the next
        start. (With a home it may write, installed_test.py: the settings go there.)"""
        with Desktop() as desk:
            os.chmod(desk.run_dir, 0o555)
            os.chmod(desk.home, 0o555)
            user = unprivileged_user()
            for _ in range(2):
                program, win = self.first_start(desk, as_user=user)
                self.assert_clean_close(desk, program, win)
                self.assertEqual(file_names(desk.run_dir), [os.path.basename(desk.exe)])

    def test_existing_settings_are_read_and_left_alone(self):
        """Read-only settings in a closed program folder, and no configuration folder to be
        had elsewhere: they are read, and left as they are."""
        with Desktop() as desk:
            os.chmod(desk.home, 0o555)
            desk.write_settings({"第一次启动": "1", "提醒时辰列表": "巳*",
                                 "提醒时间段设置": "0*30*" + "0*" * 10, "左边": "200",
                                 "顶边": "100"})
            before = desk.settings_bytes()
            os.chmod(desk.settings_path, 0o444)
            os.chmod(desk.run_dir, 0o555)
            program, win = self.plain_start(desk, as_user=unprivileged_user())
            x, y = desk.position(win)
            self.assertTrue(0 <= x - 200 <= 10 and 0 <= y - 100 <= 40, (x, y))
            desk.click(win, period_button(1))
            desk.type_into(win, advance_box(3), "45")
            desk.move(win, 400, 300)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(desk.settings_bytes(), before)
            self.assertEqual(file_names(desk.run_dir),
                             sorted([os.path.basename(desk.exe), SETTINGS_NAME]))

    def test_settings_path_taken_by_a_directory(self):
        """The settings file's name taken by a directory: nothing can be read or written there
        (root included)."""
        with Desktop() as desk:
            os.mkdir(desk.settings_path)
            for _ in range(2):
                program, win = self.first_start(desk)
                self.assert_clean_close(desk, program, win)
                self.assertTrue(stat.S_ISDIR(os.lstat(desk.settings_path).st_mode))
                self.assertEqual(os.listdir(desk.settings_path), [])


class BadSettingsFiles(Scenario):

    def test_unreadable_content_is_kept_and_the_section_added(self):
        """A file of binary garbage and a file of one 10 MB line: neither holds section 设置,
        so this is a first start; the content stays in front of the section that is added."""
        rng = random.Random(7)
        garbage = bytes(rng.randrange(256) for _ in range(64 * 1024))
        self.assertNotIn("[设置]".encode("gbk"), garbage)
        cases = {"binary garbage": garbage, "one 10 MB line": b"x" * (10 * 1024 * 1024)}
        for name, content in cases.items():
            with self.subTest(name), Desktop() as desk:
                with open(desk.settings_path, "wb") as f:
                    f.write(content)
                program, win = self.first_start(desk)
                self.assert_clean_close(desk, program, win)
                data = desk.settings_bytes()
                self.assertTrue(data.startswith(content), "the file's old content is gone")
                lines = section_lines(data[len(content):])
                self.assertEqual(lines[:2], ["第一次启动=1", f"提醒时间段设置={DEFAULT_ADVANCES}"])
                self.assertEqual([line[:3] for line in lines[2:]], ["左边=", "顶边="])

                program, win = self.plain_start(desk)  # the added section is read back
                self.assert_clean_close(desk, program, win)
                self.assertTrue(desk.settings_bytes().startswith(content))

    def test_a_10_mb_advance_list(self):
        """A value is read cut to its first 10,239 bytes; the start-up stores the list it read,
        and the lines after the long one stay."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1", "提醒时间段设置": "7*" * (5 * 1024 * 1024),
                                 "别人的键": "保留"}, before="[别的]\r\n名字=值\r\n")
            program, win = self.plain_start(desk)
            self.assert_clean_close(desk, program, win)
            data = desk.settings_bytes()
            self.assertTrue(data.startswith("[别的]\r\n名字=值\r\n".encode("gbk")))
            values = desk.settings()
            # 10,239 bytes of "7*7*…7" are 5,120 items.
            self.assertEqual(values["提醒时间段设置"], "7*" * 5120)
            self.assertEqual(values["别人的键"], "保留")

    def test_short_and_long_advance_lists(self):
        """A short list is padded to twelve; a long one keeps its extra items; both through a
        change typed into a box and a close."""
        cases = [  # (stored, box typed into, text, stored afterwards)
            ("5*7*", 12, "8", "5*7*" + "0*" * 9 + "8*"),
            ("".join(f"{i}*" for i in range(1, 15)), 2, "9",
             "1*9*" + "".join(f"{i}*" for i in range(3, 15))),
        ]
        for stored, k, text, expected in cases:
            with self.subTest(stored), Desktop() as desk:
                desk.write_settings({"第一次启动": "1", "提醒时间段设置": stored})
                program, win = self.plain_start(desk)
                desk.type_into(win, advance_box(k), text)
                wait_for("the typed advance in the file",
                         lambda: desk.settings().get("提醒时间段设置") == expected)
                self.assert_clean_close(desk, program, win)
                self.assertEqual(desk.settings()["提醒时间段设置"], expected)


    def test_a_300_mb_file_starts_with_defaults_and_a_message(self):
        """A file far too large for a settings file (it would take a 32-bit program's memory):
        the user is told once, the program starts with the defaults, and the file is left as it
        is, also at close."""
        with Desktop() as desk:
            a11y = Accessibility(desk)
            with open(desk.settings_path, "wb") as f:
                f.write(settings_text({"第一次启动": "1", "提醒时辰列表": "巳*"}))
                f.truncate(300 * 1024 * 1024)
            before = os.stat(desk.settings_path)
            with open(desk.settings_path, "rb") as f:
                head = f.read(4096)
            program = desk.start(a11y.program_env())
            box = desk.wait_window("设置文件过大")
            texts = "\n".join(wait_for("the texts of the box",
                                       lambda: a11y.texts_of_window("设置文件过大")))
            self.assertIn(SETTINGS_NAME, texts)
            self.assertIn("默认设置", texts)
            self.assertEqual(desk.windows(MAIN_TITLE) + desk.windows(HELP_TITLE), [])
            desk.key(box, "Return")
            desk.pass_help_window()  # the defaults: no 第一次启动
            win = desk.wait_window(MAIN_TITLE)
            desk.click(win, period_button(2))
            self.assert_clean_close(desk, program, win)
            after = os.stat(desk.settings_path)
            self.assertEqual((after.st_size, after.st_mtime_ns), (before.st_size, before.st_mtime_ns))
            with open(desk.settings_path, "rb") as f:
                self.assertEqual(f.read(4096), head)

    def test_a_selection_cut_in_a_character_takes_a_new_name(self):
        """A selection that ends in half a character (a byte of 0x80 or above with nothing
        after it): a period selected then is found after a restart, and the byte stays."""
        def stored_selection(desk):
            match = re.search(rb"\r\n" + "提醒时辰列表=".encode("gbk") + rb"([^\r\n]*)\r\n",
                              desk.settings_bytes())
            return match and match.group(1)

        with Desktop() as desk:
            with open(desk.settings_path, "wb") as f:
                f.write(settings_text({"第一次启动": "1", "提醒时间段设置": "0*" * 12}) +
                        "提醒时辰列表=巳*".encode("gbk") + b"\x81\r\n")
            program, win = self.plain_start(desk)
            desk.click(win, period_button(3))  # 午
            wait_for("午 in the file", lambda: stored_selection(desk) ==
                     "巳*午*".encode("gbk") + b"\x81")
            self.assert_clean_close(desk, program, win)

            # Selected after the restart: a click takes it out again.
            program, win = self.plain_start(desk)
            desk.click(win, period_button(3))
            wait_for("午 out of the file", lambda: stored_selection(desk) ==
                     "巳*".encode("gbk") + b"\x81")
            self.assert_clean_close(desk, program, win)


class HostileFiles(Scenario):

    def test_special_files_read_only_and_utf8_settings(self):
        """A FIFO as the settings file and as the shortcut, a read-only settings file, a file an
        editor saved as UTF-8 with a mark: the program starts, never hangs, ends with 0, and
        leaves each as it was or writes it back in its own encoding."""
        utf8 = "\ufeff[设置]\r\n第一次启动=1\r\n; 注释 ü\r\n".encode("utf-8")
        # What Notepad saves as "Unicode": UTF-16 little-endian with its mark.
        utf16 = "\ufeff[设置]\r\n第一次启动=1\r\n; 注释 ü 😀\r\n".encode("utf-16-le")
        cases = [  # (name, set-up, first start?, check afterwards)
            ("FIFO settings", lambda d: os.mkfifo(d.settings_path), True,
             lambda d: self.assertTrue(stat.S_ISFIFO(os.lstat(d.settings_path).st_mode))),
            ("FIFO shortcut", lambda d: os.mkfifo(d.link_path), True,
             lambda d: self.assertTrue(stat.S_ISFIFO(os.lstat(d.link_path).st_mode))),
            ("read-only settings", lambda d: (d.write_settings({"第一次启动": "1"}),
                                              os.chmod(d.settings_path, 0o444)), False,
             lambda d: self.assertEqual(d.settings_bytes(),
                                        "[设置]\r\n第一次启动=1\r\n".encode("gbk"))),
            ("UTF-8 settings", lambda d: open(d.settings_path, "wb").write(utf8), False,
             lambda d: self.assertRegex(d.settings_bytes().decode("utf-8"),
                                        "^\ufeff\\[设置\\]\r\n第一次启动=1\r\n(.*=.*\r\n)*"
                                        "左边=-?\\d+\r\n(.*=.*\r\n)*; 注释 ü\r\n$")),
            ("UTF-16 settings", lambda d: open(d.settings_path, "wb").write(utf16), False,
             lambda d: self.assertRegex(d.settings_bytes().decode("utf-16-le"),
                                        "^\ufeff\\[设置\\]\r\n第一次启动=1\r\n(.*=.*\r\n)*"
                                        "左边=-?\\d+\r\n(.*=.*\r\n)*; 注释 ü 😀\r\n$")),
        ]
        for name, set_up, first, check in cases:
            with self.subTest(name), Desktop() as desk:
                set_up(desk)
                start = self.first_start if first else self.plain_start
                program, win = start(desk)
                self.assert_clean_close(desk, program, win)
                check(desk)


class ReadOnlyDesktop(Scenario):

    def test_choice_is_stored_though_no_shortcut_can_be_made(self):
        """A desktop folder its user may not write: ticking 设置图标 stores the choice all the
        same, no shortcut appears, and the program runs on and ends with status 0."""
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1", "桌面导航": "0"})
            user = unprivileged_user()
            if user:  # the program's folder and files stay its user's own
                info = pwd.getpwnam(user)
                for path in (desk.run_dir, desk.exe, desk.settings_path):
                    os.chown(path, info.pw_uid, info.pw_gid)
            os.chmod(desk.desktop, 0o555)
            program, win = self.plain_start(desk, as_user=user)
            desk.click(win, ICON_BOX)
            wait_for("桌面导航=1 in the settings file",
                     lambda: desk.settings().get("桌面导航") == "1")
            self.assert_clean_close(desk, program, win)
            self.assertEqual(os.listdir(desk.desktop), [])
            self.assertEqual(desk.settings()["桌面导航"], "1")


class NoDesktopFolder(Scenario):

    def test_runs_and_writes_no_shortcut_anywhere(self):
        with Desktop(desktop_folder=False) as desk:
            program, win = self.first_start(desk)
            self.assertEqual(desk.settings()["第一次启动"], "1")
            self.assert_clean_close(desk, program, win)
            shortcuts = [os.path.join(d, f) for d, _, files in os.walk(desk.root)
                         for f in files if f.endswith(".url")]
            self.assertEqual(shortcuts, [])
            self.assertFalse(os.path.exists(desk.desktop), "a Desktop folder was made")
            self.assertEqual(file_names(desk.run_dir),
                             sorted([os.path.basename(desk.exe), SETTINGS_NAME, ALARM_NAME]))
            self.assertEqual(os.listdir(desk.elsewhere), [])


if __name__ == "__main__":
    main()
