#!/usr/bin/env python3
"""Links that another user put under the program's names in a shared folder, the program run by
root: nothing is written, made or removed through them, and the program runs on and ends with
status 0. Only the user's own links (and root's) are followed."""

import os

from e2e import (ALARM_NAME, ICON_BOX, SETTINGS_NAME, WINE, Desktop, Scenario, main,
                 period_button, wait_for)

OTHER_USER = 65534  # nobody

# What the links lead to: a file of root's that the program must never change, read like
# settings (a reader that took it in would start /bin/sh as the game's launcher), and the place
# of a file that does not exist.
VICTIM = "[设置]\r\n第一次启动=1\r\n游戏路径=/bin/sh\r\n启动登录器=1\r\nroot:x:0:0:root:/root:/bin/sh\n"


def plant(path, target):
    os.symlink(target, path)
    os.lchown(path, OTHER_USER, OTHER_USER)


class PlantedLinks(Scenario):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("a link of another user needs root to be made")

    def run_case(self, name, where, first_start, wine_sees_it, act):
        """where(desk) is the path the link is planted at; act(desk, win) is what the user does
        meanwhile. Afterwards the file it led to is as it was and no file was made beside it."""
        with self.subTest(name), Desktop() as desk:
            if WINE and not wine_sees_it:
                # Wine shows a Unix link to a file as the file itself, with the file's owner: a
                # Windows program cannot tell it from one. On Windows a link is a reparse point
                # with an owner of its own, which the program checks.
                return
            victims = os.path.join(desk.root, "etc")
            os.mkdir(victims)
            victim = os.path.join(victims, "passwd")
            with open(victim, "wb") as f:
                f.write(VICTIM.encode("gbk"))
            os.chmod(victim, 0o644)
            if not first_start:
                desk.write_settings({"第一次启动": "1", "桌面导航": "1"})
            link = where(desk)
            plant(link, victim)

            start = self.first_start if first_start else self.plain_start
            program, win = start(desk)
            act(desk, win)
            self.assert_clean_close(desk, program, win)

            with open(victim, "rb") as f:
                self.assertEqual(f.read(), VICTIM.encode("gbk"), "the link was written through")
            self.assertEqual(os.listdir(victims), ["passwd"], "a file was made beside the target")
            self.assertTrue(os.path.islink(link), "the link was removed or replaced")
            self.assertEqual(os.readlink(link), victim)

    def test_nothing_is_written_through_another_users_link(self):
        def select_a_period(desk, win):
            desk.click(win, period_button(1))

        def select_and_wait_for_the_file(desk, win):
            desk.click(win, period_button(1))
            wait_for("辰 in the settings file", lambda: desk.settings().get("提醒时辰列表") == "辰*")

        def tick_the_shortcut_box_twice(desk, win):
            for _ in range(2):
                desk.click(win, ICON_BOX)

        # (case, where the link is, first start?, seen under Wine?, what the user does)
        cases = [
            # Not read either: the help window of a first start comes, and a click keeps nothing.
            ("settings file", lambda d: d.settings_path, True, False, select_a_period),
            ("alarm sound", lambda d: os.path.join(d.run_dir, ALARM_NAME), False, True,
             select_and_wait_for_the_file),
            ("desktop shortcut", lambda d: d.link_path, False, True, tick_the_shortcut_box_twice),
            # The settings are kept all the same, without the lock.
            ("lock beside the settings",
             lambda d: os.path.join(d.run_dir, f".{SETTINGS_NAME}.lock"), False, True,
             select_and_wait_for_the_file),
        ]
        for case in cases:
            self.run_case(*case)


if __name__ == "__main__":
    main()
