"""Log in on the demo account, quit, start again: the quit ends the backend and frees its
database lock, and the next start finds the session (straight to the chat list, no login). On an
account with a two-step password, the login's password field draws bullets.

When a program dies, in both themes: corvid killed (SIGKILL) takes its backend with it, and
started again on the same data folder it shows the chat list within seconds with exactly one
backend; a backend killed while the chat list shows is started again at once, the chat list
stays, and messages afterwards show, one that arrives and one the user sends; a backend killed
while a chat is open is started again with that chat opened again, the text being written kept and
a message right after the restart shown once.
Another copy of the package whose backend holds the data folder is named on the login form,
with what to do, and the login goes on once it is closed.
Pictures go to <build>/screenshots/lifetime/."""
import json
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from corvid_harness import (CorvidTree, DemoSession, Picture, RequestLog, Wirehost, find_node, screenshot_dir,
                            started_demo_session, wait_until)


class LoginQuitRestart(unittest.TestCase):
    def setUp(self):
        self.tree = CorvidTree()

    def tearDown(self):
        self.tree.cleanup()

    def test_session_survives_quit_and_restart(self):
        t = self.tree
        t.start()
        with open(t.stderr_path, "rb") as err:
            self.assertTrue(err.read().startswith(b"Nimbo: starting\n"))
        t.log_in()
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(t.rows()) >= 10, 20), t.status())
        self.assertFalse(t.visible("login_screen"))
        first = [row["id"] for row in t.rows()]

        self.assertTrue(t.quit())
        self.assertTrue(wait_until(lambda: not t.pids_of("wirehost"), 3), "wirehost still runs after quit")
        self.assertFalse(os.path.exists(os.path.join(t.data, "ui_running.txt")))
        self.assertFalse(os.path.exists(os.path.join(t.data, "ui_alive.txt")))

        t.start()
        # No "waiting for lock" retries: the first backend is gone.
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(t.rows()) >= len(first), 20),
                        t.status())
        self.assertNotIn("lock", t.try_probe({"cmd": "shell"}).get("log", ""))
        self.assertEqual(sorted(row["id"] for row in t.rows()), sorted(first))


MAYA = 1001


class ProgramsThatDie(unittest.TestCase):
    def shot(self, s, name, theme):
        s.tree.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("lifetime"), "%s_%s.png" % (name, theme))
        s.tree.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)
        return path

    def corvid_killed_and_started_again(self, s, theme):
        t = s.tree
        backends = t.pids_of("wirehost")
        self.assertEqual(len(backends), 1, backends)
        t.process.send_signal(signal.SIGKILL)
        t.process.wait(10)
        self.assertTrue(wait_until(lambda: not t.pids_of("wirehost"), 5), "the backend outlived corvid")

        started = time.monotonic()
        t.start(**s.env)
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(s.rows(s.CHATS)) >= 2, 10),
                        t.status())
        self.assertLess(time.monotonic() - started, 10)
        self.assertFalse(t.visible("login_screen"))
        self.assertEqual(len(t.pids_of("wirehost")), 1, t.pids_of("wirehost"))
        self.assertNotIn("waiting for ZUVov lock", t.log())
        self.shot(s, "chat_list_after_corvid_killed", theme)

    def backend_killed_on_the_chat_list(self, s, theme):
        t = s.tree
        backends = t.pids_of("wirehost")
        self.assertEqual(len(backends), 1, backends)
        os.kill(backends[0], signal.SIGKILL)
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost") and t.pids_of("wirehost") != backends, 5),
                        "no backend started again")
        # Told: the log and the status line at the restart (later status lines follow it), and a toast.
        self.assertTrue(wait_until(lambda: "backend: ended unexpectedly (it crashed or was killed); restart in 0 ms"
                                   in t.log(), 10), t.log()[-1500:])
        self.assertTrue(wait_until(lambda: "Ready" in t.events("auth_state")[-1].get("state", ""), 10))
        self.assertTrue(t.visible("chat_list_screen"))
        self.assertFalse(t.visible("login_screen"))
        self.assertIn("Backend ended unexpectedly; restarting\u2026",
                      [x.get("body") for x in t.trace("toast") if x.get("event") == "show"])

        # A message that arrives afterwards shows in its chat's row.
        arrived = "after the restart %s" % theme
        s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "sender_user_id": MAYA, "text": arrived})

        def row_shows():
            row = next((r for r in s.rows(s.CHATS) if int(r["id"]) == MAYA), {})
            return row.get("last_text") == arrived
        self.assertTrue(wait_until(row_shows, 10), [r for r in s.rows(s.CHATS) if int(r["id"]) == MAYA])
        self.shot(s, "chat_list_after_backend_killed", theme)

        # One the user sends afterwards shows in the chat.
        s.open_chat(MAYA)
        sent = "sent after the restart %s" % theme
        t.act({"cmd": "type", "name": "composer_text", "text": sent})
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: any(r.get("text") == sent for r in s.rows()), 10), s.rows()[-3:])
        self.assertTrue(wait_until(lambda: any(r.get("text") == arrived for r in s.rows()), 10))
        self.shot(s, "chat_after_backend_killed", theme)

    def backend_killed_in_a_chat(self, s, theme):
        """The chat stays open with the text being written; the new backend is told the open
        chat, and a message into it right after the restart shows there once."""
        t = s.tree
        draft = "half written %s" % theme
        t.act({"cmd": "type", "name": "composer_text", "text": draft})
        backends = t.pids_of("wirehost")
        self.assertEqual(len(backends), 1, backends)
        mark = s.requests.mark()
        os.kill(backends[0], signal.SIGKILL)
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost") and t.pids_of("wirehost") != backends, 5),
                        "no backend started again")
        # The new backend is told the open chat once it is logged in.
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "openChat", MAYA), 10),
                        [r.get("@type") for _, r in s.requests.since(mark)])
        # A message right after the restart reaches the chat's list.
        missed = "right after the restart %s" % theme
        s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "sender_user_id": MAYA, "text": missed})
        self.assertTrue(wait_until(lambda: any(r.get("text") == missed for r in s.rows()), 10), s.rows()[-3:])
        t.act({"cmd": "settle"})
        self.assertEqual([r.get("text") for r in s.rows()].count(missed), 1, s.rows()[-4:])
        self.assertEqual(len(s.ids()), len(set(s.ids())), s.ids())
        self.assertTrue(t.visible("chat_screen"))
        field = find_node(t.try_probe({"cmd": "tree", "all": True}).get("tree", {}), "composer_text")
        self.assertEqual((field or {}).get("text"), draft)
        self.shot(s, "chat_after_backend_killed_in_it", theme)

    def road(self, theme):
        s = started_demo_session(theme=theme)
        try:
            self.corvid_killed_and_started_again(s, theme)
            self.backend_killed_on_the_chat_list(s, theme)
            self.backend_killed_in_a_chat(s, theme)
        finally:
            s.cleanup()

    def test_dark(self):
        self.road("dark")

    def test_bright(self):
        self.road("bright")


class DataHeldByAnotherCopy(unittest.TestCase):
    """Another copy of the package runs its wirehost on this data folder, a program rightly
    left alone: the login form says the data is in use by it (its name and pid) and to close
    it, after its waits and again when the user types a phone number; closed, the number
    goes through and the login goes on, in both themes."""

    def road(self, theme):
        t = CorvidTree()
        other_root = tempfile.mkdtemp(prefix="corvid-other-copy-")
        other = None
        try:
            t.install_assets()
            t.set_theme(theme)
            other = Wirehost(os.environ["CORVID_PROGRAM_DIR"], other_root, "",
                             extra_env={"ZUVOV_DB_DIR": os.path.join(t.data, "zuvov-db")})
            # It announces itself once it holds the database lock.
            self.assertTrue(wait_until(lambda: any('"type":"backend_run"' in line for line in other.tail.new_lines()),
                                       10))
            t.start(CORVID_UI_TEST_MODE="1", CORVID_UI_TEST_TIME_SCALE="0.2")
            told = ("The data is in use by another program: wirehost (pid %d). Close it, then try again."
                    % other.proc.pid)
            self.assertTrue(wait_until(lambda: t.status() == told, 20), t.status())
            self.assertTrue(t.visible("login_screen"))
            self.assertEqual(t.text_of("status_label"), told)
            self.assertIn(told, [x.get("body") for x in t.trace("toast") if x.get("event") == "show"])
            self.assertTrue(other.proc.poll() is None, "the other copy's backend is left alone")
            t.act({"cmd": "settle"})
            t.screenshot(os.path.join(screenshot_dir("lifetime"), "login_data_in_use_toast_%s.png" % theme))
            # The toast gone, the status line stays under the form.
            for _ in range(5):
                if not t.try_probe({"cmd": "answerDialog", "kind": "toast", "result": "timeout"}).get("ok"):
                    break
            t.act({"cmd": "settle"})
            t.screenshot(os.path.join(screenshot_dir("lifetime"), "login_data_in_use_%s.png" % theme))

            # A phone number typed now waits with another round, told as it goes.
            t.act({"cmd": "type", "name": "phone_field", "text": "+15550001234"})
            t.act({"cmd": "tap", "name": "phone_button"})
            self.assertTrue(wait_until(lambda: t.status().startswith(
                "Data in use by another program: wirehost (pid %d); waiting" % other.proc.pid), 10), t.status())
            # The user closes the other copy: the number goes to the backend that gets the data.
            other.proc.kill()
            other.proc.wait(10)
            self.assertTrue(wait_until(lambda: "code" in t.status().lower(), 30), t.status())
            t.act({"cmd": "type", "name": "code_field", "text": "12345"})
            t.act({"cmd": "tap", "name": "code_button"})
            self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and t.rows(), 30), t.status())
        finally:
            if other:
                if other.proc.poll() is None:
                    other.proc.kill()
                    other.proc.wait(10)
                other.proc.stdin.close()
                other.proc.stdout.close()
            shutil.rmtree(other_root, ignore_errors=True)
            t.cleanup()

    def test_dark(self):
        self.road("dark")

    def test_bright(self):
        self.road("bright")


PASSWORD_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "scenarios",
                                 "password.json")
PASSWORD = "hunter2"


def ink_runs(picture, node):
    """The marks drawn inside a text field, left to right: (width, height, filled share) of each
    run of columns with ink, the field's frame and the text cursor (runs 2 pixels wide or less)
    left out. Ink is what differs clearly from the field's most common colour."""
    x0, y0 = node["x"] + 4, node["y"] + 4
    x1, y1 = node["x"] + node["w"] - 4, node["y"] + node["h"] - 4
    counts = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = picture.rgb(x, y)
            counts[c] = counts.get(c, 0) + 1
    back = max(counts, key=counts.get)

    def ink(x, y):
        c = picture.rgb(x, y)
        return sum(abs((c >> shift & 255) - (back >> shift & 255)) for shift in (16, 8, 0)) > 150
    columns = [[y for y in range(y0, y1) if ink(x, y)] for x in range(x0, x1)]
    runs, start = [], None
    for i, rows in enumerate(columns + [[]]):
        if rows and start is None:
            start = i
        elif not rows and start is not None:
            span = columns[start:i]
            top, bottom = min(min(c) for c in span), max(max(c) for c in span)
            filled = sum(len(c) for c in span) / float(len(span) * (bottom - top + 1))
            if i - start > 2:
                runs.append((i - start, bottom - top + 1, filled))
            start = None
    return runs


class TwoStepPasswordMasked(unittest.TestCase):
    """The login's password field draws bullets, in both themes and at two scales: the picture
    shows one filled dot per character typed, the probe's dump of the field gives only the
    bullets, and what goes to the library is the password as typed."""

    def setUp(self):
        self.tree = CorvidTree()
        self.tree.install_assets()
        self.requests = RequestLog(os.path.join(self.tree.root, "sim-requests.log"))
        self.env = {"ZUVOV_SIM_SCENARIO": PASSWORD_SCENARIO, "ZUVOV_SIM_REQUEST_LOG": self.requests.path,
                    "CORVID_DISPLAY": "720x1280@62x110"}

    def tearDown(self):
        self.tree.cleanup()

    def check_masked(self, theme, scale):
        t = self.tree
        t.log_in(phone="+15550002000")
        self.assertTrue(wait_until(lambda: "password" in t.status().lower(), 15), t.status())
        typed = t.act({"cmd": "type", "name": "password_field", "text": PASSWORD})
        dump = t.try_probe({"cmd": "tree", "all": True})
        node = find_node(dump.get("tree", {}), "password_field")
        self.assertTrue(node and node.get("masked"), node)
        for shown in (node.get("text"), typed.get("text")):
            self.assertEqual(len(shown), len(PASSWORD), shown)
            self.assertEqual(len(set(shown)), 1, shown)
            self.assertFalse(shown[0].isalnum(), shown)
        self.assertNotIn(PASSWORD, json.dumps(dump))
        path = os.path.join(screenshot_dir("login"), "password_field_%s_%s.png" % (theme, scale))
        t.act({"cmd": "settle"})
        t.screenshot(path)
        # One filled round dot per character, all alike: no letter of the password is drawn.
        runs = ink_runs(Picture(path), node)
        self.assertEqual(len(runs), len(PASSWORD), runs)
        widths, heights = {r[0] for r in runs}, {r[1] for r in runs}
        self.assertLessEqual(max(widths) - min(widths), 1, runs)
        self.assertLessEqual(max(heights) - min(heights), 1, runs)
        for width, height, filled in runs:
            self.assertLessEqual(abs(width - height), 2, runs)
            self.assertGreater(filled, 0.6, runs)

    def test_password_field_shows_bullets(self):
        t = self.tree
        mark = self.requests.mark()
        t.set_theme("dark")
        t.start(**self.env)
        self.check_masked("dark", "auto")

        # Again in the bright theme at the large scale (the library asks for everything again).
        self.assertTrue(t.quit())
        t.set_theme("bright")
        with open(os.path.join(t.data, "ui_scale.txt"), "w") as f:
            f.write("large\n")
        t.start(**self.env)
        self.check_masked("bright", "large")
        t.act({"cmd": "tap", "name": "password_button"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and t.rows(), 20), t.status())
        # The library takes only the password as typed (its log keeps it hidden).
        self.assertEqual(len(self.requests.since(mark, "checkAuthenticationPassword")), 1)
        self.assertNotIn(PASSWORD, t.log())


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
