"""Service mode on the demo account: corvid-service ends (SIGKILL in the dark theme, SIGTERM in
the bright one) and another program binds its port at once, while the user is in a chat and
sends a text. That program gets challenges only: no datagram holds the install's token or the
text. The user is told (a toast over the chat, the status line), the text stays queued, and
once the install's service holds the port again, and its new backend has logged in, the text
reaches the library, once.

Pictures of the chat with the user told, in both themes, go to the screenshot folder
(service_port_handover/)."""
import base64
import json
import os
import signal
import socket
import sys
import time
import unittest

from corvid_harness import DemoSession, Picture, screenshot_dir, take_datagrams, wait_until

MAYA = 1001
NOT_ANSWERING = "The background service does not answer"


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def toasts(session):
    return [x.get("body") for x in session.tree.trace("toast") if x.get("event") == "show"]


def type_and_send(session, text):
    session.tree.act({"cmd": "type", "name": "composer_text", "text": text})
    session.tree.act({"cmd": "tap", "name": "composer_action"})


def bind_when_free(sock, port, timeout):
    """Binds 127.0.0.1:port as soon as nothing holds it (tried every millisecond)."""
    end = time.monotonic() + timeout
    while True:
        try:
            sock.bind(("127.0.0.1", port))
            return True
        except OSError:
            if time.monotonic() > end:
                return False
            time.sleep(0.001)


class ServicePortHandover(unittest.TestCase):
    def run_case(self, theme, ending):
        port = free_udp_port()
        s = DemoSession(theme=theme)
        self.addCleanup(s.cleanup)
        t = s.tree
        t.package.install(("corvid-service",))
        # A toast stays until the picture is taken.
        s.env.update(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=port, CORVID_TOAST_TIMEOUT_MS=60000)
        s.start()
        s.open_chat(MAYA)
        self.assertTrue(t.try_probe({"cmd": "shell"}).get("serviceMode"))
        services = t.pids_of("corvid-service")
        self.assertEqual(len(services), 1, services)

        # The road works: a text reaches the library through the service.
        mark = s.requests.mark()
        type_and_send(s, "before the service ends")
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", MAYA), 15), t.log()[-2000:])

        # The service ends; a newcomer binds its port as soon as it is free.
        os.kill(services[0], ending)
        newcomer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(newcomer.close)
        self.assertTrue(bind_when_free(newcomer, port, 5))
        self.assertTrue(wait_until(lambda: not t.pids_of("corvid-service"), 5))
        newcomer.settimeout(0.05)
        received = []

        secret = "meet me at the old mill at nine"
        mark = s.requests.mark()
        told = len(toasts(s))
        type_and_send(s, secret)
        self.assertTrue(wait_until(lambda: take_datagrams(newcomer, received)
                                   and t.status() == "Backend: service not answering", 30),
                        t.status() + "\n" + t.log()[-2000:])
        take_datagrams(newcomer, received)
        self.assertIn(NOT_ANSWERING, toasts(s)[told:])
        with open(os.path.join(t.data, "service.token"), "rb") as f:
            token = f.read().strip()
        self.assertEqual(len(token), 32)
        self.assertTrue(received)
        encoded = base64.b64encode(secret.encode())
        for datagram in received:
            self.assertTrue(datagram.startswith(b"corvid-challenge\n"), datagram)
            self.assertNotIn(token, datagram)
            self.assertNotIn(encoded, datagram)
            self.assertNotIn(secret.encode(), datagram)
        # The text waits; the composer took it.
        self.assertIn("send64", t.try_probe({"cmd": "shell"}).get("serviceWaitingWords"))
        self.assertEqual(t.text_of("composer_text"), "")
        self.assertEqual(s.requests.since(mark, "sendMessage", MAYA), [])

        t.act({"cmd": "settle"})
        shot = os.path.join(screenshot_dir("service_port_handover"), "chat_told_%s.png" % theme)
        t.screenshot(shot)
        picture = Picture(shot)
        corner = picture.rgb(2, picture.height // 2)
        brightness = ((corner >> 16) + ((corner >> 8) & 255) + (corner & 255)) // 3
        if theme == "dark":
            self.assertLess(brightness, 100, hex(corner))
        else:
            self.assertGreater(brightness, 150, hex(corner))

        # The newcomer leaves and the install's service holds the port again: its new backend
        # logs in, and the text reaches the library then, once.
        newcomer.close()
        t.start_service(**dict(s.env))

        def sent():
            return [r for _, r in s.requests.since(mark, "sendMessage", MAYA)
                    if secret in json.dumps(r.get("input_message_content"))]
        self.assertTrue(wait_until(lambda: sent(), 30), t.log()[-2000:])
        self.assertTrue(wait_until(lambda: t.try_probe({"cmd": "shell"}).get("serviceWaitingWords") == [], 10))
        time.sleep(1)
        self.assertEqual(len(sent()), 1)
        self.assertNotEqual(t.status(), "Backend: service not answering")

    def test_the_newcomer_gets_no_token_and_no_text_and_the_user_is_told(self):
        for theme, ending in (("dark", signal.SIGKILL), ("bright", signal.SIGTERM)):
            with self.subTest(theme=theme, signal=ending):
                self.run_case(theme, ending)


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
