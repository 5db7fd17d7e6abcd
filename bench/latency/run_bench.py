#!/usr/bin/env python3
"""Latency and idle wake-ups, side by side with their goals; prints numbers, asserts nothing.

wirehost (with the simulated library, demo account, 0 ms latency):
  command to first event on an idle backend ("state" -> "backend_ready"), and sent right
  after the previous event (back to back); idle wake-ups per second (blocking waits of the
  engine thread and of the whole process, from /proc/<pid>/task/*/status). The idle p95 is
  also given less the run-queue waits of the backend's and the bench's threads (schedstat),
  which tells a busy machine from a wait in the programs.
The interface and the service: bench_latency_ui (event to model, the longest stall during a
1,000-event burst, start to the first chat row, the service's idle wake-ups).
corvid itself, offscreen through the test probe (corvid_harness), logged in on the demo account
with its chat list shown: idle wake-ups of its interface thread, in front and in the background.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

from corvid_harness import DemoSession, Wirehost

READY = '"type":"backend_ready"'
AUTH = '"type":"auth_state"'


def blocks(pid, only_main=False):
    total = 0
    task_dir = "/proc/%d/task" % pid
    for tid in os.listdir(task_dir):
        if only_main and int(tid) != pid:
            continue
        try:
            with open(os.path.join(task_dir, tid, "status")) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


class Events:
    """The events file's new lines, one at a time: lines read together with the one waited
    for stay for the next wait."""

    def __init__(self, wirehost):
        self.w = wirehost
        self.pending = []

    def skip_all(self):
        self.pending = []
        self.w.tail.new_lines()

    def wait(self, piece, limit=60):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if not self.pending:
                self.pending = self.w.tail.new_lines()
                if not self.pending:
                    time.sleep(0.0002)
                    continue
            line = self.pending.pop(0)
            if piece in line:
                return time.monotonic()
        raise RuntimeError("timed out waiting for %r" % piece)


def run_queue_wait_ns(pids):
    """Nanoseconds the threads of these processes spent runnable but waiting for a processor
    (the second field of each thread's schedstat), summed."""
    total = 0
    for pid in pids:
        task_dir = "/proc/%d/task" % pid
        try:
            tids = os.listdir(task_dir)
        except FileNotFoundError:
            continue
        for tid in tids:
            try:
                with open(os.path.join(task_dir, tid, "schedstat")) as f:
                    total += int(f.read().split()[1])
            except (FileNotFoundError, IndexError, ValueError):
                pass
    return total


def p95(values):
    values = sorted(values)
    return values[min(len(values) - 1, (len(values) * 95) // 100)]


def wirehost_numbers(program_dir, idle_seconds):
    out = {}
    with tempfile.TemporaryDirectory() as root:
        w = Wirehost(program_dir, root, "demo")
        try:
            w.login()
            time.sleep(1.5)
            ev = Events(w)
            ev.skip_all()
            idle = []
            idle_less_wait = []
            pids = (w.proc.pid, os.getpid())
            for _ in range(30):
                time.sleep(0.3)
                wait0 = run_queue_wait_ns(pids)
                t0 = time.monotonic()
                w.send("state")
                ms = (ev.wait(READY) - t0) * 1000
                idle.append(ms)
                # Less the time this run's threads (the backend's and the bench's own) waited
                # for a processor: what is left is the programs' own latency.
                idle_less_wait.append(max(0.0, ms - (run_queue_wait_ns(pids) - wait0) / 1e6))
                ev.wait(AUTH)
            back = []
            for _ in range(30):
                w.send("state")
                ev.wait(AUTH)
                t1 = time.monotonic()  # right after the previous event
                w.send("state")
                back.append((ev.wait(READY) - t1) * 1000)
                ev.wait(AUTH)
            out["cmd_idle_median_ms"] = statistics.median(idle)
            out["cmd_idle_p95_ms"] = p95(idle)
            out["cmd_idle_p95_less_runqueue_ms"] = p95(idle_less_wait)
            out["cmd_back_to_back_median_ms"] = statistics.median(back)
            time.sleep(2)
            b_main, b_all = blocks(w.proc.pid, True), blocks(w.proc.pid)
            time.sleep(idle_seconds)
            out["idle_wakeups_wirehost_engine"] = (blocks(w.proc.pid, True) - b_main) / idle_seconds
            out["idle_wakeups_wirehost_process"] = (blocks(w.proc.pid) - b_all) / idle_seconds
        finally:
            w.stop()
    return out


def corvid_idle_numbers(program_dir, idle_seconds):
    """corvid as it sits most of the time: the real program offscreen, logged in on the demo
    account with its chat list shown and nothing arriving. Blocking waits of its interface
    thread a second, in front, then in the background (the platform's thumbnail signal)."""
    os.environ.setdefault("CORVID_PROGRAM_DIR", program_dir)
    out = {}
    session = DemoSession()
    try:
        session.start()
        pid = session.tree.process.pid
        for name, signal in (("idle_wakeups_ui_fg", None), ("idle_wakeups_ui_bg", "thumbnail")):
            if signal:
                session.tree.act({"cmd": "signal", "name": signal})
            # The chat list's pictures written and the poll back at its idle pace.
            time.sleep(15)
            before = blocks(pid, True)
            time.sleep(idle_seconds)
            out[name] = (blocks(pid, True) - before) / idle_seconds
    finally:
        session.cleanup()
    return out


def ui_numbers(ui_bench, idle_seconds):
    out = {}
    if not ui_bench:
        return out
    run = subprocess.run([ui_bench, str(idle_seconds)], capture_output=True, text=True, timeout=900)
    for line in run.stdout.splitlines():
        if "start split" in line:
            out.setdefault("_start_split", []).append(line)
            continue
        parts = line.split()
        if len(parts) == 2:
            try:
                out[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return out


ROWS = [
    ("command to first event, idle (median)", "cmd_idle_median_ms", "ms", "<= 5"),
    ("command to first event, idle (p95)", "cmd_idle_p95_ms", "ms", "<= 20"),
    ("  the same, less run-queue waits", "cmd_idle_p95_less_runqueue_ms", "ms", "-"),
    ("command to first event, back to back (median)", "cmd_back_to_back_median_ms", "ms", "<= 5"),
    ("event to model, foreground (median)", "event_to_model_fg_median_ms", "ms", "<= 20"),
    ("event to model, foreground (p95)", "event_to_model_fg_p95_ms", "ms", "<= 50"),
    ("  the same, less run-queue waits", "event_to_model_fg_p95_less_runqueue_ms", "ms", "-"),
    ("event to model, foreground, first row drawn", "event_to_model_fg_first_ms", "ms", "-"),
    ("event to model, background (median)", "event_to_model_bg_median_ms", "ms", "-"),
    ("event to model, background (p95)", "event_to_model_bg_p95_ms", "ms", "-"),
    ("start to first chat row, demo account", "start_to_first_row_ms", "ms", "<= 400"),
    ("longest UI stall, 1,000-event burst", "burst_stall_ms", "ms", "<= 16"),
    ("whole 1,000-event burst dispatched", "burst_total_ms", "ms", "-"),
    ("idle wake-ups, wirehost engine thread", "idle_wakeups_wirehost_engine", "/s", "<= 1"),
    ("idle wake-ups, wirehost all threads", "idle_wakeups_wirehost_process", "/s", "-"),
    ("idle wake-ups, corvid logged in, foreground", "idle_wakeups_ui_fg", "/s", "<= 1"),
    ("idle wake-ups, corvid logged in, background", "idle_wakeups_ui_bg", "/s", "<= 1"),
    ("idle wake-ups, corvid-service", "idle_wakeups_service", "/s", "<= 1"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program-dir", required=True)
    ap.add_argument("--ui-bench", default="")
    ap.add_argument("--idle-seconds", type=int, default=int(os.environ.get("CORVID_LATENCY_IDLE_SECONDS", "20")))
    args = ap.parse_args()
    numbers = wirehost_numbers(args.program_dir, args.idle_seconds)
    numbers.update(ui_numbers(args.ui_bench, args.idle_seconds))
    numbers.update(corvid_idle_numbers(args.program_dir, args.idle_seconds))
    print("%-48s %12s   %s" % ("measure", "value", "goal"))
    for label, key, unit, goal in ROWS:
        value = numbers.get(key)
        shown = "n/a" if value is None else "%.2f %s" % (value, unit)
        print("%-48s %12s   %s" % (label, shown, goal + ("" if goal == "-" else " " + unit)))
    split = numbers.get("_start_split", [])
    if split:
        print("start to first chat row, median time each step was first seen:")
        for line in split:
            print(line)


if __name__ == "__main__":
    main()
