"""A backend that ends again and again while the user is logged in, end to end (demo account,
real wirehost, simulated library), in both themes: wirehost killed three times in a row, each
time soon after its restart; each restart is told by a toast, the later ones with the count of
ends in a row, the chat list stays, and "ui_debug.log" (emptied by every start) keeps why each
backend ended. Pictures with the toasts go to <build>/screenshots/restarts/."""
import os
import signal
import sys
import unittest

from corvid_harness import SystemUi, screenshot_dir, started_demo_session, wait_until

TOLD = ["Backend ended unexpectedly; restarting\u2026",
        "Backend ended unexpectedly again (2 times in a row); restarting\u2026",
        "Backend ended unexpectedly again (3 times in a row); restarting\u2026"]
ENDED = "backend: ended unexpectedly (it crashed or was killed)"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class RestartsAreTold(unittest.TestCase):
    def kills(self, theme):
        s = started_demo_session(theme=theme)
        t = s.tree
        ui = SystemUi(t)
        debug_log = os.path.join(t.data, "ui_debug.log")
        try:
            for end in range(1, len(TOLD) + 1):
                backends = t.pids_of("wirehost")
                self.assertEqual(len(backends), 1, backends)
                ready_before = len([e for e in t.events("auth_state") if e.get("state") == "Ready"])
                os.kill(backends[0], signal.SIGKILL)
                self.assertTrue(wait_until(lambda: t.pids_of("wirehost") and t.pids_of("wirehost") != backends, 10),
                                "no backend started again after end %d" % end)
                # The new backend is logged in before the next end.
                self.assertTrue(wait_until(lambda: len([e for e in t.events("auth_state")
                                                        if e.get("state") == "Ready"]) > ready_before, 15),
                                t.status())
                self.assertTrue(ui.wait_toast(TOLD[end - 1]), ui.toasts())
                t.act({"cmd": "settle"})
                path = os.path.join(screenshot_dir("restarts"), "restart_%d_%s.png" % (end, theme))
                t.screenshot(path)
                self.assertGreater(os.path.getsize(path), 0)

                def reasons_kept():
                    text = read_text(debug_log)
                    return text.count(ENDED) == end and "backend: starting " in text
                self.assertTrue(wait_until(reasons_kept, 10), read_text(debug_log))
            self.assertEqual([b for b in ui.toasts() if "Backend ended" in b], TOLD)
            self.assertTrue(t.visible("chat_list_screen"))
            self.assertFalse(t.visible("login_screen"))
        finally:
            s.cleanup()

    def test_dark(self):
        self.kills("dark")

    def test_bright(self):
        self.kills("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
