"""The real program as a user meets it: a fresh run directory with a copy of the executable, a
HOME of its own, a virtual X display with a window manager, X input from xdotool and wmctrl,
and what it shows and writes read back. Standard library only.

Every process started here runs in a process group of its own and is ended by that group's id
when the scenario ends, whether it passed or not.
"""

import atexit
import contextlib
import ctypes
import fcntl
import filecmp
import glob
import hashlib
import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import sysconfig
import tempfile
import time
import unittest

EXE = os.environ.get("VORLANE_EXE", "")
# The program under test is the Windows one, run by Wine, when it is a .exe.
WINE = EXE.endswith(".exe")
# The Windows program built with a clock that the test shifts through a file (see ShiftedClock).
SHIFTED_EXE = os.environ.get("VORLANE_SHIFTED_EXE", "")
SETTINGS_WRITER = os.environ.get("VORLANE_SETTINGS_WRITER", "")
# The Windows program that reads the texts of a window (WindowTexts).
WINDOW_TEXTS = os.environ.get("VORLANE_WINDOW_TEXTS", "")
NOTIFICATION_SERVICE = os.environ.get("VORLANE_NOTIFICATION_SERVICE", "")

MAIN_TITLE = "Vorlane时辰提醒工具"
HELP_TITLE = "此窗口仅第一次使用出现 需再次打开点击帮助"
ALERT_TITLE = "到点了"
SETTINGS_NAME = "Vorlane时辰提醒.ini"
ALARM_NAME = "报警.wav"
ALARM_BYTES = 54010
LINK_NAME = "导航.url"
SECTION = "设置"

# The keys in the order of settings::Key.
KEYS = ["左边", "顶边", "第一次启动", "桌面导航", "提醒时间段设置", "提醒时辰列表",
        "音乐", "蜂鸣", "提示框", "启动登录器", "音乐路径", "游戏路径"]

# Client coordinates of the main window's controls (centres).
def period_button(k):
    return 46 + 40 * (k - 1) + 15, 37 + 15


def advance_box(k):
    return 48 + 40 * (k - 1) + 12, 91 + 10


SWITCH = (8 + 41, 126 + 12)
# The check box 设置图标 (the desktop shortcut), in the group box 提醒方式 at (209, 119).
ICON_BOX = (209 + 236 + 36, 119 + 12 + 12)

# The bound of every wait for something the program does. A sanitizer build runs several times
# slower (a start that reads and rewrites a 10 MB settings file takes 20 s under ThreadSanitizer),
# so it gets more room; the bound only ends a test that would otherwise hang.
SANITIZED = any(name in os.environ for name in ("ASAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"))
WAIT = 60.0 if SANITIZED else 20.0


def wait_for(what, probe, timeout=WAIT, interval=0.05):
    """Polls probe until it gives something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _die_with_parent():
    """Run in each child before exec: its own process group, and SIGKILL when the test dies."""
    os.setsid()
    with contextlib.suppress(OSError, AttributeError):
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def kill_group(proc):
    """Ends a process started here with everything it started, by its group id: SIGTERM, so
    that the X server removes its socket, and SIGKILL for whatever is left after a moment."""
    for sig, grace in ((signal.SIGTERM, 3), (signal.SIGKILL, 5)):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(proc.pid, sig)
        with contextlib.suppress(subprocess.TimeoutExpired):
            proc.wait(timeout=grace)
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(proc.pid, signal.SIGKILL)  # helpers it left in its group
            return


# ---- the settings file -------------------------------------------------------------------------

def gbk_lines(data):
    """The file's lines as text. Every line must end with CR LF and be valid GBK."""
    assert data.endswith(b"\r\n"), f"the file does not end with CR LF: {data[-20:]!r}"
    raw = data[:-2].split(b"\r\n")
    for line in raw:
        assert b"\r" not in line and b"\n" not in line, f"a line without CR LF: {line!r}"
    return [line.decode("gbk") for line in raw]


def section_lines(data, section=SECTION):
    """The lines of the first [section] of the file's bytes (the file's other lines may be
    anything); each must be key=value ending with CR LF in GBK."""
    header = f"[{section}]\r\n".encode("gbk")
    at = data.find(header)
    assert at == 0 or (at > 0 and data[at - 1:at] == b"\n"), f"no section [{section}]"
    lines = gbk_lines(data[at:])[1:]
    body = []
    for line in lines:
        if line.startswith("["):
            break
        assert "=" in line and line.split("=", 1)[0], f"not a key=value line: {line!r}"
        body.append(line)
    return body


def settings_dict(data):
    entries = [line.split("=", 1) for line in section_lines(data)]
    keys = [k for k, _ in entries]
    assert len(keys) == len(set(keys)), f"a key stands twice: {keys}"
    return dict(entries)


def settings_text(values, before=""):
    """A settings file: an optional text before, then section 设置 with the values (GBK, CR LF)."""
    lines = [f"[{SECTION}]"] + [f"{k}={v}" for k, v in values.items()]
    return (before + "".join(line + "\r\n" for line in lines)).encode("gbk")


def replace_file(path, data):
    """Replaces a file as another program would: whole, through a rename."""
    tmp = path + ".edit"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


# ---- Wine --------------------------------------------------------------------------------------

# The template prefixes, one per user, each made once and copied for every desktop; one folder
# per build of the program, so that the suites of two work trees leave each other's alone.
WINE_DIR = os.environ.get("VORLANE_WINE_E2E_DIR") or os.path.join(
    tempfile.gettempdir(), f"vorlane-e2e-wine-{os.geteuid()}-"
    f"{hashlib.sha1(os.path.dirname(os.path.abspath(EXE)).encode()).hexdigest()[:10]}")


def pe_machine(path):
    """The machine field of a PE file's header (0x14c i386, 0x8664 x86-64), or None."""
    try:
        with open(path, "rb") as f:
            f.seek(60)
            offset = int.from_bytes(f.read(4), "little")
            f.seek(offset)
            header = f.read(6)
    except OSError:
        return None
    return int.from_bytes(header[4:6], "little") if header[:4] == b"PE\0\0" else None


# The Windows program built 64-bit (the windows64 preset, for machines whose kernel runs no
# 32-bit code) runs under Wine's 64-bit loader in win64 prefixes; `wine` would take the 32-bit
# loader wherever it is installed.
WINE64 = WINE and pe_machine(EXE) == 0x8664
WINE_LOADER = "/usr/lib/wine/wine64" if WINE64 else "wine"

# Where the frame that Wine draws itself puts the client area inside the X window: Wine's default
# metrics, a 3-pixel fixed frame and a 19-pixel caption.
WINE_CLIENT_ORIGIN = (3, 22)


def wine_env(prefix, home):
    """What every Wine process of a desktop is run with: its own prefix, the zh_CN.UTF-8 locale
    (ANSI code page 936), no debug output, no Mono, Gecko, menu entries or debugger."""
    return {"WINEPREFIX": prefix, "HOME": home, "LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8",
            "WINEDEBUG": "-all", "WINEARCH": "win64" if WINE64 else "win32",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d",
            **({"WINELOADER": WINE_LOADER} if WINE64 else {})}


def user_args(user):
    """The command prefix that runs a program as an (unprivileged) user, or none."""
    if not user:
        return []
    info = pwd.getpwnam(user)
    return ["setpriv", f"--reuid={info.pw_uid}", f"--regid={info.pw_gid}", "--clear-groups"]


def wine_user_name(user):
    return user or pwd.getpwuid(os.geteuid()).pw_name


def wine_template(user=None):
    """The prefix every desktop's prefix of this user is copied from. A fresh prefix takes
    7-15 s to initialise, a copy a fraction of a second; so the first scenario that needs it
    makes it, under a lock, and the others wait for it. It draws its frames itself
    (Decorated=N: the window's outer size is the X window's) with the Marlett font, without
    which the caption buttons read "0 1 r"."""
    name = wine_user_name(user)
    os.makedirs(WINE_DIR, exist_ok=True)
    os.chmod(WINE_DIR, 0o755)
    base = os.path.join(WINE_DIR, name)
    prefix, home, ready = (os.path.join(base, n) for n in ("prefix", "home", "ready"))
    with open(os.path.join(WINE_DIR, name + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(ready):
            return prefix
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(home)
        if user:
            info = pwd.getpwnam(user)
            for d in (base, home):
                os.chown(d, info.pw_uid, info.pw_gid)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **wine_env(prefix, home)}

        def run(*args):
            subprocess.run(user_args(user) + list(args), env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                           check=True)
        run(WINE_LOADER, "wineboot", "-i")
        run(WINE_LOADER, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d",
            "N", "/f")
        run("cp", "/usr/share/wine/fonts/marlett.ttf",
            os.path.join(prefix, "drive_c", "windows", "Fonts"))
        run("wineserver", "-w")  # the registry is saved when the server ends
        with open(ready, "w"):
            pass
        return prefix


def forget_wine_templates():
    """Makes the next scenarios build their templates afresh (once per suite run)."""
    shutil.rmtree(WINE_DIR, ignore_errors=True)


def windows_path(path):
    """A path of the Linux file system as the Windows program sees it (drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


# ---- a desktop of its own ----------------------------------------------------------------------

class Program:
    """One run of the program."""

    def __init__(self, desk, proc, log):
        self.desk, self.proc, self.log = desk, proc, log

    def exit_status(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            if self.desk.wine:
                print(f"--- where the Windows program's threads stand:\n"
                      f"{self.desk.wine_backtraces()}")
            raise AssertionError(f"the program did not end within {timeout:.0f} s")

    def output(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def pids(self):
        """The processes that run the program: the Linux program's own; for the Windows one, the
        Linux processes that run its .exe (the one wine was started as, once it has become it)."""
        if not self.desk.wine:
            return [self.proc.pid]
        exe = self.desk.exe
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if any(windows_path(exe).encode() in a or exe.encode() in a for a in args):
                pids.append(int(entry))
        return pids


class Desktop:
    """A run directory with a copy of the executable, a HOME (with a Desktop folder unless
    desktop_folder is false) and a virtual display of its own with openbox. For the Windows
    program also a Wine prefix of its own, whose desktop folder is the HOME's. program: the
    executable (by default the one under test)."""

    def __init__(self, desktop_folder=True, program=None):
        self.desktop_folder = desktop_folder
        self.source = program or EXE
        self.wine = self.source.endswith(".exe")
        self.procs = []
        self.programs = []
        self.prefix = None
        self.wine_user = None  # the user the prefix and its server belong to

    # -- setting up and tearing down

    def __enter__(self):
        assert self.source and os.path.isfile(self.source), \
            "VORLANE_EXE must name the built program"
        self.root = tempfile.mkdtemp(prefix="vorlane-e2e-")
        os.chmod(self.root, 0o755)
        self.run_dir = os.path.join(self.root, "run")
        self.home = os.path.join(self.root, "home")
        self.elsewhere = os.path.join(self.root, "elsewhere")  # the program's working directory
        self.runtime = os.path.join(self.root, "runtime")
        for d in (self.run_dir, self.home, self.elsewhere, self.runtime):
            os.mkdir(d)
        os.chmod(self.runtime, 0o700)
        if self.desktop_folder:
            os.mkdir(self.desktop)
        self.exe = os.path.join(self.run_dir, os.path.basename(self.source))
        shutil.copy2(self.source, self.exe)
        try:
            self._start_display()
            if self.wine:
                self._make_prefix(None)
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, error, trace):
        openbox_log = os.path.join(self.root, "openbox.log")
        if kind is not None and os.path.exists(openbox_log):
            with open(openbox_log, "rb") as f:
                print(f"--- openbox:\n{f.read().decode('utf-8', 'replace')[-2000:]}")
        if kind is not None:
            for program in self.programs:
                print(f"--- program output ({program.log}):\n{program.output()[-4000:]}")
        self._end_wine_server()
        for proc in reversed(self.procs):
            kill_group(proc)
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def _spawn(self, args, env=None, **kwargs):
        proc = subprocess.Popen(args, env=env, preexec_fn=_die_with_parent, **kwargs)
        self.procs.append(proc)
        return proc

    def _start_display(self):
        # Xvfb picks a free display number itself and tells it through -displayfd once it
        # accepts clients. -noreset: no server reset when its last client leaves.
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as f:
            ready, _, _ = select.select([f], [], [], WAIT)
            number = f.readline().strip() if ready else b""
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number.decode()
        wait_for("the X server to answer",
                 lambda: subprocess.run(["xdpyinfo"], env=self.x_env(), capture_output=True)
                 .returncode == 0)
        with open(os.path.join(self.root, "openbox.log"), "wb") as log:
            self._spawn(["openbox", "--sm-disable"], env=self.x_env(), stdout=log,
                        stderr=subprocess.STDOUT)
        # Openbox announces itself before it has finished starting, and a window mapped in
        # that time is never managed (nor shown). It is ready once its event loop has handled
        # a request: a number of desktops that no configuration sets, asked for until it holds.
        wait_for("the window manager's event loop", self._wm_took_desktop_count, interval=0.1)

    def _make_prefix(self, user):
        """A copy of the user's template prefix with the user's folders pointing into HOME:
        the desktop folder at HOME/Desktop (there or not), the others at HOME, and the
        application data folder (the Windows program's configuration home, as ~/.config is the
        Linux one's) at HOME/AppData/Roaming, which is there only once something makes it."""
        self._end_wine_server()
        template = wine_template(user)
        self.prefix = os.path.join(self.root, "prefix")
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run(["cp", "-a", template, self.prefix], check=True)
        profile = os.path.join(self.prefix, "drive_c", "users", wine_user_name(user))
        for name in os.listdir(profile):
            path = os.path.join(profile, name)
            if os.path.islink(path):
                os.remove(path)
                os.symlink(self.desktop if name == "Desktop" else self.home, path)
                if user:
                    info = pwd.getpwnam(user)
                    os.lchown(path, info.pw_uid, info.pw_gid)
        roaming = os.path.join(profile, "AppData", "Roaming")
        shutil.rmtree(roaming)
        os.symlink(os.path.join(self.home, "AppData", "Roaming"), roaming)
        self.wine_user = user

    def end_wine_session(self):
        """Ends the Windows session in the desktop's prefix, as a log-off does: every window is
        asked whether the session may end and then told that it ends."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **self.x_env(),
               **wine_env(self.prefix, self.home)}
        subprocess.run(user_args(self.wine_user) + [WINE_LOADER, "wineboot", "--end-session"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=WAIT)

    def wine_backtraces(self):
        """The stacks of the program's threads, by Wine's debugger, for a failure message."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **self.x_env(),
               **wine_env(self.prefix, self.home)}
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml="  # the debugger, this time
        try:
            debugger = [WINE_LOADER, "winedbg", "--command", "bt all"]
            out = subprocess.run(user_args(self.wine_user) + debugger, env=env,
                                 capture_output=True, timeout=WAIT).stdout
        except subprocess.TimeoutExpired:
            return "(the debugger did not answer)"
        parts = out.decode("utf-8", "replace").split("\nBacktracing for ")
        name = re.split(r"[\\/]", self.exe)[-1]  # (a Windows path too: an installed program)
        return "\n".join(p for p in parts if name in p.split("\n")[0])

    def _end_wine_server(self):
        """Ends the prefix's server and the helpers it started, before the display goes."""
        if not self.prefix or not os.path.isdir(self.prefix):
            return
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               **wine_env(self.prefix, self.home)}
        subprocess.run(user_args(self.wine_user) + ["wineserver", "-k"], env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=WAIT)

    def _wm_took_desktop_count(self):
        out = self.x("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS", check=False)
        if re.search(r"= 7$", out.strip()):
            return True
        self.x("wmctrl", "-n", "7", check=False)
        return False

    # -- paths

    @property
    def desktop(self):
        return os.path.join(self.home, "Desktop")

    @property
    def settings_path(self):
        return os.path.join(self.run_dir, SETTINGS_NAME)

    @property
    def link_path(self):
        return os.path.join(self.desktop, LINK_NAME)

    def settings_bytes(self):
        with open(self.settings_path, "rb") as f:
            return f.read()

    def settings(self):
        return settings_dict(self.settings_bytes())

    def write_settings(self, values, before=""):
        with open(self.settings_path, "wb") as f:
            f.write(settings_text(values, before))

    def set_setting(self, key, value):
        """Changes one key in the file from outside, keeping everything else."""
        data = self.settings_bytes()
        old = re.compile(rb"^" + re.escape(key.encode("gbk")) + rb"=.*\r\n", re.M)
        line = f"{key}={value}\r\n".encode("gbk")
        assert old.search(data), f"{key} is not in the file"
        replace_file(self.settings_path, old.sub(lambda _: line, data, count=1))

    # -- the program

    def x_env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
                "HOME": self.home}

    def program_env(self, extra=None):
        env = self.x_env()
        env.update({"XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8", "TZ": "UTC",
                    "QT_QPA_PLATFORM": "xcb", "SDL_AUDIODRIVER": "dummy"})
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                env[name] = self._reachable_options(os.environ[name])
        env.update(extra or {})
        return env

    def _reachable_options(self, options):
        """Sanitizer options with the files they name (suppressions) copied into this desktop's
        root, which every user can read: the clone may sit in a folder only its owner enters
        (/root), and a test may run the program as another user."""
        def copied(match):
            source = match.group(2)
            target = os.path.join(self.root, "sanitizer-" + os.path.basename(source))
            if os.path.isfile(source) and not os.path.exists(target):
                shutil.copyfile(source, target)
                os.chmod(target, 0o644)
            return match.group(1) + (target if os.path.isfile(source) else source)
        return re.sub(r"((?:^|[: ])suppressions=)([^: ]+)", copied, options)

    def start(self, env=None, as_user=None):
        """Starts the program from another working directory, as a user would from a menu.
        as_user: run it as this (unprivileged) user; HOME and the runtime folder become theirs."""
        args = [WINE_LOADER, self.exe] if self.wine else [self.exe]
        if as_user:
            user = pwd.getpwnam(as_user)
            for d in (self.home, self.runtime) + ((self.desktop,) if self.desktop_folder else ()):
                os.chown(d, user.pw_uid, user.pw_gid)
            args = user_args(as_user) + args
        env = self.program_env(env)
        if self.wine:
            # Wine will not use a prefix that belongs to another user.
            if as_user != self.wine_user:
                self._make_prefix(as_user)
            env.update(wine_env(self.prefix, self.home))
            if ShiftedClock.SHIFT_FILE in env and not filecmp.cmp(SHIFTED_EXE, self.exe,
                                                                  shallow=False):
                # Only the test build reads the clock's shift; the run directory gets it, once:
                # a second start must not write over the executable of a copy that runs.
                shutil.copy2(SHIFTED_EXE, self.exe)
        log = os.path.join(self.root, f"program-{len(self.programs) + 1}.log")
        with open(log, "wb") as out:
            proc = self._spawn(args, env=env, cwd=self.elsewhere,
                               stdout=out, stderr=subprocess.STDOUT)
        program = Program(self, proc, log)
        self.programs.append(program)
        return program

    # -- X input and output

    def x(self, *args, check=True, timeout=WAIT):
        result = subprocess.run(args, env=self.x_env(), capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {result.stderr.decode()}")
        return result.stdout.decode("utf-8", "replace")

    def windows(self, title):
        """The mapped windows with exactly this title."""
        out = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, timeout=WAIT):
        try:
            return wait_for(f'the window "{title}"', lambda: self.windows(title), timeout)[0]
        except AssertionError as error:
            raise AssertionError(f"{error}; the windows there: {self.window_list()}") from None

    def window_list(self):
        """The managed windows and their titles, for failure messages."""
        return self.x("wmctrl", "-l", check=False).strip() or "none"

    def drawn(self, win):
        """Whether the window shows what the program drew: many colours, where a window not
        drawn yet shows one or two (its background, or what lay behind it)."""
        result = subprocess.run(["import", "-window", str(win), "ppm:-"], env=self.x_env(),
                                capture_output=True, timeout=WAIT)
        if result.returncode != 0:
            return False
        pixels = result.stdout.split(maxsplit=4)[-1]  # after "P6 width height 255"
        return len({pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3 * 61)}) > 8

    def wait_gone(self, title, timeout=WAIT):
        wait_for(f'the window "{title}" to go', lambda: not self.windows(title), timeout)

    def click(self, win, xy):
        """A click at client coordinates of the window."""
        if self.wine:
            xy = (xy[0] + WINE_CLIENT_ORIGIN[0], xy[1] + WINE_CLIENT_ORIGIN[1])
        self.x("xdotool", "mousemove", "--window", str(win), str(xy[0]), str(xy[1]),
               "click", "1")

    def activate(self, win):
        self.x("xdotool", "windowactivate", "--sync", str(win), timeout=5)
        # The program takes the focus a moment after the window manager has made the window
        # active (Wine always; Qt on a busy machine); keys sent before that are lost.
        wait_for("the keyboard focus on the window",
                 lambda: self.x("xdotool", "getwindowfocus", check=False).strip() == str(win),
                 timeout=5)

    def key(self, win, *keys):
        self.activate(win)
        self.x("xdotool", "key", "--clearmodifiers", *keys)

    def type_into(self, win, xy, text, delay_ms=20):
        """Clicks into an edit box, selects its content and types text over it."""
        self.activate(win)  # the keys go to the window with the focus
        self.click(win, xy)
        self.x("xdotool", "key", "--clearmodifiers", "ctrl+a")
        if text:
            self.x("xdotool", "type", "--delay", str(delay_ms), "--", text)

    def close(self, win):
        """The window manager's close, as a user closes a window."""
        self.x("wmctrl", "-i", "-c", str(win))

    def move(self, win, left, top):
        self.x("wmctrl", "-i", "-r", str(win), "-e", f"0,{left},{top},-1,-1")

    def wm_class(self, win):
        """The window's X11 class: (instance name, class name)."""
        out = self.x("xprop", "-id", str(win), "WM_CLASS")
        return tuple(re.findall(r'"([^"]*)"', out))

    def frame(self, win):
        """The window's outer place on the screen, frame and title bar included, and the height
        of its title bar: (left, top, width, height), title height. The Linux program's window
        in openbox's frame, whose extents openbox announces; the Windows program's X window,
        which is the whole window with the frame Wine draws itself."""
        out = self.x("xwininfo", "-id", str(win))
        x, y, w, h = (int(re.search(rf"{name}:\s+(-?\d+)", out).group(1)) for name in
                      ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        if self.wine:
            return (x, y, w, h), WINE_CLIENT_ORIGIN[1]
        extents = wait_for("the window's frame extents", lambda: re.findall(
            r"\d+", self.x("xprop", "-id", str(win), "_NET_FRAME_EXTENTS", check=False)
            .split("=")[-1]))
        left, right, top, bottom = (int(v) for v in extents)
        return (x - left, y - top, w + left + right, h + top + bottom), top

    def minimise(self, win):
        """Minimises the window as its title bar's button does, and waits until it is. A window
        manager may pass over a request that comes while it is still taking the window on: it is
        asked again until the window is minimised."""
        def minimised():
            if "Iconic" in self.x("xprop", "-id", str(win), "WM_STATE", check=False):
                return True
            self.x("xdotool", "windowminimize", str(win), check=False)
            return False
        wait_for("the window to be minimised", minimised, interval=0.2)

    def position(self, win):
        """The screen position of the window's X window: its client area under the window
        manager's frame (the Linux program), the whole window with the frame that Wine draws
        itself (the Windows program)."""
        out = self.x("xwininfo", "-id", str(win))
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
        return x, y

    # -- whole steps of a user

    def pass_help_window(self):
        """Waits for the help window, checks that it is alone, closes it with Esc."""
        help_win = self.wait_window(HELP_TITLE)
        for _ in range(5):
            assert not self.windows(MAIN_TITLE), "the main window is up beside the help window"
            time.sleep(0.1)
        self.key(help_win, "Escape")
        self.wait_gone(HELP_TITLE)

    def close_and_wait(self, program, win):
        """Closes the main window and returns the program's exit status."""
        self.close(win)
        return program.exit_status()


# ---- a shifted clock ---------------------------------------------------------------------------

def faketime_library():
    # The host's own: another architecture's (libfaketime:i386 beside it) cannot be preloaded.
    arch = sysconfig.get_config_var("MULTIARCH") or "*"
    found = sorted(glob.glob(f"/usr/lib/{arch}/faketime/libfaketimeMT.so.1"))
    assert found, "libfaketime is missing (Debian package faketime)"
    return found[0]


class ShiftedClock:
    """The program's clock shifted by whole seconds so that it reads minute 4 (or minute), second
    start_second of the current hour (UTC) when it starts; real and shifted time then run
    together, so the test always knows the program's time.

    libfaketime also shifts CLOCK_MONOTONIC unless told not to, and then a condition-variable
    wait on the steady clock hangs: libstdc++ waits with pthread_cond_clockwait, which
    libfaketime 0.9.10 does not wrap, so the kernel gets a shifted deadline. So only the wall
    clock is shifted: libfaketime turns the program's wall-clock timers (timerfd_settime) into
    real deadlines, and the program notices a step of the shift at its next wall-clock wait,
    since the kernel announces none.

    libfaketime does not reach the Windows program under Wine: Debian's 32-bit Wine reads the
    clock through the 64-bit-time entry points of the C library (__clock_gettime64 and its
    kin), which libfaketime 0.9.10 does not wrap, and its server, where waitable timers are
    kept, would need the same shift. So the Windows program is tested as a build of its own
    whose clock adds the shift read from the file that SHIFT_FILE names, in the same form as
    libfaketime's; the shipped program has no such reading."""

    SHIFT_FILE = "VORLANE_TEST_CLOCK_SHIFT_FILE"

    def __init__(self, start_second, minute=4, step_file=None):
        """step_file: the shift is read from this file at every clock reading, so that step()
        can move the program's clock while it runs."""
        now = time.time()
        hour = int(now // 3600) * 3600
        self.offset = round(hour + minute * 60 + start_second - now)
        if WINE and not step_file:
            handle, step_file = tempfile.mkstemp(prefix="vorlane-shift-")
            os.close(handle)
            os.chmod(step_file, 0o644)
            atexit.register(lambda: os.path.exists(step_file) and os.remove(step_file))
        self.step_file = step_file
        if step_file:
            self._write_shift()

    def _write_shift(self):
        replace_file(self.step_file, f"{self.offset:+d}s\n".encode())

    def step(self, seconds):
        """Steps the program's clock by whole seconds, as a user's change or NTP would."""
        assert self.step_file, "a clock without a step file cannot be stepped"
        self.offset += seconds
        self._write_shift()

    def env(self):
        if WINE:
            assert SHIFTED_EXE and os.path.isfile(SHIFTED_EXE), \
                "VORLANE_SHIFTED_EXE must name the test build of the Windows program"
            return {self.SHIFT_FILE: windows_path(self.step_file)}
        # An AddressSanitizer build refuses to start with a library preloaded before its own.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                      "verify_asan_link_order=0"]))
        shift = ({"FAKETIME_TIMESTAMP_FILE": self.step_file, "FAKETIME_NO_CACHE": "1"}
                 if self.step_file else {"FAKETIME": f"{self.offset:+d}s"})
        return {"LD_PRELOAD": faketime_library(), **shift,
                "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_DONT_RESET": "1",
                "ASAN_OPTIONS": asan}

    def now(self):
        return time.time() + self.offset

    def real(self, minute, second):
        """The real time at which the program's clock reads minute:second of the same hour."""
        hour = int(self.now() // 3600) * 3600
        return hour + minute * 60 + second - self.offset


def wait_for_alert(desk, due_real, late=1.0):
    """Waits for the alert box due at the real time due_real: none before that second, one
    within it (`late` seconds). Returns the box's window."""
    while time.time() < due_real - 0.05:
        boxes = desk.windows(ALERT_TITLE)
        # Taken after the query: a box seen then was there at the latest at this moment, and a
        # box that appeared while a slow query ran is not counted early.
        seen = time.time()
        assert not boxes or seen >= due_real, \
            f"an alert box came {due_real - seen:.2f} s before its second"
        time.sleep(0.05)
    box = desk.wait_window(ALERT_TITLE, timeout=max(0.1, due_real + late - time.time()))
    print(f"the alert box was seen {time.time() - due_real:.2f} s into its second",
          file=sys.stderr)
    return box


# ---- reading the screen through the accessibility bus ------------------------------------------

def Accessibility(desk):
    """What reads the texts of the program's windows: the accessibility bus for the Linux
    program, the windows' own texts through Windows (WindowTexts) for the Windows program."""
    return WindowTexts(desk) if WINE else AccessibilityBus(desk)


class WindowTexts:
    """The texts of the Windows program's windows as Windows itself keeps them: a small Windows
    program run in the same prefix (tests/e2e/windowTexts.cpp) finds the window by its title
    and prints its title and the texts of its child windows, as a screen reader would read
    them. (Wine's message boxes do not copy their texts to the clipboard on Ctrl+C as Windows'
    do, so the clipboard cannot serve.)"""

    def __init__(self, desk):
        assert WINDOW_TEXTS and os.path.isfile(WINDOW_TEXTS), \
            "VORLANE_WINDOW_TEXTS must name the built reader"
        self.desk = desk

    def program_env(self):
        return {}

    def texts_of_window(self, title):
        """The title and the child windows' texts of the first visible window of that title,
        or None when there is none."""
        desk = self.desk
        env = {**desk.x_env(), **wine_env(desk.prefix, desk.home)}
        reader = [WINE_LOADER, WINDOW_TEXTS, title]
        result = subprocess.run(user_args(desk.wine_user) + reader, env=env, capture_output=True,
                                timeout=WAIT)
        if result.returncode != 0:
            return None
        return result.stdout.decode("utf-8").splitlines()


class AccessibilityBus:
    """A session bus and the accessibility bus of at-spi2-core, so that the texts the program
    shows can be read as a screen reader reads them (Qt 6 looks for the accessibility bus
    through the session bus)."""

    def __init__(self, desk):
        self.desk = desk
        read_end, write_end = os.pipe()
        env = desk.x_env()
        env["XDG_RUNTIME_DIR"] = desk.runtime
        # A session bus that starts no service of the machine's when a name is called: a
        # notification daemon installed here (dunst) would otherwise come up on the test's
        # display at the first alert. The services a scenario wants it starts itself.
        config = os.path.join(desk.root, "session-bus.conf")
        with open(config, "w") as f:
            f.write('<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>'
                    '<auth>EXTERNAL</auth><policy context="default">'
                    '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>'
                    '<allow own="*"/></policy></busconfig>')
        desk._spawn(["dbus-daemon", f"--config-file={config}", "--nofork",
                     f"--print-address={write_end}"],
                    env=env, pass_fds=[write_end], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as f:
            ready, _, _ = select.select([f], [], [], WAIT)
            assert ready, "dbus-daemon did not start"
            self.session = f.readline().decode().strip()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.session
        launcher = "/usr/libexec/at-spi-bus-launcher"
        assert os.path.exists(launcher), "at-spi2-core is missing"
        desk._spawn([launcher], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = wait_for("the accessibility bus", self._bus_address)

    def _gdbus(self, *args, address=None):
        result = subprocess.run(
            ["gdbus", "call", "--address", address or self.bus, *args],
            capture_output=True, timeout=WAIT,
            env={"PATH": os.environ.get("PATH", "/usr/bin"), "LANG": "C.UTF-8"})
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""

    def _bus_address(self):
        out = self._gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                          "--method", "org.a11y.Bus.GetAddress", address=self.session)
        match = re.match(r"\('(.*)',\)", out.strip())
        return match.group(1) if match else None

    def program_env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.session, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def _children(self, dest, path):
        out = self._gdbus("--dest", dest, "--object-path", path,
                          "--method", "org.a11y.atspi.Accessible.GetChildren")
        return re.findall(r"\('([^']*)', (?:objectpath )?'([^']*)'\)", out)

    def _name(self, dest, path):
        out = self._gdbus("--dest", dest, "--object-path", path, "--method",
                          "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible",
                          "Name")
        match = re.match(r"\(<'(.*)'>,\)", out.strip())
        return match.group(1) if match else ""

    def texts_of_window(self, title):
        """The names of everything inside the program's top-level window of that title."""
        root = "/org/a11y/atspi/accessible/root"
        for app, app_path in self._children("org.a11y.atspi.Registry", root):
            for dest, path in self._children(app, app_path):
                if self._name(dest, path) == title:
                    return self._descendant_names(dest, path)
        return None

    def _descendant_names(self, dest, path):
        names = []
        for child_dest, child in self._children(dest, path):
            names.append(self._name(child_dest, child))
            names += self._descendant_names(child_dest, child)
        return names


# ---- a desktop notification service ------------------------------------------------------------

class NotificationService:
    """The stand-in notification service on a session bus, recording every Notify and
    CloseNotification call."""

    def __init__(self, desk, bus_address):
        assert NOTIFICATION_SERVICE, "VORLANE_NOTIFICATION_SERVICE must name the stand-in"
        self.record = os.path.join(desk.root, "notifications.jsonl")
        env = {"PATH": os.environ.get("PATH", "/usr/bin"), "DBUS_SESSION_BUS_ADDRESS": bus_address}
        proc = desk._spawn([NOTIFICATION_SERVICE, self.record], env=env, stdout=subprocess.PIPE)
        ready, _, _ = select.select([proc.stdout], [], [], WAIT)
        line = proc.stdout.readline() if ready else b""
        assert line == b"ready\n", f"the notification service did not start: {line!r}"

    def calls(self, member="Notify"):
        if not os.path.exists(self.record):
            return []
        with open(self.record, "rb") as f:
            calls = [json.loads(line) for line in f.read().decode("utf-8").splitlines()]
        return [call for call in calls if call["member"] == member]


class Dunst:
    """Debian's notification daemon, dunst, on the desktop's display and session bus. A click on
    a notification invokes its default action and closes it, as on most desktops; critical
    notifications stay until closed."""

    CONFIG = """[global]
    origin = top-right
    offset = 10x50
    mouse_left_click = do_action, close_current
[urgency_critical]
    timeout = 0
"""

    def __init__(self, desk, bus_address):
        self.desk = desk
        config = os.path.join(desk.root, "dunstrc")
        with open(config, "w") as f:
            f.write(self.CONFIG)
        self.env = {**desk.x_env(), "DBUS_SESSION_BUS_ADDRESS": bus_address,
                    "XDG_RUNTIME_DIR": desk.runtime}
        with open(os.path.join(desk.root, "dunst.log"), "wb") as log:
            desk._spawn(["dunst", "-config", config], env=self.env, stdout=log,
                        stderr=subprocess.STDOUT)
        wait_for("dunst on the session bus", lambda: self.displayed() is not None)

    def displayed(self):
        """How many notifications are on the screen; None until dunst answers."""
        result = subprocess.run(["dunstctl", "count", "displayed"], env=self.env,
                                capture_output=True, timeout=WAIT)
        out = result.stdout.decode().strip()
        return int(out) if result.returncode == 0 and out.isdigit() else None

    def click(self):
        """A left click on the notification on top."""
        win = wait_for("dunst's window", lambda: self.desk.x(
            "xdotool", "search", "--onlyvisible", "--class", "^Dunst$", check=False).split())[0]
        self.desk.x("xdotool", "mousemove", "--window", win, "20", "10", "click", "1")


# ---- the test case base ------------------------------------------------------------------------

def stopped(*_):
    raise SystemExit("stopped from outside")  # leaves through the clean-up of each Desktop


class Scenario(unittest.TestCase):
    """Each scenario has a hard bound: it fails rather than hangs. A sanitizer build runs
    several times slower (see WAIT), and its scenarios run two at a time beside each other."""

    budget = 240 if SANITIZED else 90

    def setUp(self):
        def expired(*_):
            raise TimeoutError(f"the scenario ran longer than {self.budget} s")
        signal.signal(signal.SIGALRM, expired)
        signal.alarm(self.budget)
        signal.signal(signal.SIGTERM, stopped)

    def tearDown(self):
        signal.alarm(0)

    def first_start(self, desk, env=None, as_user=None):
        """A start that shows the help window first: Esc, then the main window comes up."""
        program = desk.start(env, as_user)
        desk.pass_help_window()
        return program, desk.wait_window(MAIN_TITLE)

    def plain_start(self, desk, env=None, as_user=None):
        """A start without the help window."""
        program = desk.start(env, as_user)
        up = wait_for("the main window",
                      lambda: desk.windows(HELP_TITLE) and "help" or desk.windows(MAIN_TITLE))
        self.assertNotEqual(up, "help", "the help window came up")
        # Drawn, so the program has taken in that its window is shown: a click or a key sent
        # before that, while a busy program had not yet, was seen lost.
        wait_for("the main window drawn", lambda: desk.drawn(up[0]))
        return program, up[0]

    def assert_clean_close(self, desk, program, win):
        self.assertEqual(desk.close_and_wait(program, win), 0, "exit status after close")


def linux_only(reason):
    """Skips a scenario for the Windows program: it is about something only Linux has."""
    return unittest.skipIf(WINE, f"Linux program only: {reason}")


def windows_only(reason):
    """Skips a scenario for the Linux program: it is about something only Windows has."""
    return unittest.skipIf(not WINE, f"Windows program only: {reason}")


def main():
    unittest.main(verbosity=2)
