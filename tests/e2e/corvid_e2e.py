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
import struct
import subprocess
import tempfile
import time
import zlib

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
        shutil.rmtree(self.root, ignore_errors=True)


def png_pixel(path, x, y):
    """The ARGB value of one pixel of an 8-bit RGB or RGBA PNG (standard library only)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    previous = bytearray(stride)
    for row in range(y + 1):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
    px = previous[x * bpp:(x + 1) * bpp]
    alpha = px[3] if bpp == 4 else 255
    return (alpha << 24) | (px[0] << 16) | (px[1] << 8) | px[2]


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


def login_demo(tree, min_rows=0, timeout=30):
    """Logs the started program in on the demo account; whether the chat list then showed with
    at least min_rows chats within the timeout."""
    tree.log_in()
    return wait_until(lambda: tree.visible("chat_list_screen") and len(tree.rows()) >= min_rows, timeout)


def log_since(before, after):
    """What the log gained between two snapshots of its rolling window (None when the window
    moved past everything the first snapshot held)."""
    if not before:
        return after
    tail = before[-300:]
    at = after.rfind(tail)
    if at < 0:
        return None
    return after[at + len(tail):]


class SimControl:
    """The simulated library's control folder (ZUVOV_SIM_CONTROL): each send writes one file
    under a temporary name, renames it to *.json and waits until the library has taken it
    (it deletes the file once every command in it ran)."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.count = 0

    def send(self, *commands, patience=20):
        self.count += 1
        name = "%04d" % self.count
        tmp = os.path.join(self.folder, name + ".tmp")
        with open(tmp, "w", encoding="utf-8") as f:
            for c in commands:
                f.write(json.dumps(c, ensure_ascii=False) + "\n")
        final = os.path.join(self.folder, name + ".json")
        os.rename(tmp, final)
        if not wait_until(lambda: not os.path.exists(final), patience):
            raise ProbeError("the library did not take control file %s" % final)


class RequestLog:
    """The simulated library's request log (ZUVOV_SIM_REQUEST_LOG): one line per request,
    a monotonic time stamp in milliseconds, a blank, the request JSON."""

    def __init__(self, path):
        self.path = path

    def entries(self):
        out = []
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    brace = line.find("{")
                    if brace < 0:
                        continue
                    try:
                        out.append((float(line[:brace].strip() or 0), json.loads(line[brace:])))
                    except ValueError:
                        continue
        except OSError:
            pass
        return out

    def mark(self):
        return len(self.entries())

    def since(self, mark, request_type=None, chat_id=None):
        out = []
        for stamp, r in self.entries()[mark:]:
            if request_type is not None and r.get("@type") != request_type:
                continue
            if chat_id is not None and r.get("chat_id") != chat_id:
                continue
            out.append((stamp, r))
        return out


class DemoSession:
    """corvid offscreen with the real wirehost and the simulated library, logged in on a
    scenario (the demo account by default), with the library's control folder and request log
    in the tree. The helpers below drive the chat list and the chat page through the probe."""

    CHATS = "chats_list"
    MESSAGES = "messages_list"

    def __init__(self, scenario="", theme=None, display="720x1280@62x110"):
        self.tree = CorvidTree()
        self.tree.install_assets()
        if theme:
            self.tree.set_theme(theme)
        self.control = SimControl(os.path.join(self.tree.root, "sim-control"))
        self.requests = RequestLog(os.path.join(self.tree.root, "sim-requests.log"))
        env = {"ZUVOV_SIM_CONTROL": self.control.folder, "ZUVOV_SIM_REQUEST_LOG": self.requests.path,
               "CORVID_DISPLAY": display}
        if scenario:
            env["ZUVOV_SIM_SCENARIO"] = scenario
        self.env = env

    def start(self):
        t = self.tree
        t.start(**self.env)
        if not login_demo(t, min_rows=2):
            raise ProbeError("no chat list; status %r" % t.status())

    def cleanup(self):
        self.tree.cleanup()

    # -- lists ---------------------------------------------------------------------------------
    def model(self, name=MESSAGES):
        return self.tree.try_probe({"cmd": "model", "name": name})

    def rows(self, name=MESSAGES):
        return self.model(name).get("rows", [])

    def size(self, name=MESSAGES):
        return self.tree.try_probe({"cmd": "model", "name": name, "count": 0}).get("size", 0)

    def row(self, index, name=MESSAGES):
        rows = self.tree.try_probe({"cmd": "model", "name": name, "first": index, "count": 1}).get("rows", [])
        return rows[0] if rows else {}

    def ids(self, name=MESSAGES):
        return [int(r.get("id", 0)) for r in self.rows(name)]

    def index_of(self, value, key="id", name=MESSAGES):
        for i, r in enumerate(self.rows(name)):
            if str(r.get(key, "")) == str(value):
                return i
        return -1

    def rows_on_screen(self, name=MESSAGES):
        """Indexes of the rows whose items intersect the list's rectangle."""
        tree = self.tree.try_probe({"cmd": "tree", "name": name}).get("tree", {})
        if not tree:
            return []
        top, bottom = tree.get("y", 0), tree.get("y", 0) + tree.get("h", 0)
        out = []

        def walk(node):
            if "row" in node and node.get("row", -1) >= 0:
                if node.get("visible") and node["y"] + node["h"] > top and node["y"] < bottom:
                    out.append(node["row"])
                return
            for child in node.get("children", []):
                walk(child)
        walk(tree)
        return sorted(out)

    def show_row(self, index, name=MESSAGES):
        self.tree.act({"cmd": "scroll", "name": name, "row": index})

    def tap_in_row(self, index, control=None, name=MESSAGES, timeout=10):
        """Taps a row (or a control inside it) once it is on screen and the control shows
        (a comments button, for example, shows once the channel's details have arrived)."""
        request = {"cmd": "tap", "list": name, "row": index}
        if control:
            request["name"] = control
        replies = []

        def tapped():
            self.show_row(index, name)
            replies.append(self.tree.try_probe(request))
            return replies[-1].get("ok")
        if not wait_until(tapped, timeout):
            raise ProbeError("%r failed: %r" % (request, replies[-1] if replies else None))
        return replies[-1]

    def watch(self, name=MESSAGES):
        return self.tree.act({"cmd": "watch", "name": name})

    def watched(self, name=MESSAGES):
        return self.tree.act({"cmd": "watched", "name": name})

    # -- screens -------------------------------------------------------------------------------
    def chat_title(self):
        return self.tree.text_of("chat_title")

    def back_to_list(self):
        """Back until the chat list shows (from a comment thread, back first returns to the
        channel)."""
        t = self.tree

        def listed():
            if t.visible("chat_list_screen"):
                return True
            if t.visible("chat_screen"):
                t.try_probe({"cmd": "tap", "name": "chat_back"})
            return False
        if not wait_until(listed, 15):
            raise ProbeError("the chat list did not come back")

    def tap_chat(self, chat_id):
        index = self.index_of(chat_id, name=self.CHATS)
        if index < 0:
            raise ProbeError("chat %s is not in the chat list" % chat_id)
        self.tap_in_row(index, name=self.CHATS)

    def open_chat(self, chat_id, title=None):
        """Opens a chat from the chat list and waits for its first page."""
        self.back_to_list()
        before = self.tree.log()
        self.tap_chat(chat_id)
        opened = "ui: open chat %s\n" % chat_id

        def first_page_in():
            gained = log_since(before, self.tree.log()) or ""
            return opened in gained and "[event] history_end" in gained.split(opened, 1)[1]
        if not wait_until(first_page_in, 20):
            raise ProbeError("chat %s did not show its first page; log: %s" % (chat_id, self.tree.log()[-1500:]))
        if title is not None and not wait_until(lambda: self.chat_title() == title, 10):
            raise ProbeError("title %r, not %r" % (self.chat_title(), title))

    def page_back(self, until=None, max_pages=30):
        """Pulls the open chat's list to its beginning until `until(rows)` holds or the first
        message is loaded; returns the rows."""
        for _ in range(max_pages):
            rows = self.rows()
            if (until and until(rows)) or (rows and int(rows[0]["id"]) <= (1 << 20)):
                return rows
            count = len(rows)
            self.tree.act({"cmd": "scroll", "name": self.MESSAGES, "position": "beginning"})
            if not wait_until(lambda: len(self.rows()) > count, 15):
                return self.rows()
            # Let the restore settle before the next pull.
            wait_until(lambda: (self.model().get("firstVisible") or 0) > 0, 2)
        return self.rows()

    def wait_for_pictures(self, timeout=5):
        """Waits until every picture in the rows on screen has arrived (or the time is up)."""
        def arrived():
            tree = self.tree.try_probe({"cmd": "tree", "name": self.MESSAGES}).get("tree", {})
            missing = []

            def walk(node):
                if node.get("name") in ("msg_media_img", "msg_avatar_img") and node.get("visible") \
                        and node.get("image") and not node.get("hasImage"):
                    missing.append(node.get("name"))
                for child in node.get("children", []):
                    walk(child)
            walk(tree)
            return not missing
        return wait_until(arrived, timeout)


def started_demo_session(**options):
    """A DemoSession (options as DemoSession takes them), started and logged in; cleaned up
    again when the start fails, so that a check class's setUpClass leaves nothing running."""
    session = DemoSession(**options)
    try:
        session.start()
    except Exception:
        session.cleanup()
        raise
    return session


class SystemUi:
    """The system dialogs and toasts of a running tree, through the probe: what is open, one
    dialog by kind and title, answers, and the toasts shown so far."""

    def __init__(self, tree):
        self.t = tree

    def open_uis(self):
        return self.t.try_probe({"cmd": "listDialogs"}).get("open", [])

    def dialog(self, kind, title, timeout=10):
        found = []

        def shown():
            found[:] = [d for d in self.open_uis() if d.get("kind") == kind and d.get("title") == title]
            return bool(found)
        if not wait_until(shown, timeout):
            raise ProbeError("no %s %r; open: %r" % (kind, title, self.open_uis()))
        return found[-1]

    def answer(self, **answer):
        self.t.act(dict(cmd="answerDialog", **answer))

    def toasts(self):
        return [x.get("body") for x in self.t.trace("toast") if x.get("event") == "show"]

    def wait_toast(self, body, after=0, timeout=10):
        return wait_until(lambda: body in self.toasts()[after:], timeout)


def screenshot_dir(*parts):
    """Where pictures for people to look at go: CORVID_SCREENSHOT_DIR, else the build folder's
    screenshots/ (CORVID_PROGRAM_DIR is <build>/package/app/native)."""
    base = os.environ.get("CORVID_SCREENSHOT_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"])))),
        "screenshots")
    path = os.path.join(base, *parts)
    os.makedirs(path, exist_ok=True)
    return path
