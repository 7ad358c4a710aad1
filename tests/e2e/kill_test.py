#!/usr/bin/env python3
"""Writers of the settings file killed with SIGKILL at random moments: the file afterwards
always parses and holds the old or the new value of every key, and the next start reads it."""

import os
import random
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

from e2e import (KEYS, MAIN_TITLE, SETTINGS_NAME, SETTINGS_WRITER, WAIT, WINE, WINE_LOADER,
                 Desktop, Scenario, advance_box, main, settings_dict, wait_for, windows_only,
                 wine_env, wine_template, windows_path)

KILLS = 50
FOREIGN = "; 用户自己的注释\r\n[别的程序]\r\n名字=保留\r\n\r\n"
SECTION_HEADER = "[设置]\r\n".encode("gbk")


def temporaries(directory):
    """The hidden files beside the settings file."""
    return sorted(name for name in os.listdir(directory) if name.startswith("."))


def until_first_write(writer):
    """What the settings writer says until it has begun its first write."""
    heard = b""
    while b"\nB " not in heard:
        ready, _, _ = select.select([writer.stdout], [], [], WAIT)
        assert ready, "the writer began no write"
        chunk = os.read(writer.stdout.fileno(), 4096)
        assert chunk, "the writer ended before its first write"
        heard += chunk
    return heard


def end_processes_of(prefix):
    """Kills the processes that still run in a Wine prefix. The system processes a server starts
    (services.exe, plugplay.exe, ...) outlive its SIGKILL, waiting on pipes nobody writes to, and
    they hold the test's output open."""
    wanted = f"WINEPREFIX={prefix}".encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            os.kill(int(pid), signal.SIGKILL)
        except (OSError, ProcessLookupError):
            pass  # gone already, or not ours


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class KilledWhileWriting(Scenario):
    # Under Wine each of the fifty writers is a process start of its own, several times a
    # native one: on a loaded machine the common bound is too tight, ctest's is not.
    budget = max(Scenario.budget, 140) if WINE else Scenario.budget

    def test_settings_writer_killed_at_random_moments(self):
        """The settings store of the program, linked into a small writer that stores keys as
        fast as it can, killed 50 times a few milliseconds into its run."""
        self.assertTrue(SETTINGS_WRITER and os.path.isfile(SETTINGS_WRITER),
                        "VORLANE_SETTINGS_WRITER must name the built writer")
        with tempfile.TemporaryDirectory(prefix="vorlane-kill-") as d:
            path = os.path.join(d, SETTINGS_NAME)
            command, env = [SETTINGS_WRITER, path], None
            if WINE:
                # The Windows writer in a prefix of its own, without a display.
                prefix = os.path.join(d, "prefix")
                subprocess.run(["cp", "-a", wine_template(), prefix], check=True)
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **wine_env(prefix, d)}
                # The prefix's server stays until the end: one that ends by itself between two
                # writers lets the next one connect as it shuts down, and that writer ends with
                # "recvmsg: connection reset by peer" before it writes anything.
                subprocess.run(["wineserver", "-p"], env=env, check=True,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                command = [WINE_LOADER, SETTINGS_WRITER, windows_path(path)]
            try:
                self.kill_writers(path, command, env)
            finally:
                if WINE:  # before the folder with the prefix goes
                    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)

    def kill_writers(self, path, command, env):
        rng = random.Random(20240501)
        d = os.path.dirname(path)
        with open(path, "wb") as f:
            f.write(FOREIGN.encode("gbk"))
        committed = {}  # key -> value of every write the writer finished
        in_write, new_values, killed_pids = 0, 0, set()
        for round_ in range(KILLS):
            writer = subprocess.Popen(command + [str(round_ * 1000)], env=env,
                                      stdout=subprocess.PIPE)
            # The kill comes a few milliseconds after the first write began.
            heard = until_first_write(writer)
            time.sleep(rng.uniform(0, 0.03))
            writer.kill()
            said = (heard + writer.stdout.read()).decode().splitlines()
            writer.stdout.close()
            self.assertEqual(writer.wait(timeout=WAIT), -signal.SIGKILL)

            pending = None  # the write that was under way when the kill came
            for line in said:
                if line.startswith("P "):
                    killed_pids.add(int(line[2:]))
                elif line.startswith("B "):
                    _, key, value = line.split(" ")
                    pending = (KEYS[int(key)], bytes.fromhex(value).decode("gbk"))
                else:
                    self.assertEqual(line, "D")
                    committed[pending[0]] = pending[1]
                    pending = None

            data = read_bytes(path)
            self.assertTrue(data.startswith(FOREIGN.encode("gbk")),
                            f"round {round_}: the other program's lines changed")
            # Parses (GBK, CR LF, key=value, no key twice); before the first finished write
            # there may be no section yet, as if every key were unset.
            # A killed first write leaves its key committed as unset (None): no section yet.
            written = any(value is not None for value in committed.values())
            stored = settings_dict(data) if written or SECTION_HEADER in data else {}
            for key in KEYS:
                allowed = [committed.get(key)]
                if pending and pending[0] == key:
                    allowed.append(pending[1])
                self.assertIn(stored.get(key), allowed, f"round {round_}, key {key}")
            if pending:
                # Whichever of the two values the file holds is the one the next round
                # starts from.
                in_write += 1
                new_values += stored.get(pending[0]) == pending[1] != committed.get(
                    pending[0])
                committed[pending[0]] = stored.get(pending[0])
            # Anything beside the file is a temporary of a killed writer, or the lock file
            # that a writer killed while holding it could not remove.
            for name in temporaries(d):
                if name == f".{SETTINGS_NAME}.lock":
                    continue
                match = re.fullmatch(r"\." + re.escape(SETTINGS_NAME) + r"\.tmp-(\d+)-.*",
                                     name)
                self.assertTrue(match and int(match.group(1)) in killed_pids, name)

        left = temporaries(d)
        # A writer that runs to its end leaves the file complete, and its writes clear the
        # temporary files that the killed writers left behind.
        finished = subprocess.run(command + ["999999", str(len(KEYS))], env=env,
                                  capture_output=True, timeout=WAIT)
        self.assertEqual(finished.returncode, 0)
        self.assertFalse(temporaries(d))
        self.assertEqual(sorted(settings_dict(read_bytes(path))), sorted(KEYS))
        print(f"{KILLS} kills, {in_write} inside a write ({new_values} of them after the "
              f"new value was in place); {len(left)} temporary files of killed writers "
              f"left before the last write cleared them", file=sys.stderr)


class WineServerKilled(Scenario):

    @windows_only("Wine's server, which gives the next process the number of a killed one")
    def test_leftovers_of_a_killed_server_are_cleared(self):
        """Wine's server killed while the settings writer is in a write, until that has left a
        temporary file behind: the next writer, in a new server, has the same process number
        as the killed one, and clears the leftovers all the same."""
        self.assertTrue(SETTINGS_WRITER and os.path.isfile(SETTINGS_WRITER),
                        "VORLANE_SETTINGS_WRITER must name the built writer")
        rng = random.Random(32)
        with tempfile.TemporaryDirectory(prefix="vorlane-kill-") as d:
            path = os.path.join(d, SETTINGS_NAME)
            with open(path, "wb") as f:
                f.write(FOREIGN.encode("gbk"))
            prefix = os.path.join(d, "prefix")
            subprocess.run(["cp", "-a", wine_template(), prefix], check=True)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **wine_env(prefix, d)}
            command = [WINE_LOADER, SETTINGS_WRITER, windows_path(path)]
            pids = set()
            try:
                for round_ in range(30):
                    writer = subprocess.Popen(command + [str(round_ * 1000)], env=env,
                                              stdout=subprocess.PIPE)
                    heard = until_first_write(writer)
                    pids.add(int(heard.split(b"\n")[0][2:]))
                    time.sleep(rng.uniform(0, 0.03))
                    subprocess.run(["wineserver", "-k9"], env=env, stderr=subprocess.DEVNULL)
                    writer.stdout.close()
                    writer.wait(timeout=WAIT)
                    end_processes_of(prefix)
                    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL,
                                   timeout=WAIT)
                    left = [n for n in temporaries(d) if ".tmp-" in n]
                    if left:
                        break
                self.assertTrue(left, "no write was cut short by the killed server")
                finished = subprocess.run(command + ["999999", str(len(KEYS))], env=env,
                                          capture_output=True, timeout=WAIT)
                self.assertEqual(finished.returncode, 0)
                pids.add(int(finished.stdout.split(b"\n")[0][2:]))
                self.assertFalse(temporaries(d), f"left after a finished write: {left}")
                self.assertTrue(read_bytes(path).startswith(FOREIGN.encode("gbk")))
                self.assertEqual(sorted(settings_dict(read_bytes(path))), sorted(KEYS))
                print(f"{round_ + 1} servers killed; left {left}; writers' process numbers "
                      f"{sorted(pids)}", file=sys.stderr)
            finally:
                subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
                end_processes_of(prefix)


class KilledWhileTyping(Scenario):

    def test_program_killed_while_the_user_types(self):
        """The real program killed while the user types fast into an advance box (each
        keystroke is a write); the next start comes up normally with what was stored."""
        rng = random.Random(11)
        digits = "1234567890" * 4
        typed = {"0"} | {digits[:n] for n in range(1, len(digits) + 1)}
        with Desktop() as desk:
            desk.write_settings({"第一次启动": "1"})
            for round_ in range(3):
                program = desk.start()
                win = desk.wait_window(MAIN_TITLE)
                desk.type_into(win, advance_box(1), "")
                typist = subprocess.Popen(["xdotool", "type", "--delay", "2", digits],
                                          env=desk.x_env())
                time.sleep(rng.uniform(0.05, 0.25))
                os.killpg(program.proc.pid, signal.SIGKILL)
                self.assertEqual(program.exit_status(), -signal.SIGKILL)
                typist.kill()
                typist.wait()
                # Killed between a key's press and its release, the typist leaves the key held
                # down in the X server, which repeats it into the next round's window and takes
                # that key's next press for a repeat: the next round's box would lose a digit.
                desk.x("xdotool", "keyup", *sorted(set(digits)))

                values = settings_dict(desk.settings_bytes())
                self.assertEqual(values["第一次启动"], "1")
                items = values["提醒时间段设置"].split("*")
                self.assertEqual(len(items), 13, items)
                self.assertIn(items[0], typed)
                self.assertEqual(items[1:], ["0"] * 11 + [""])
                wait_for("the killed window to go", lambda: not desk.windows(MAIN_TITLE))

                program, win = self.plain_start(desk)
                self.assert_clean_close(desk, program, win)
                self.assertEqual(settings_dict(desk.settings_bytes())["提醒时间段设置"],
                                 values["提醒时间段设置"])
            print(f"hidden files left in the run directory: {temporaries(desk.run_dir)}",
                  file=sys.stderr)


if __name__ == "__main__":
    main()
