"""The first chat load across a backend's end, end to end: corvid offscreen with the real
wirehost and the simulated library on the demo account, over the test probe, in both themes.

The library is told to leave the first getChats unanswered; the user logs in; once getChats is in
the library's request log the backend is killed. A new backend starts (the user stays logged in),
and the load the old one cut short is asked of it: the chat list fills with the demo's chats, and
the library has been asked for the list twice, once by each backend. Each chat of the load reaches
the list once (the library's updates that come before its answer do not double the rows).
Pictures go to <build>/screenshots/chat_load/."""
import os
import signal
import sys
import unittest

from corvid_harness import DemoSession, screenshot_dir, wait_until

DEMO_CHATS = 23  # the demo's chats in the main list that the account still belongs to


class ChatLoadAcrossRestart(unittest.TestCase):
    def run_in_theme(self, theme):
        s = DemoSession(theme=theme)
        self.addCleanup(s.cleanup)
        t = s.tree
        t.start(**s.env)
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost"), 15), "no backend")
        s.control.send({"cmd": "fault", "request": "getChats", "times": 1, "drop": True})
        t.log_in()
        self.assertTrue(wait_until(lambda: s.requests.since(0, "getChats"), 30), t.log()[-1500:])
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 10))
        self.assertEqual(t.rows(), [], "the first load cannot have ended: its getChats is never answered")
        pids = t.pids_of("wirehost")
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not set(pids) & set(t.pids_of("wirehost")), 10))
        requests_before, events_before = s.requests.mark(), len(t.events())

        # A new backend, logged in from its journal; the load is asked of it and fills the list.
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost") and t.pids_of("wirehost") != pids, 20),
                        "no new backend")
        self.assertTrue(wait_until(lambda: len(t.rows()) >= DEMO_CHATS, 30),
                        (len(t.rows()), t.status(), t.log()[-2000:]))
        self.assertTrue(wait_until(lambda: len(s.requests.since(0, "getChats")) == 2, 10),
                        s.requests.since(0, "getChats"))
        self.assertIn("ui: chat list load cut short by the backend's end, asked again", t.log())
        ids = [int(r.get("id", 0)) for r in t.rows()]
        self.assertEqual(len(ids), len(set(ids)), ids)
        # Every chat of the new backend's load was asked for once and written once.
        asked = [r.get("chat_id") for _, r in s.requests.since(requests_before, "getChat")]
        self.assertEqual(len(asked), len(set(asked)), sorted(asked))
        rows_written = [e["id"] for e in t.events()[events_before:] if e.get("type") == "chat"]
        self.assertEqual(len(rows_written), len(set(rows_written)), sorted(rows_written))
        self.assertTrue(t.visible("chat_list_screen"))

        t.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("chat_load"), "after_restart_%s.png" % theme)
        t.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)
        self.assertEqual(len(s.requests.since(0, "getChats")), 2)

    def test_dark(self):
        self.run_in_theme("dark")

    def test_bright(self):
        self.run_in_theme("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
