#!/usr/bin/env python3
"""Wake-ups of the real program: starts the built executable on a virtual X display with
openbox (the end-to-end tests' desktop), with all twelve periods selected, and counts every
thread's context switches (voluntary + involuntary, /proc/PID/task/*/status) over a span, with
reminding off and then on. Not a test: it prints figures.

    bench/real_wakeups.py <build dir> [seconds per state, default 30] [NAME=value ...]

The NAME=value pairs are put into the program's environment.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))


def switches(pid):
    """{tid: (name, voluntary + involuntary switches)} of every thread of the process."""
    result = {}
    task = f"/proc/{pid}/task"
    for tid in os.listdir(task):
        try:
            with open(f"{task}/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"{task}/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            continue
        result[int(tid)] = (name, int(fields["voluntary_ctxt_switches"]) +
                            int(fields["nonvoluntary_ctxt_switches"]))
    return result


# All twelve periods are selected with advance 0: one falls due at every fifth minute of the
# program's clock (UTC). An alert wakes the process for a while (its box, the audio output
# opened a few seconds before and closed after the sound), which is no idle window: each span
# keeps this far from a due second.
DUE_EVERY = 300
BEFORE_DUE = 5   # the output opens 3 s ahead
AFTER_DUE = 10   # the alarm sound lasts about 5 s, and the output closes after it


def wait_for_clear_span(seconds):
    """Sleeps until a span of the given length starts that comes no nearer to a due second."""
    if seconds > DUE_EVERY - BEFORE_DUE - AFTER_DUE:
        sys.exit(f"spans longer than {DUE_EVERY - BEFORE_DUE - AFTER_DUE} s cannot keep clear "
                 "of the due seconds")
    now = time.time()
    last_due = now // DUE_EVERY * DUE_EVERY
    start = now
    if start < last_due + AFTER_DUE:
        start = last_due + AFTER_DUE
    elif start + seconds > last_due + DUE_EVERY - BEFORE_DUE:
        start = last_due + DUE_EVERY + AFTER_DUE
    time.sleep(start - now)


def measure(pid, seconds):
    wait_for_clear_span(seconds)
    before = switches(pid)
    start = time.monotonic()
    time.sleep(seconds)
    after = switches(pid)
    span = time.monotonic() - start
    rows = []
    for tid, (name, count) in sorted(after.items()):
        rows.append((tid, name, (count - before.get(tid, (name, 0))[1]) / span))
    return rows


def report(state, rows):
    total = sum(rate for _, _, rate in rows)
    print(f"{state}: {total:.2f} context switches/s for the process")
    for tid, name, rate in rows:
        if rate >= 0.005:
            print(f"    {tid - pid:+4d} {name:<16} {rate:6.2f}")


if __name__ == "__main__":
    os.environ.setdefault("VORLANE_EXE", os.path.join(sys.argv[1], "bin", "vorlane-shichen"))
    import e2e
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    with e2e.Desktop() as desk:
        desk.write_settings({"第一次启动": "1", "提醒时辰列表": "".join(
            name + "*" for name in "辰巳午未申酉戌亥子丑寅卯")})
        program = desk.start({k: v for k, v in (a.split("=", 1) for a in sys.argv[3:])})
        win = e2e.wait_for("the main window", lambda: desk.windows(e2e.MAIN_TITLE))[0]
        pid = program.proc.pid
        time.sleep(2)
        print("threads are numbered from the process id; the first is the GUI thread")
        report("reminding off", measure(pid, seconds))
        desk.click(win, e2e.SWITCH)
        time.sleep(2)
        report("reminding on, all twelve periods selected", measure(pid, seconds))
        desk.close_and_wait(program, win)
