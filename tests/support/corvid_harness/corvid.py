"""The corvid program in a temporary package tree, driven through the platform stand-in's test
probe (a Unix socket named by CORVID_UI_CONTROL, one JSON request per line, one JSON reply per
line).

The tree is app/native (corvid, wirehost, the simulated ZUVov library, optionally
corvid-service) beside data/, as in the package. Programs come from CORVID_PROGRAM_DIR.
"""
import json
import os
import signal
import subprocess

from .lifetime import ends_with_this_process
from .package_tree import DEMO_CREDENTIALS, PackageTree
from .probe import ProbeClient, ProbeError, find_node
from .waiting import wait_until


class CorvidTree:
    def __init__(self, programs=("corvid", "wirehost", "libtdjson.so.1.8.61", "libz.so.2")):
        self.package = PackageTree()
        self.package.install(programs)
        self.root, self.native, self.data = self.package.root, self.package.native, self.package.data
        self.probe_path = os.path.join(self.root, "probe.sock")
        self.process = None
        self.stderr_path = os.path.join(self.root, "corvid.stderr")
        # Run in the child before corvid starts (its children inherit what it sets up).
        self.child_setup = None

    # -- the program ------------------------------------------------------------------------
    def environment(self, **extra_env):
        """The environment corvid starts with (and a service the bus starts for it inherits)."""
        env = {k: os.environ[k] for k in ("PATH", "HOME", "LANG", "ASAN_OPTIONS") if k in os.environ}
        env.update(DEMO_CREDENTIALS)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "XDG_RUNTIME_DIR": self.root,
            "CORVID_UI_CONTROL": self.probe_path,
            "CORVID_DEVICE_ROOT": os.path.join(self.root, "device"),
            "CORVID_PLATFORM_TRACE": os.path.join(self.data, "trace.jsonl"),
            "CORVID_SERVICE_PORT": "1",
        })
        env.update({k: str(v) for k, v in extra_env.items()})
        return env

    def start_service(self, **extra_env):
        """Starts the tree's corvid-service as if an earlier interface had (its log in
        service.stderr); returns once it takes invocations and command datagrams."""
        env = self.environment(**extra_env)
        env.pop("CORVID_UI_CONTROL")
        log_path = os.path.join(self.root, "service.stderr")
        with open(log_path, "ab") as log:
            process = subprocess.Popen([os.path.join(self.native, "corvid-service")], env=env,
                                       stdout=subprocess.DEVNULL, stderr=log, preexec_fn=ends_with_this_process())
        invoke_socket = os.path.join(self.data, "invoke-com.nimbo.corvid.service.sock")

        def ready():
            with open(log_path, "rb") as f:
                listening = b"cmd socket listening" in f.read()
            return listening and os.path.exists(invoke_socket)
        if not wait_until(ready, 10):
            raise ProbeError("corvid-service did not come up")
        return process

    def start(self, **extra_env):
        env = self.environment(**extra_env)
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([os.path.join(self.native, "corvid")], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr,
                                        preexec_fn=ends_with_this_process(self.child_setup))
        if not wait_until(lambda: self.try_probe({"cmd": "shell"}).get("ok"), 10):
            raise ProbeError("the probe did not come up")

    def try_probe(self, request, timeout=5.0):
        return ProbeClient(self.probe_path).try_probe(request, timeout)

    def probe(self, request, timeout=5.0):
        return ProbeClient(self.probe_path).probe(request, timeout)

    def act(self, request):
        return ProbeClient(self.probe_path).act(request)

    def status(self):
        return self.try_probe({"cmd": "shell"}).get("status", "")

    def visible(self, name):
        node = find_node(self.try_probe({"cmd": "tree", "all": True}).get("tree", {}), name)
        return bool(node and node.get("visible"))

    def rows(self, list_name="chats_list"):
        return self.try_probe({"cmd": "model", "name": list_name}).get("rows", [])

    def log(self):
        """The interface's in-memory log (its newest 12,000 characters)."""
        return self.try_probe({"cmd": "shell"}).get("log", "")

    def trace(self, kind=None):
        """The platform trace (toasts, dialogs, ...) as a list of objects, oldest first."""
        out = []
        try:
            with open(os.path.join(self.data, "trace.jsonl"), encoding="utf-8") as f:
                for line in f:
                    try:
                        item = json.loads(line)
                    except ValueError:
                        continue
                    if kind is None or item.get("kind") == kind:
                        out.append(item)
        except OSError:
            pass
        return out

    def events(self, event_type=None):
        """The backend's event lines read so far, as objects, oldest first."""
        out = []
        try:
            with open(os.path.join(self.data, "backend_events.jsonl"), encoding="utf-8", errors="replace") as f:
                for line in f:
                    try:
                        item = json.loads(line)
                    except ValueError:
                        continue
                    if event_type is None or item.get("type") == event_type:
                        out.append(item)
        except OSError:
            pass
        return out

    def install_assets(self):
        """Links the package's assets (icons, bubble pictures) into the tree."""
        source = os.path.join(os.environ["CORVID_PROGRAM_DIR"], "assets")
        target = os.path.join(self.native, "assets")
        if os.path.isdir(source) and not os.path.exists(target):
            os.symlink(os.path.realpath(source), target)

    def set_theme(self, theme):
        """The "ui_theme.txt" setting read at start: "dark" or "bright"."""
        with open(os.path.join(self.data, "ui_theme.txt"), "w") as f:
            f.write(theme + "\n")

    def screenshot(self, path):
        return self.act({"cmd": "screenshot", "path": path})

    def text_of(self, name):
        node = find_node(self.try_probe({"cmd": "tree", "name": name, "all": True}).get("tree", {}), name)
        return node.get("text", "") if node else ""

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
        return self.package.pids_of(program)

    def cleanup(self):
        if getattr(self, "stderr", None):
            self.stderr.close()
        if not self.quit(10) and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for program in ("corvid-service", "wirehost", "corvid"):
            for pid in self.pids_of(program):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        self.package.remove()
