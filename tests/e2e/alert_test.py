#!/usr/bin/env python3
"""Due alerts on a shifted clock: the box at its second, with its text read from the screen;
with sound going to a file, with no audio device, and with sound files that cannot be played."""

import array
import io
import math
import os
import time
import wave

from e2e import (ALERT_TITLE, SWITCH, WAIT, WINE, Accessibility, Desktop, Dunst, NotificationService,
                 Scenario, ShiftedClock, advance_box, linux_only, main, period_button, wait_for,
                 wait_for_alert, windows_path)

# The first due second comes this long after the program is ready with the advances typed
# and the switch on; should the typing and the click take longer, later seconds are chosen.
MARGIN = 2.0


def advances(**by_period):
    """The stored advance list with the given periods' advances (k=advance), others 0."""
    items = ["0"] * 12
    for k, value in by_period.items():
        items[int(k[1:]) - 1] = str(value)
    return "".join(item + "*" for item in items)


class Alerts(Scenario):

    def start_running(self, desk, settings, env, periods, on_bus=None):
        """Writes the settings and starts the program on a clock that reads minute 4 second 0
        at its start. Once its window is up, types into the advance box of each period k of
        periods [(k, seconds after the first due second)] the advance that makes it due that
        many seconds after a first due second MARGIN seconds ahead, and clicks the switch.
        on_bus(a11y), when given, runs before the program starts.
        Returns (program, main window, a11y, the real due time of each period)."""
        desk.write_settings(settings)
        a11y = Accessibility(desk)
        if on_bus:
            on_bus(a11y)
        clock = ShiftedClock(start_second=0)
        program, win = self.plain_start(desk, {**clock.env(), **a11y.program_env(), **env})
        for _ in range(3):
            first = math.ceil(clock.now() + MARGIN + 0.5 * len(periods))
            typed = {}
            for k, later in periods:
                second_of_hour = (first + later) % 3600
                typed[f"k{k}"] = 300 * (k - 1) - second_of_hour  # the period begins then
                desk.type_into(win, advance_box(k), str(typed[f"k{k}"]))
            try:
                wait_for("the typed advances in the file",
                         lambda: desk.settings().get("提醒时间段设置") == advances(**typed))
            except AssertionError as error:
                # What was stored and where the keys could have gone tell a lost key from a
                # lost change.
                raise AssertionError(
                    f"{error}: typed {typed}, the file holds "
                    f"{desk.settings().get('提醒时间段设置')!r}; focus on "
                    f"{desk.x('xdotool', 'getwindowfocus', check=False).strip()} (main window "
                    f"{win}); windows: {desk.window_list()}") from None
            desk.click(win, SWITCH)
            # Measured after the click: the first due second is still ahead.
            if time.time() < first - clock.offset - 1:
                return program, win, a11y, [first + later - clock.offset for _, later in periods]
            desk.click(win, SWITCH)  # too late for these seconds: off, and later ones
        self.fail("the advances could not be typed and the switch clicked in time")

    def assert_box(self, desk, a11y, text):
        box = desk.wait_window(ALERT_TITLE)
        texts = wait_for("the box's text on the accessibility bus",
                         lambda: a11y.texts_of_window(ALERT_TITLE))
        self.assertIn(text, texts)
        return box

    def close_box(self, desk, box):
        desk.key(box, "Return")
        desk.wait_gone(ALERT_TITLE)

    def test_due_alert_shows_its_box_at_its_second_and_sounds(self):
        with Desktop() as desk:
            capture = os.path.join(desk.root, "sound.raw")
            program, win, a11y, (due,) = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*"},
                {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture}, [(2, 0)])

            box = wait_for_alert(desk, due)
            self.assert_box(desk, a11y, "巳时辰到啦")
            if WINE:
                self.close_box(desk, box)
                self.assert_clean_close(desk, program, win)
                self.skipTest("the box came at its second; the sound is not captured: the "
                              "Windows program plays through Wine's wave-out device, which has "
                              "no output to record here")
            # The beep and the alarm sound (about 4.9 s) reach the audio output while the box
            # stands: 16-bit samples, 44,100 stereo frames a second.
            loud = wait_for("the alarm sound in the audio output",
                            lambda: sounding_seconds(capture) >= 4.0, timeout=15, interval=0.5)
            self.assertTrue(loud)
            self.close_box(desk, box)
            self.assert_clean_close(desk, program, win)
            # A session bus without a notification service: no word about it.
            self.assertNotIn("Notif", program.output())

    @linux_only("the desktop notification service is the Linux desktop's; on Windows the box "
                "above every window and the flashing taskbar button are the alert")
    def test_desktop_notification_with_the_box(self):
        """With a notification service on the session bus, each alert box comes with a critical
        notification of the same text, the program's icon and its menu entry."""
        with Desktop() as desk:
            services = []
            program, win, a11y, dues = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*午*", "音乐": "0", "蜂鸣": "0"}, {},
                [(2, 0), (3, 3)],
                on_bus=lambda a11y: services.append(NotificationService(desk, a11y.session)))
            service = services[0]
            for i, (due, text) in enumerate(zip(dues, ["巳时辰到啦", "午时辰到啦"])):
                box = wait_for_alert(desk, due)
                self.assert_box(desk, a11y, text)
                calls = wait_for(f"notification {i + 1}", lambda: service.calls()[i:])
                self.assertEqual(service.calls("CloseNotification")[i:], [],
                                 "the notification was closed while its box stands")
                self.close_box(desk, box)
                call = calls[0]
                # Closed with its box, by the id the service gave it.
                closes = wait_for(f"notification {i + 1} to be closed",
                                  lambda: service.calls("CloseNotification")[i:])
                self.assertEqual([c["id"] for c in closes], [call["id"]])
                self.assertEqual(call["signature"], "susssasa{sv}i")
                self.assertEqual(call["actions"][0], "default")
                self.assertEqual((call["summary"], call["body"]), ("到点了", text))
                self.assertEqual(call["app_icon"], "org.vorlane.Shichen")
                self.assertEqual(call["app_name"], "Vorlane时辰提醒工具")
                self.assertEqual(call["hints"]["urgency"], {"type": "uchar", "value": 2})
                self.assertEqual(call["hints"]["desktop-entry"]["value"], "org.vorlane.Shichen")
                # It came with the box: not before the due second, within it.
                self.assertGreaterEqual(call["time"], due - 0.05)
                self.assertLess(call["time"], due + 1.0)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(len(service.calls()), 2)
            self.assertEqual(len(service.calls("CloseNotification")), 2)

    @linux_only("the desktop notification service is the Linux desktop's; on Windows the box "
                "above every window and the flashing taskbar button are the alert")
    def test_notification_ends_with_its_box_and_brings_it_to_the_front(self):
        """With Debian's notification daemon (dunst) on the display: a click on an alert's
        notification brings its box to the front; closing a box closes its notification; the
        notification of a box still open when the program ends closes with it."""
        with Desktop() as desk:
            daemons = []
            program, win, a11y, dues = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*午*未*", "音乐": "0", "蜂鸣": "0"},
                {}, [(2, 0), (3, 6), (4, 12)],
                on_bus=lambda a11y: daemons.append(Dunst(desk, a11y.session)))
            dunst = daemons[0]
            boxes = []

            def next_box():
                new = wait_for("the next alert box",
                               lambda: set(desk.windows(ALERT_TITLE)) - set(boxes))
                boxes.append(new.pop())
                wait_for("its notification on the screen", lambda: dunst.displayed() == 1)
                return boxes[-1]

            def active():
                return int(desk.x("xdotool", "getactivewindow", check=False).strip() or 0)

            # A click on the notification brings its box to the front from behind the window
            # the user went to; dunst closes the notification it was clicked on.
            first = next_box()
            desk.activate(win)
            self.assertNotEqual(active(), first)
            dunst.click()
            wait_for("the box to come to the front", lambda: active() == first)
            wait_for("the clicked notification to go", lambda: dunst.displayed() == 0)
            self.assertIn(first, desk.windows(ALERT_TITLE))

            # The box closed with 确定 (Enter) takes its notification with it.
            second = next_box()
            desk.key(second, "Return")
            wait_for("the box to close", lambda: second not in desk.windows(ALERT_TITLE))
            wait_for("its notification to go with it", lambda: dunst.displayed() == 0)

            # The program ended while a box stands: its notification goes too.
            next_box()
            self.assert_clean_close(desk, program, win)
            wait_for("the last notification to go with the program",
                     lambda: dunst.displayed() == 0)

    def test_boxes_leave_each_others_titles_in_view(self):
        """Three alerts three seconds apart, each box left open: every box is at least 200 px
        wide (room for its title beside the title bar's buttons), none covers the title bar of
        a box opened before it, and each comes one title bar's height down and to the right of
        the one before, as cascaded windows do (a place reckoned from a frame the program
        misjudged lands elsewhere, and may cover a title)."""
        with Desktop() as desk:
            program, win, a11y, dues = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*午*未*", "音乐": "0", "蜂鸣": "0"},
                {}, [(2, 0), (3, 3), (4, 6)])
            boxes = []
            for due in dues:
                new = wait_for("the next alert box",
                               lambda: set(desk.windows(ALERT_TITLE)) - set(boxes),
                               timeout=max(0.1, due + 1.0 - time.time()) + WAIT)
                boxes.append(new.pop())
            frames = [desk.frame(box) for box in boxes]
            for i, ((left, top, width, height), title) in enumerate(frames):
                self.assertGreaterEqual(width, 200, f"box {i + 1} is too narrow for its title")
                self.assertGreater(title, 0)
                for j in range(i):
                    (l, t, w, _), title_height = frames[j]
                    covers = (left < l + w and l < left + width and
                              top < t + title_height and t < top + height)
                    self.assertFalse(covers, f"box {i + 1} at {frames[i][0]} covers the title "
                                             f"bar of box {j + 1} at {frames[j][0]}")
                if i:
                    (l, t, _, _), title_height = frames[i - 1]
                    self.assertEqual((left, top), (l + title_height, t + title_height),
                                     f"box {i + 1} at {frames[i][0]} is not one title bar down "
                                     f"and to the right of box {i} at {frames[i - 1][0]}")
            for box in reversed(boxes):
                desk.key(box, "Return")
                wait_for("the box to close", lambda: box not in desk.windows(ALERT_TITLE))
            self.assert_clean_close(desk, program, win)

    @linux_only("what Wine itself writes on standard error is Wine's; the Windows program "
                "has no console to write to")
    def test_nothing_on_standard_error(self):
        """A session without XDG_RUNTIME_DIR and a machine without a sound card (ALSA with no
        default device): the start, an alert with its beep, sound and box, and the close write
        nothing on standard error or standard output."""
        with Desktop() as desk:
            no_devices = os.path.join(desk.root, "alsa.conf")
            with open(no_devices, "w"):
                pass
            program, win, a11y, (due,) = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*"},
                {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": no_devices,
                 "XDG_RUNTIME_DIR": ""}, [(2, 0)])
            box = wait_for_alert(desk, due)
            self.assert_box(desk, a11y, "巳时辰到啦")
            self.close_box(desk, box)
            self.assert_clean_close(desk, program, win)
            self.assertEqual(program.output(), "")

    def test_no_audio_device(self):
        with Desktop() as desk:
            program, win, a11y, (due,) = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*"},
                {"SDL_AUDIODRIVER": "no-such-driver"}, [(2, 0)])
            box = wait_for_alert(desk, due)
            self.assert_box(desk, a11y, "巳时辰到啦")
            self.close_box(desk, box)
            self.assert_clean_close(desk, program, win)

    def test_sound_files_that_cannot_play(self):
        """Four alerts three seconds apart, each naming a sound file that cannot be played; the
        file's name is changed in the settings between alerts, as another program would."""
        with Desktop() as desk:
            huge = os.path.join(desk.run_dir, "巨大.wav")
            with open(huge, "wb") as f:
                f.write(wav_bytes(1.0))
            os.truncate(huge, 64 * 1024 * 1024 + 1)  # sparse: over the 64 MiB limit
            with open(os.path.join(desk.run_dir, "cut.wav"), "wb") as f:
                f.write(wav_bytes(3.0)[:3000])  # the header promises more than is there
            with open(os.path.join(desk.run_dir, "notes.wav"), "wb") as f:
                f.write("这不是声音，只是一段文字。\n".encode("gbk") * 400)
            with open(os.path.join(desk.run_dir, "cut.mid"), "wb") as f:
                f.write(b"MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\x40\0\0\x90\x3c")
            cases = [  # (period number, seconds after the first alert, sound file, box text)
                (2, 0, huge, "巳时辰到啦"),
                (3, 3, "cut.wav", "午时辰到啦"),
                (4, 6, "notes.wav", "未时辰到啦"),
                (5, 9, "cut.mid", "申时辰到啦"),
            ]
            settings = {"第一次启动": "1", "提醒时辰列表": "巳*午*未*申*", "音乐路径": huge}
            program, win, a11y, dues = self.start_running(
                desk, settings, {}, [(k, later) for k, later, _, _ in cases])

            selection = settings["提醒时辰列表"]
            for i, (k, later, sound, text) in enumerate(cases):
                box = wait_for_alert(desk, dues[i])
                self.assert_box(desk, a11y, text)
                if i + 1 < len(cases):
                    desk.set_setting("音乐路径", cases[i + 1][2])
                self.close_box(desk, box)
                # Still responsive: a click on 辰 is handled and stored at once.
                desk.click(win, period_button(1))
                selection = selection + "辰*" if "辰" not in selection else \
                    selection.replace("辰*", "")
                wait_for("the click to be stored",
                         lambda: desk.settings().get("提醒时辰列表") == selection)
            self.assert_clean_close(desk, program, win)


    def test_close_while_a_box_is_open(self):
        """The main window closed while an alert box stands: the program ends with status 0
        and leaves no process of its own behind."""
        with Desktop() as desk:
            program, win, a11y, (due,) = self.start_running(
                desk, {"第一次启动": "1", "提醒时辰列表": "巳*", "音乐": "0", "蜂鸣": "0"}, {},
                [(2, 0)])
            wait_for_alert(desk, due)
            self.assert_box(desk, a11y, "巳时辰到啦")
            self.assertTrue(processes_of(desk), "the running program is not found")
            self.assert_clean_close(desk, program, win)
            try:
                wait_for("the program's processes to end", lambda: not processes_of(desk),
                         timeout=5)
            except AssertionError as error:
                raise AssertionError(f"{error}: {processes_of(desk)}") from None


def processes_of(desk):
    """The processes of the program in the desktop's run directory, by their command lines
    (under Wine they name it as Windows does)."""
    names = (desk.run_dir + "/", windows_path(desk.run_dir + "/"))
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if any(name in line for name in names):
            found.append(line)
    return found


def wav_bytes(seconds):
    """A RIFF WAVE file of a 440 Hz square wave, 8 bits, 11,025 samples a second."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(11025)
        w.writeframes(bytes(200 if (i // 12) % 2 else 56 for i in range(int(11025 * seconds))))
    return out.getvalue()


def sounding_seconds(capture, threshold=1000):
    """Seconds from the first to the last sample louder than threshold in the captured output
    (signed 16-bit stereo, 44,100 frames a second)."""
    if not os.path.exists(capture):
        return 0.0
    with open(capture, "rb") as f:
        data = f.read()
    samples = array.array("h", data[:len(data) // 2 * 2])
    loud = [i for i, v in enumerate(samples) if abs(v) > threshold]
    return (loud[-1] - loud[0]) / (2 * 44100) if loud else 0.0


if __name__ == "__main__":
    main()
