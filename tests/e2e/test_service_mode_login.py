"""Service mode: corvid sends every command line as a token-carrying datagram to
corvid-service, which runs the backend; the login and the chat list work the same way, and
quitting the interface leaves the service's backend running."""
import os
import socket
import sys
import unittest

from corvid_harness import CorvidTree, wait_until


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServiceModeLogin(unittest.TestCase):
    def setUp(self):
        self.tree = CorvidTree(programs=("corvid", "corvid-service", "wirehost", "libtdjson.so.1.8.61", "libz.so.2"))

    def tearDown(self):
        self.tree.cleanup()

    def test_login_through_the_service(self):
        t = self.tree
        t.start(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=free_udp_port())
        self.assertEqual(t.try_probe({"cmd": "shell"}).get("serviceMode"), True)
        # START brings the service up through the invocation bus; "state" then starts its backend.
        self.assertTrue(wait_until(lambda: t.pids_of("corvid-service") and t.pids_of("wirehost"), 15), t.status())
        t.log_in()
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(t.rows()) >= 10, 20), t.status())
        self.assertTrue(t.quit())
        self.assertFalse(os.path.exists(os.path.join(t.data, "ui_alive.txt")))
        # The service keeps its backend for notifications.
        self.assertTrue(t.pids_of("wirehost"))


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
