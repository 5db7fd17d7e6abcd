"""Service mode: corvid sends every command line as a datagram sealed with the install's token to
corvid-service, which runs the backend; the login and the chat list work the same way, and
quitting the interface leaves the service's backend running. A login step taken before the
service has answered the interface's START (which replaces the backend it ran) still reaches
the backend that stays."""
import os
import signal
import socket
import sys
import unittest

from corvid_harness import CorvidTree, Picture, find_node, screenshot_dir, take_datagrams, wait_until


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


class EarlyLoginStep(unittest.TestCase):
    """The phone number sent at once after the start, while the service (running since an
    earlier interface) has not taken START yet: held until it has, then it reaches the backend
    START leaves, and the code step shows, in both themes."""

    def run_theme(self, theme):
        t = CorvidTree(programs=("corvid", "corvid-service", "wirehost", "libtdjson.so.1.8.61", "libz.so.2"))
        service = None
        try:
            t.install_assets()
            t.set_theme(theme)
            port = free_udp_port()
            service = t.start_service(CORVID_SERVICE_PORT=port)
            # The service cannot answer START until it runs again: the phone number comes first.
            os.kill(service.pid, signal.SIGSTOP)
            try:
                t.start(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=port)
                self.assertTrue(wait_until(lambda: t.visible("phone_field"), 15), t.status())
                t.act({"cmd": "type", "name": "phone_field", "text": "+15550001234"})
                t.act({"cmd": "tap", "name": "phone_button"})
                self.assertTrue(wait_until(lambda: "service not started yet (held phone)" in t.log(), 5), t.log())
            finally:
                os.kill(service.pid, signal.SIGCONT)
            self.assertTrue(wait_until(lambda: "code" in t.status().lower() and t.visible("code_field"), 20),
                            t.status())
            # The backend took the number: it asked for the code.
            toasts = [x.get("body") for x in t.trace("toast") if x.get("event") == "show"]
            self.assertIn("Code sent via SMS", toasts)
            self.assertEqual(t.pids_of("corvid-service"), [service.pid])
            t.act({"cmd": "settle"})
            shot = os.path.join(screenshot_dir("service_login"), "code_step_%s.png" % theme)
            t.screenshot(shot)
            picture = Picture(shot)
            field = find_node(t.try_probe({"cmd": "tree", "name": "code_field", "all": True}).get("tree", {}),
                              "code_field")
            self.assertTrue(field and field["w"] > 0 and field["h"] > 0, field)
            # The page behind the form is the theme's: dark or light.
            corner = picture.rgb(2, picture.height - 3)
            brightness = ((corner >> 16) + ((corner >> 8) & 255) + (corner & 255)) // 3
            if theme == "dark":
                self.assertLess(brightness, 80, hex(corner))
            else:
                self.assertGreater(brightness, 175, hex(corner))
            # The code field is drawn where the probe says, with its hint ("Code") at its start.
            hint = {picture.rgb(x, y) for x in range(field["x"] + 2, field["x"] + 80)
                    for y in range(field["y"] + 4, field["y"] + field["h"] - 4)}
            self.assertGreater(len(hint), 2, "the code field shows no hint")
            t.act({"cmd": "type", "name": "code_field", "text": "12345"})
            t.act({"cmd": "tap", "name": "code_button"})
            self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(t.rows()) >= 10, 20),
                            t.status())
        finally:
            t.cleanup()
            if service:
                service.wait(5)

    def test_early_phone_number_reaches_the_code_step(self):
        for theme in ("dark", "bright"):
            with self.subTest(theme=theme):
                self.run_theme(theme)


class PortHeldByAnotherProgram(unittest.TestCase):
    """Another program holds the service's port before corvid-service can bind it: the service
    says so and ends, corvid sends that program nothing but challenges it cannot answer (no
    token, no phone number), and the login screen says that no service answers."""

    def run_theme(self, theme):
        squatter = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        squatter.bind(("127.0.0.1", 0))
        squatter.settimeout(0.05)
        t = CorvidTree(programs=("corvid", "corvid-service", "wirehost", "libtdjson.so.1.8.61", "libz.so.2"))
        received = []
        try:
            t.install_assets()
            t.set_theme(theme)
            # The START invocation fails soon (its service ends), which lets the held phone number go.
            t.start(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=squatter.getsockname()[1],
                    CORVID_INVOKE_START_TIMEOUT_MS=2000)
            self.assertTrue(wait_until(lambda: t.visible("phone_field"), 15), t.status())
            t.act({"cmd": "type", "name": "phone_field", "text": "+15550001234"})
            t.act({"cmd": "tap", "name": "phone_button"})

            def told_after_start_failed():
                log = t.log()
                return "ui: invoke error" in log and log.rfind("no corvid-service answers") > log.find("ui: invoke error")
            self.assertTrue(wait_until(lambda: take_datagrams(squatter, received) and told_after_start_failed(), 30),
                            t.status() + "\n" + t.log())
            self.assertEqual(t.status(), "Backend: service not answering")
            take_datagrams(squatter, received)
            toasts = [x.get("body") for x in t.trace("toast") if x.get("event") == "show"]
            self.assertIn("The background service does not answer", toasts)
            self.assertEqual(t.text_of("status_label"), "Backend: service not answering")
            # The service the START invocation brought up could not bind the port and ended.
            with open(t.stderr_path, "rb") as f:
                self.assertIn(b"cannot run without the command port", f.read())
            self.assertEqual(t.pids_of("corvid-service"), [])
            self.assertEqual(t.pids_of("wirehost"), [])
            with open(os.path.join(t.data, "service.token"), "rb") as f:
                token = f.read().strip()
            self.assertEqual(len(token), 32)
            self.assertTrue(received)
            for datagram in received:
                self.assertTrue(datagram.startswith(b"corvid-challenge\n"), datagram)
                self.assertNotIn(token, datagram)
                self.assertNotIn(b"5550001234", datagram)
            t.act({"cmd": "settle"})
            shot = os.path.join(screenshot_dir("service_port_held"), "login_%s.png" % theme)
            t.screenshot(shot)
            picture = Picture(shot)
            label = find_node(t.try_probe({"cmd": "tree", "name": "status_label", "all": True}).get("tree", {}),
                              "status_label")
            self.assertTrue(label and label["w"] > 0 and label["h"] > 0 and label.get("visible"), label)
            # The status line is drawn: more than the page's own colour where the probe puts it.
            colours = {picture.rgb(x, y) for x in range(label["x"], label["x"] + min(label["w"], 200))
                       for y in range(label["y"], label["y"] + label["h"])}
            self.assertGreater(len(colours), 2, "the status line shows nothing")
        finally:
            t.cleanup()
            squatter.close()

    def test_nothing_goes_to_a_program_that_cannot_prove_itself(self):
        for theme in ("dark", "bright"):
            with self.subTest(theme=theme):
                self.run_theme(theme)


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
