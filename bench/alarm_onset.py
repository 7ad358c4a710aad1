#!/usr/bin/env python3
"""When the alarm is heard and seen, on the real programs and the real clock: the first sound
sample of an alert at a PulseAudio null sink and the mapping of its alert box on the display,
after the start of the due second, against the floor of the same path (`pacat` writing a tone
to the same sink at the second). Not a test: it prints figures.

    bench/alarm_onset.py <build dir> [Windows build dir] [rounds, default 4]

Each round measures, interleaved: the floor; then for each program given an alert with only
the beep and one with only the sound file (报警.wav, as the program writes it), each with the
alert box. Every alert is a fresh start of the program on a virtual display of its own (the
end-to-end tests' desktop), with one period due some seconds after reminding is switched on.
Needs Debian's pulseaudio (pulseaudio, pacat, parec) and xev. The PulseAudio server is a
private one, on a socket of its own, with only the null sink.
"""

import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

RATE = 44100
THRESHOLD = 300  # above the dither of a resampler, far below either sound
LEAD = 8         # seconds from switching reminding on to the due second (Linux)
WINE_LEAD = 15   # under Wine: its start-up and first window are slower


class PulseServer:
    """A private PulseAudio daemon with one null sink; clients reach it through PULSE_SERVER."""

    def __init__(self, root):
        self.root = root
        self.socket = os.path.join(root, "pulse.sock")
        env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root)
        self.env = {"PULSE_SERVER": "unix:" + self.socket}
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "-L", f"module-null-sink sink_name=bench rate={RATE}",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while subprocess.run(["pactl", "info"], env=dict(env, **self.env),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("the PulseAudio server did not start")
            time.sleep(0.1)

    def client_env(self):
        return dict(os.environ, **self.env)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Recorder:
    """Records the null sink's monitor (mono, 16 bit) and the wall-clock time of each read."""

    def __init__(self, server):
        self.proc = subprocess.Popen(
            ["parec", "-d", "bench.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=2"], env=server.client_env(),
            stdout=subprocess.PIPE)
        self.reads = []  # (time read, bytes)
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        fd = self.proc.stdout.fileno()
        while True:
            data = os.read(fd, 1024)
            now = time.time()
            if not data:
                return
            with self.lock:
                self.reads.append((now, data))

    def first_sound_after(self, since):
        """The wall-clock time at which the first loud sample after since left the sink, or
        None. A sample's time is its read's, less the samples that came after it in the read."""
        with self.lock:
            reads = [r for r in self.reads if r[0] >= since]
        pending = b""
        for at, data in reads:
            data = pending + data
            usable = len(data) // 2 * 2
            pending = data[usable:]
            samples = memoryview(data[:usable]).cast("h")
            for i, s in enumerate(samples):
                if abs(s) > THRESHOLD:
                    return at - (len(samples) - i) / RATE
        return None

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class MapWatch:
    """The wall-clock times of the MapNotify events of top-level windows on a display."""

    def __init__(self, display):
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
            env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, text=True)
        self.maps = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        for line in self.proc.stdout:
            if line.startswith("MapNotify event"):
                with self.lock:
                    self.maps.append(time.time())

    def first_map_after(self, since):
        with self.lock:
            return next((t for t in self.maps if t >= since), None)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def sleep_until(moment):
    while True:
        left = moment - time.time()
        if left <= 0:
            return
        time.sleep(left - 0.002 if left > 0.004 else 0)


def tone(seconds=0.15, hz=880):
    samples = (int(0.3 * 32767 * math.sin(2 * math.pi * hz * i / RATE))
               for i in range(int(RATE * seconds)))
    return b"".join(s.to_bytes(2, "little", signed=True) for s in samples)


def floor(server, recorder):
    """pacat connected ahead, given a tone at the start of a second."""
    proc = subprocess.Popen(
        ["pacat", "-d", "bench", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
         "--latency-msec=2"], env=server.client_env(), stdin=subprocess.PIPE)
    due = math.ceil(time.time()) + 2
    sound = tone()
    sleep_until(due)
    proc.stdin.write(sound)
    proc.stdin.flush()
    time.sleep(1)
    proc.stdin.close()
    proc.wait()
    heard = recorder.first_sound_after(due - 0.5)
    return {"sound": None if heard is None else heard - due}


def alert(e2e, program, method, server, recorder):
    """One alert of a fresh start of the program: period 巳 with only the given sound method and
    the box. Returns {"sound": seconds, "box": seconds} after the due second (None: missing)."""
    wine = program.endswith(".exe")
    lead = WINE_LEAD if wine else LEAD
    with e2e.Desktop(program=program) as desk:
        watch = MapWatch(desk.display)
        try:
            # The due second is fixed before the start, so that the advance is in the file.
            due = math.ceil(time.time()) + lead
            advances = ["0"] * 12
            advances[1] = str(300 - due % 3600)  # 巳 is the second period
            desk.write_settings({"第一次启动": "1", "提醒时辰列表": "巳*",
                                 "提醒时间段设置": "".join(a + "*" for a in advances),
                                 "音乐": "1" if method == "wav" else "0",
                                 "蜂鸣": "1" if method == "beep" else "0", "提示框": "1"})
            program_ = desk.start({"SDL_AUDIODRIVER": "pulseaudio", **server.env})
            win = e2e.wait_for("the main window", lambda: desk.windows(e2e.MAIN_TITLE),
                               timeout=lead)[0]
            desk.click(win, e2e.SWITCH)
            if time.time() > due - 4:
                return {"sound": None, "box": None, "late": True}
            sleep_until(due + 2)
            heard = recorder.first_sound_after(due - 0.5)
            mapped = watch.first_map_after(due - 0.5)
            return {"sound": None if heard is None else heard - due,
                    "box": None if mapped is None else mapped - due}
        finally:
            watch.close()


def millis(seconds):
    return "-" if seconds is None else f"{seconds * 1000:.0f} ms"


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "none"
    ms = sorted(v * 1000 for v in values)
    return (f"{ms[0]:.0f}–{ms[-1]:.0f} ms (median {statistics.median(ms):.0f}, n={len(ms)})")


def main():
    build = sys.argv[1]
    windows = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].isdigit() else None
    rounds = int(sys.argv[-1]) if sys.argv[-1].isdigit() and len(sys.argv) > 2 else 4
    os.environ.setdefault("VORLANE_EXE", os.path.join(build, "bin", "vorlane-shichen"))
    import e2e
    programs = {"Linux": os.environ["VORLANE_EXE"]}
    if windows:
        exe = os.path.join(windows, "bin", "vorlane-shichen.exe")
        programs["Windows (Wine)"] = exe
        # The e2e module chose its Wine loader for the Linux program: the 64-bit build (this
        # machine's kernel may run no 32-bit code) needs Wine's 64-bit loader.
        e2e.WINE64 = e2e.pe_machine(exe) == 0x8664
        e2e.WINE_LOADER = "/usr/lib/wine/wine64" if e2e.WINE64 else "wine"
    for tool in ("pulseaudio", "pacat", "parec", "pactl", "xev", "stdbuf"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing")
    root = tempfile.mkdtemp(prefix="vorlane-alarm-onset-")
    server = PulseServer(root)
    recorder = Recorder(server)
    results = {}
    try:
        for r in range(rounds):
            results.setdefault(("floor: pacat", "sound"), []).append(
                floor(server, recorder)["sound"])
            for name, exe in programs.items():
                for method in ("beep", "wav"):
                    got = alert(e2e, exe, method, server, recorder)
                    if got.get("late"):
                        print(f"round {r + 1}, {name}, {method}: started too late, not counted")
                        continue
                    results.setdefault((name, f"sound, {method}"), []).append(got["sound"])
                    results.setdefault((name, "box"), []).append(got["box"])
                    print(f"round {r + 1}, {name}, {method}: sound {millis(got['sound'])}, "
                          f"box {millis(got['box'])}", flush=True)
    finally:
        recorder.close()
        server.close()
        shutil.rmtree(root, ignore_errors=True)
    print("\nafter the start of the due second:")
    for (name, what), values in results.items():
        missing = sum(v is None for v in values)
        print(f"  {name:<16} {what:<12} {spread(values)}"
              + (f", {missing} missing" if missing else ""))


if __name__ == "__main__":
    main()
