"""A logged-in corvid against the real wirehost and the simulated library, and what the checks
and benchmarks do with it through the probe: the chat list, the chat page, system dialogs and
toasts."""
import os
import signal

from .corvid import CorvidTree
from .probe import ProbeError
from .request_log import RequestLog
from .sim_control import SimControl
from .waiting import wait_until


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


class DemoSession:
    """corvid offscreen with the real wirehost and the simulated library, logged in on a
    scenario (the demo account by default), with the library's control folder and request log
    in the tree. The helpers below drive the chat list and the chat page through the probe."""

    CHATS = "chats_list"
    MESSAGES = "messages_list"

    def __init__(self, scenario="", theme=None, display="720x1280@62x110", file_size_signal_ignored=False):
        self.tree = CorvidTree()
        if file_size_signal_ignored:
            # A process past its file size limit (resource.prlimit) then gets EFBIG from write,
            # the way a full disk gives ENOSPC, instead of being ended by SIGXFSZ.
            self.tree.child_setup = lambda: signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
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

    def bring_into_view(self, index, name=MESSAGES, timeout=5):
        """Scrolls to a row until it is on screen. The scroll is asked again while waiting: just
        after an older page arrives the list puts its previous first row back, and on a loaded
        machine that can land after our scroll."""
        def shown():
            if index in self.rows_on_screen(name):
                return True
            self.show_row(index, name)
            return index in self.rows_on_screen(name)
        return wait_until(shown, timeout)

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

    def wait_for_pictures(self, timeout=10):
        """Waits until every picture in the rows on screen has arrived (or the time is up). A
        shown media picture counts from the start: until its download ends it has no source at
        all, and media downloads are paced one after another."""
        def arrived():
            tree = self.tree.try_probe({"cmd": "tree", "name": self.MESSAGES}).get("tree", {})
            missing = []

            def walk(node):
                name = node.get("name")
                if name in ("msg_media_img", "msg_avatar_img") and node.get("visible") and not node.get("hasImage") \
                        and (name == "msg_media_img" or node.get("image")):
                    missing.append(name)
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
