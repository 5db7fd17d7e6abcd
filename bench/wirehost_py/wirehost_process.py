"""wirehost in a temporary package tree with the simulated ZUVov library, for the
whole-process benchmarks: start, log in, send command lines, follow the events file
and read the CPU time of the backend's own thread apart from the library's worker.
"""
import os
import shutil
import subprocess
import time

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
        self.root = root
        self.native = os.path.join(root, "app", "native")
        self.data = os.path.join(root, "data")
        os.makedirs(self.native)
        os.makedirs(self.data)
        for name in ("wirehost", "libtdjson.so.1.8.61"):
            shutil.copy2(os.path.join(program_dir, name), self.native)
        zlib = os.path.join(program_dir, "libz.so.2")
        if os.path.exists(zlib):
            os.symlink(os.path.realpath(zlib), os.path.join(self.native, "libz.so.2"))
        self.events = os.path.join(self.data, "backend_events.jsonl")
        self.requests = os.path.join(self.data, "requests.log")
        self.control_dir = os.path.join(self.data, "sim-control") if control else None
        self.control_seq = 0
        env = {"PATH": "/usr/bin:/bin", "TG_API_ID": "12345", "TG_API_HASH": "0123456789abcdef0123456789abcdef",
               "ZUVOV_DB_DIR": os.path.join(self.data, "zuvov-db"),
               "ZUVOV_FILES_DIR": os.path.join(self.data, "zuvov-files"),
               "BACKEND_EVENTS_FILE": self.events, "ZUVOV_SIM_SCENARIO": scenario,
               "ZUVOV_SIM_REQUEST_LOG": self.requests, "ZUVOV_SIM_LATENCY_MS": str(latency_ms)}
        if self.control_dir:
            env["ZUVOV_SIM_CONTROL"] = self.control_dir
        env.update(extra_env or {})
        self.proc = subprocess.Popen([os.path.join(self.native, "wirehost")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, bufsize=0)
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
        """Drops command lines into the library's control folder (written under
        another name, then renamed, so it is never read half-written)."""
        self.control_seq += 1
        tmp = os.path.join(self.control_dir, "%06d.tmp" % self.control_seq)
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
        os.rename(tmp, tmp[:-4] + ".json")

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
        try:
            with open(self.requests, encoding="utf-8", errors="replace") as f:
                return sum(1 for _ in f)
        except FileNotFoundError:
            return 0

    def stop(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()
            self.proc.wait()
