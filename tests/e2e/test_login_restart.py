"""Log in on the demo account, quit, start again: the quit ends the backend and frees its
database lock, and the next start finds the session (straight to the chat list, no login)."""
import sys
import unittest

from corvid_harness import CorvidTree, wait_until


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
        import os
        self.assertFalse(os.path.exists(os.path.join(t.data, "ui_running.txt")))
        self.assertFalse(os.path.exists(os.path.join(t.data, "ui_alive.txt")))

        t.start()
        # No "waiting for lock" retries: the first backend is gone.
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(t.rows()) >= len(first), 20),
                        t.status())
        self.assertNotIn("lock", t.try_probe({"cmd": "shell"}).get("log", ""))
        self.assertEqual(sorted(row["id"] for row in t.rows()), sorted(first))


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
