"""End-to-end harness: the corvid program in a temporary package tree, driven through the
platform stand-in's test probe (a Unix socket named by CORVID_UI_CONTROL, one JSON request
per line, one JSON reply per line).

The tree is app/native (corvid, wirehost, the simulated ZUVov library, optionally
corvid-service) beside data/, as in the package. Programs come from CORVID_PROGRAM_DIR.
"""
import json
import os.path
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

DEMO_ENV = {"TG_API_ID": "12345", "TG_API_HASH": "0123456789abcdef0123456789abcdef"}


class ProbeError(RuntimeError):
    pass


class CorvidTree:
    def __init__(self, programs=("corvid", "wirehost", "libtdjson.so.1.8.61", "libz.so.2")):
        self.root = tempfile.mkdtemp(prefix="corvid-e2e-")
        self.native = os.path.join(self.root, "app", "native")
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.native)
        os.makedirs(self.data)
        source = os.environ["CORVID_PROGRAM_DIR"]
        for name in programs:
            src = os.path.join(source, name)
            if os.path.islink(src):
                os.symlink(os.path.realpath(src), os.path.join(self.native, name))
            else:
                shutil.copy2(src, os.path.join(self.native, name))
        self.probe_path = os.path.join(self.root, "probe.sock")
        self.process = None
        self.stderr_path = os.path.join(self.root, "corvid.stderr")

    # -- the program ------------------------------------------------------------------------
    def start(self, **extra_env):
        env = {k: os.environ[k] for k in ("PATH", "HOME", "LANG", "ASAN_OPTIONS") if k in os.environ}
        env.update(DEMO_ENV)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_RUNTIME_DIR": self.root,
            "CORVID_UI_CONTROL": self.probe_path,
            "CORVID_DEVICE_ROOT": os.path.join(self.root, "device"),
            "CORVID_PLATFORM_TRACE": os.path.join(self.data, "trace.jsonl"),
            "CORVID_SERVICE_PORT": "1",
        })
        env.update({k: str(v) for k, v in extra_env.items()})
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([os.path.join(self.native, "corvid")], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        if not wait_until(lambda: self.try_probe({"cmd": "shell"}).get("ok"), 10):
            raise ProbeError("the probe did not come up")

    def try_probe(self, request, timeout=5.0):
        try:
            return self.probe(request, timeout)
        except (OSError, ProbeError, ValueError):
            return {}

    def probe(self, request, timeout=5.0):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(timeout)
            s.connect(self.probe_path)
            s.sendall(json.dumps(request).encode() + b"\n")
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        if not reply:
            raise ProbeError("no reply to %r" % request)
        return json.loads(reply)

    def act(self, request):
        reply = self.probe(request)
        if not reply.get("ok"):
            raise ProbeError("%r failed: %r" % (request, reply))
        return reply

    def status(self):
        return self.try_probe({"cmd": "shell"}).get("status", "")

    def visible(self, name):
        node = find_node(self.try_probe({"cmd": "tree", "all": True}).get("tree", {}), name)
        return bool(node and node.get("visible"))

    def rows(self, list_name="chats_list"):
        return self.try_probe({"cmd": "model", "name": list_name}).get("rows", [])

    def quit(self, timeout=10):
        if self.process is None or self.process.poll() is not None:
            return True
        self.try_probe({"cmd": "signal", "name": "quit"})
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def log_in(self, phone="+15550001234", code="12345"):
        if not wait_until(lambda: self.visible("phone_field"), 15):
            raise ProbeError("no login form; status %r" % self.status())
        self.act({"cmd": "type", "name": "phone_field", "text": phone})
        self.act({"cmd": "tap", "name": "phone_button"})
        if not wait_until(lambda: "code" in self.status().lower(), 15):
            raise ProbeError("no code step; status %r" % self.status())
        self.act({"cmd": "type", "name": "code_field", "text": code})
        self.act({"cmd": "tap", "name": "code_button"})

    # -- processes of this tree -------------------------------------------------------------
    def pids_of(self, program):
        """Processes running a program of this tree (started by the interface or the bus)."""
        path = os.path.join(self.native, program)
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % entry) == path:
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def cleanup(self):
        if not self.quit(10) and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for program in ("corvid-service", "wirehost", "corvid"):
            for pid in self.pids_of(program):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        shutil.rmtree(self.root, ignore_errors=True)


def find_node(node, name):
    if not node:
        return None
    if node.get("name") == name:
        return node
    for child in node.get("children", []):
        found = find_node(child, name)
        if found:
            return found
    return None


def wait_until(predicate, timeout):
    """Polls a condition that comes true on the program's own schedule (no timing asserted)."""
    end = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.1)
