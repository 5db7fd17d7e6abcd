"""wirehost in a temporary package tree with the simulated ZUVov library, for the
whole-process benchmarks: start, log in, send command lines, follow the events file
and read the CPU time of the backend's own thread apart from the library's worker.
"""
import os
import subprocess
import time

from .lifetime import ends_with_this_process
from .package_tree import DEMO_CREDENTIALS, PackageTree
from .request_log import RequestLog
from .sim_control import SimControl

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def _ticks(stat_path):
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class EventTail:
    """Reads the events file from where it last stopped, so polling stays cheap
    while the file grows by tens of thousands of lines."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""

    def new_lines(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        return [line.decode("utf-8", errors="replace") for line in lines]


class Wirehost:
    def __init__(self, program_dir, root, scenario, latency_ms=0, control=False, extra_env=None):
        tree = PackageTree(root=root)
        tree.install(("wirehost", "libtdjson.so.1.8.61", "libz.so.2"), source=program_dir, optional=("libz.so.2",))
        self.root, self.native, self.data = tree.root, tree.native, tree.data
        self.events = os.path.join(self.data, "backend_events.jsonl")
        self.requests = os.path.join(self.data, "requests.log")
        self.control_files = SimControl(os.path.join(self.data, "sim-control")) if control else None
        env = dict(DEMO_CREDENTIALS, PATH="/usr/bin:/bin",
                   ZUVOV_DB_DIR=os.path.join(self.data, "zuvov-db"),
                   ZUVOV_FILES_DIR=os.path.join(self.data, "zuvov-files"),
                   BACKEND_EVENTS_FILE=self.events, ZUVOV_SIM_SCENARIO=scenario,
                   ZUVOV_SIM_REQUEST_LOG=self.requests, ZUVOV_SIM_LATENCY_MS=str(latency_ms))
        if self.control_files:
            env["ZUVOV_SIM_CONTROL"] = self.control_files.folder
        env.update(extra_env or {})
        self.proc = subprocess.Popen([os.path.join(self.native, "wirehost")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, bufsize=0,
                                     preexec_fn=ends_with_this_process())
        self.seen = ""
        self.tail = EventTail(self.events)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    def wait_stdout(self, needle, limit=60):
        end = time.monotonic() + limit
        while needle not in self.seen:
            if time.monotonic() > end:
                raise RuntimeError("timed out waiting for %r; seen:\n%s" % (needle, self.seen))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("wirehost ended; seen:\n" + self.seen)
            self.seen += chunk.decode(errors="replace")

    def login(self):
        self.wait_stdout("NEED phone")
        self.send("phone +1 555 0100")
        self.wait_stdout("NEED code")
        self.send("code 12345")
        self.wait_stdout("ME id=")

    def wait_event(self, pieces, limit=120, poll_s=0.0005):
        """Follows the events file until a new line holds every piece; returns
        (monotonic time it was seen, the line)."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            for line in self.tail.new_lines():
                if all(p in line for p in pieces):
                    return time.monotonic(), line
            time.sleep(poll_s)
        raise RuntimeError("timed out waiting for an event with %r" % (pieces,))

    def control(self, lines):
        """Drops command lines into the library's control folder and returns at once: a
        benchmark times what follows from the moment they are handed over."""
        self.control_files.drop(lines)

    def cpu_seconds(self):
        """(backend thread, library worker and every other thread) CPU seconds.
        The backend runs on the process's main thread; the library's worker is
        a thread of the same process."""
        task_dir = "/proc/%d/task" % self.proc.pid
        own = other = 0
        for tid in os.listdir(task_dir):
            try:
                ticks = _ticks(os.path.join(task_dir, tid, "stat"))
            except (FileNotFoundError, ProcessLookupError):
                continue
            if int(tid) == self.proc.pid:
                own += ticks
            else:
                other += ticks
        return own / CLOCK_TICK, other / CLOCK_TICK

    def request_count(self):
        return RequestLog(self.requests).count()

    def stop(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()
            self.proc.wait()
