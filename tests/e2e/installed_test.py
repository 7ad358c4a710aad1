#!/usr/bin/env python3
"""The program installed, into a folder its user may not write as a package or an installer puts
it, or into one the user may write (~/.local, Program Files for a program with administrator
rights): its settings and alarm sound go to the user's configuration folder (~/.config or
XDG_CONFIG_HOME on Linux, the application data folder on Windows), and are kept from one start
to the next."""

import os
import pwd
import shutil
import stat
import subprocess

from e2e import (ALARM_BYTES, ALARM_NAME, SETTINGS_NAME, WINE, Desktop, Scenario, main,
                 period_button, settings_dict, wait_for)

BUILD_DIR = os.environ.get("VORLANE_BUILD_DIR", "")
USER = "nobody"  # root may write anywhere; the installed folder is closed to this user


def install_read_only(desk):
    """Installs the program into desk.root/installed, closes it to writing and makes the installed
    program the one desk starts: the Linux build with `cmake --install`, as a package does; the
    Windows program as a copy in a folder of its own, as in Program Files. Returns the folder of
    the installed program."""
    prefix = os.path.join(desk.root, "installed")  # (desk.root/prefix is the Wine prefix)
    if desk.wine:
        os.makedirs(os.path.join(prefix, "bin"))
        shutil.copy2(desk.source, os.path.join(prefix, "bin"))
    else:
        assert BUILD_DIR and os.path.isdir(BUILD_DIR), "VORLANE_BUILD_DIR must name the build tree"
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
    for top, dirs, names in os.walk(prefix):
        for name in names:
            path = os.path.join(top, name)
            os.chmod(path, os.stat(path).st_mode & ~0o222)
        os.chmod(top, 0o555)
    desk.exe = os.path.join(prefix, "bin", os.path.basename(desk.source))
    assert os.path.isfile(desk.exe), "no program was installed into bin/"
    return os.path.dirname(desk.exe)


def windows_application_data(desk):
    """The application data folder of the Windows user the test runs the program as, which
    Windows always has: HOME/AppData/Roaming in the test's Wine prefix, made for the user."""
    user = pwd.getpwnam(USER)
    roaming = os.path.join(desk.home, "AppData", "Roaming")
    os.makedirs(roaming)
    for folder in (os.path.dirname(roaming), roaming):
        os.chown(folder, user.pw_uid, user.pw_gid)
    return roaming


def select_on_first_start(test, desk, folder, env=None, user=None):
    """A first start: past the help window, selects 巳, waits for it in the settings file in
    folder and closes the program. Returns the settings file's path."""
    program, win = test.first_start(desk, env, as_user=user)
    desk.click(win, period_button(2))
    settings = os.path.join(folder, SETTINGS_NAME)
    wait_for("巳 selected in the user's settings file",
             lambda: os.path.exists(settings) and
             settings_dict(open(settings, "rb").read()).get("提醒时辰列表") == "巳*")
    test.assert_clean_close(desk, program, win)
    return settings


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class InstalledCopy(Scenario):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("runs the program as another user, which needs root")

    def test_settings_and_alarm_in_the_users_folder(self):
        cases = {"default": ({}, ".config"), "XDG_CONFIG_HOME set": (None, "配置")}
        if WINE:
            cases = {"the application data folder": ({}, None)}
        for name, (env, config) in cases.items():
            with self.subTest(name), Desktop() as desk:
                bin_dir = install_read_only(desk)
                if WINE:
                    config_home = windows_application_data(desk)
                else:
                    config_home = os.path.join(desk.home, config)
                if env is None:
                    env = {"XDG_CONFIG_HOME": config_home}
                folder = os.path.join(config_home, "vorlane-shichen")

                # First start: the help window, and the user's folder made for the settings.
                settings = select_on_first_start(self, desk, folder, env, USER)
                self.assertEqual(files_in(bin_dir), [os.path.basename(desk.exe)])
                self.assertEqual(files_in(folder), sorted([SETTINGS_NAME, ALARM_NAME]))
                self.assertEqual(os.path.getsize(os.path.join(folder, ALARM_NAME)), ALARM_BYTES)
                info = os.stat(folder)
                self.assertEqual(info.st_uid, pwd.getpwnam(USER).pw_uid)
                if not WINE:  # Windows has no mode bits; Wine makes folders by the umask
                    self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)

                # Second start: no help window, the selection still there, and a folder of the
                # user's own kept as the user left it (the replaced alarm sound too).
                with open(os.path.join(folder, ALARM_NAME), "r+b") as f:
                    f.truncate(100)
                program, win = self.plain_start(desk, env, as_user=USER)
                self.assert_clean_close(desk, program, win)
                values = settings_dict(open(settings, "rb").read())
                self.assertEqual(values["第一次启动"], "1")
                self.assertEqual(values["提醒时辰列表"], "巳*")
                self.assertEqual(os.path.getsize(os.path.join(folder, ALARM_NAME)), 100)
                self.assertEqual(files_in(bin_dir), [os.path.basename(desk.exe)])

    def test_nowhere_to_keep_anything(self):
        """Neither the program's folder nor the home can be written: it runs, keeps nothing,
        and shows the help window at every start."""
        with Desktop() as desk:
            bin_dir = install_read_only(desk)
            os.chmod(desk.home, 0o555)  # the user's own from the start on, and closed
            for _ in range(2):
                program, win = self.first_start(desk, as_user=USER)
                self.assert_clean_close(desk, program, win)
                self.assertEqual(files_in(bin_dir), [os.path.basename(desk.exe)])
                # (.cache is openbox's)
                self.assertNotIn("AppData" if WINE else ".config", files_in(desk.home))


class InstalledIntoAWritableFolder(Scenario):

    def test_settings_go_to_the_users_folder_all_the_same(self):
        """`cmake --install` into ~/.local (the Linux program), a copy in the prefix's Program
        Files (the Windows program): the program could write beside itself, but an installed
        copy keeps its files where its user's settings belong, so that removing the program
        neither takes them with it nor leaves them among its files."""
        with Desktop() as desk:
            if desk.wine:
                bin_dir = os.path.join(desk.prefix, "drive_c", "Program Files", "Vorlane时辰提醒工具")
                os.makedirs(bin_dir)
                shutil.copy2(desk.source, bin_dir)
                config_home = os.path.join(desk.home, "AppData", "Roaming")
                os.makedirs(config_home)
            else:
                assert BUILD_DIR and os.path.isdir(BUILD_DIR), \
                    "VORLANE_BUILD_DIR must name the build tree"
                prefix = os.path.join(desk.home, ".local")
                subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                               stdout=subprocess.DEVNULL)
                bin_dir = os.path.join(prefix, "bin")
                config_home = os.path.join(desk.home, ".config")
            desk.exe = os.path.join(bin_dir, os.path.basename(desk.source))
            before = files_in(bin_dir)
            folder = os.path.join(config_home, "vorlane-shichen")

            select_on_first_start(self, desk, folder)
            self.assertEqual(files_in(bin_dir), before)
            self.assertEqual(files_in(folder), sorted([SETTINGS_NAME, ALARM_NAME]))

            # The next start finds them there: no help window.
            program, win = self.plain_start(desk)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(files_in(bin_dir), before)


if __name__ == "__main__":
    main()
