"""corvid-service in herald mode against a local relay (Python http.server, its requests kept):
the poll URLs carry the cursor, relay events become one Hub summary and raise the cursor file,
ids nested in an event or given as text are not counted, errors back off 5000, 10000, 20000 ms
(+-10 %) and START begins the chain again, an alive interface and an offline device send
nothing (and coming online polls at once), a reply that trickles in ends at the poll's deadline,
and a token in the poll URL's query never reaches standard error. Over HTTPS with a certificate
authority made for the run, the relay is read when CORVID_TLS_EXTRA_CA names that authority and
refused, with a logged error, when it does not. Waits are scaled by CORVID_SERVICE_TIME_SCALE;
the online state is pinned (CORVID_SERVICE_ONLINE) so the machine's own links do not matter."""
import http.server
import os
import re
import ssl
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

from corvid_harness import CorvidTree, ProbeClient, wait_until

TOKEN = "s3cr3t-relay-token"


class Relay(http.server.ThreadingHTTPServer):
    """Answers each poll with the next scripted reply (status, body); an empty script holds the
    poll a moment and answers with no events."""

    def __init__(self, tls=None):
        super().__init__(("127.0.0.1", 0), RelayHandler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.daemon_threads = True
        self.requests = []
        self.script = []
        self.trickled = 0  # polls answered one byte a second, without end
        self.lock = threading.Lock()

    def next_reply(self):
        with self.lock:
            if self.trickled:
                self.trickled -= 1
                return "trickle"
            return self.script.pop(0) if self.script else None


class RelayHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.requests.append((time.monotonic(), self.path, self.headers.get("User-Agent")))
        reply = self.server.next_reply()
        if reply == "trickle":
            self.trickle()
            return
        if reply is None:
            time.sleep(0.3)
            reply = (200, '{"events":[]}')
        status, body = reply
        data = body.encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # the client cut an oversized reply short

    def trickle(self):
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            for _ in range(120):
                self.wfile.write(b" ")
                self.wfile.flush()
                time.sleep(1)
        except OSError:
            pass  # the client gave the poll up

    def log_message(self, *args):
        pass


class HeraldService:
    def __init__(self, extra_settings="", tls=False):
        self.tree = CorvidTree(programs=("corvid-service", "corvid-invoke"))
        # A self-signed certificate for 127.0.0.1 that is its own authority, made for this run.
        self.ca = os.path.join(self.tree.root, "relay_ca.pem")
        key = os.path.join(self.tree.root, "relay_ca.key")
        if tls:
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                            "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", self.ca],
                           check=True, capture_output=True)
        self.relay = Relay((self.ca, key) if tls else None)
        threading.Thread(target=self.relay.serve_forever, daemon=True).start()
        port = self.relay.server_address[1]
        self.url = "%s://127.0.0.1:%d/poll?token=%s" % ("https" if tls else "http", port, TOKEN)
        with open(os.path.join(self.tree.data, "herald_proxy.env"), "w") as f:
            f.write("# relay\nHERALD_POLL_URL=\"%s\"\nHERALD_TIMEOUT_MS=2000\nHERALD_POLL_DELAY_ON_EVENTS_MS=0\n"
                    "HERALD_NOTIFY_COALESCE_MS=abc\nbroken line\n=5\n%s" % (self.url, extra_settings))
        self.probe_path = os.path.join(self.tree.root, "service.sock")
        self.service_probe = ProbeClient(self.probe_path)
        self.process = None

    def start(self, **extra_env):
        t = self.tree
        env = {k: os.environ[k] for k in ("PATH", "HOME", "LANG") if k in os.environ}
        env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": t.root,
                    "CORVID_DEVICE_ROOT": os.path.join(t.root, "device"),
                    "CORVID_PLATFORM_TRACE": os.path.join(t.data, "trace.jsonl"),
                    "CORVID_SERVICE_CONTROL": self.probe_path, "CORVID_SERVICE_TIME_SCALE": "0.1",
                    "CORVID_SERVICE_PORT": "1", "CORVID_DATA_DIR": t.data, "CORVID_SERVICE_ONLINE": "1"})
        env.update(extra_env)
        self.stderr = open(t.stderr_path, "wb")
        self.process = subprocess.Popen([os.path.join(t.native, "corvid-service")], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()
        self.relay.shutdown()
        self.relay.server_close()
        self.tree.cleanup()

    def log(self):
        with open(self.tree.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def invoke(self, action):
        """Sends the service an invocation through the package's corvid-invoke."""
        t = self.tree
        return subprocess.run([os.path.join(t.native, "corvid-invoke"), "--target", "com.nimbo.corvid.service",
                               "--action", action], env={"PATH": os.environ.get("PATH", ""), "XDG_RUNTIME_DIR": t.root,
                                                         "QT_QPA_PLATFORM": "offscreen"},
                              capture_output=True, timeout=30).returncode

    def probe(self, request):
        return self.service_probe.probe(request)

    def queries(self):
        return [dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(p).query)) for _, p, _ in self.relay.requests]

    def summaries(self):
        return [e for e in self.tree.trace("notification_post") if e.get("key") == "nimbo_hub_summary"]

    def cursor_file(self):
        try:
            with open(os.path.join(self.tree.data, "herald_since.txt")) as f:
                return f.read()
        except OSError:
            return None


class PushRelay(unittest.TestCase):
    def setUp(self):
        self.h = HeraldService()

    def tearDown(self):
        self.h.cleanup()

    def test_events_become_one_summary_and_raise_the_cursor(self):
        h = self.h
        h.relay.script = [
            (200, '{"events":[{"id":7,"chat":{"id":99}},{"id":9,"from":{"id":500}},{"id":"11"}],"next_since":"3"}'),
            (200, '{"events":[{"id":12}],"next_since":12}'),
        ]
        h.start()
        self.assertTrue(wait_until(lambda: len(h.relay.requests) >= 3, 15), h.log())
        queries = h.queries()
        self.assertEqual(queries[0], {"token": TOKEN, "since": "0", "timeout_ms": "2000"})
        self.assertEqual(queries[1]["since"], "9")
        self.assertEqual(queries[2]["since"], "12")
        self.assertEqual(h.relay.requests[0][2], "nimbo-headless/0.1")
        self.assertTrue(wait_until(lambda: h.summaries(), 15), h.log())
        self.assertEqual([s["body"] for s in h.summaries()], ["3 new messages"])
        self.assertTrue(wait_until(lambda: h.cursor_file() == "12\n", 10), h.cursor_file())
        self.assertNotIn(TOKEN, h.log())
        self.assertIn("herald config=", h.log())

    def test_errors_back_off_and_bad_replies_are_no_events(self):
        h = self.h
        h.relay.script = [(500, "oops")] * 3 + [
            (200, "not json"), (200, '{"no_events":[{"id":5}]}'), (200, '{"events":[{"id":99999999999999999999999}]}'),
            (200, '{"events":[],"next_since":"18446744073709551616"}'), (200, "x" * (1100 * 1024))]
        h.start()
        self.assertTrue(wait_until(lambda: h.log().count("herald poll invalid json") >= 4, 60), h.log())
        waits = [(int(a), int(b)) for a, b in re.findall(r"herald backoff_ms=(\d+) next_poll_ms=(\d+)", h.log())]
        self.assertEqual([w[0] for w in waits[:3]], [5000, 10000, 20000])
        for base, wait in waits[:3]:
            self.assertTrue(base * 0.9 <= wait <= base * 1.1, (base, wait))
        self.assertEqual(h.summaries(), [])
        self.assertIsNone(h.cursor_file())
        self.assertIn("herald poll failed http=500", h.log())
        self.assertNotIn(TOKEN, h.log())

    def test_alive_interface_and_offline_device_send_nothing(self):
        h = self.h
        alive = os.path.join(h.tree.data, "ui_alive.txt")
        with open(alive, "w") as f:
            f.write("%d\n" % int(time.time() * 1000))
        h.start()
        self.assertTrue(wait_until(lambda: "herald mode enabled" in h.log(), 10), h.log())
        time.sleep(1.5)
        self.assertEqual(h.relay.requests, [])
        os.remove(alive)
        self.assertTrue(wait_until(lambda: h.relay.requests, 10), h.log())
        self.assertTrue(h.probe({"cmd": "setOnline", "online": False}).get("ok"))
        count = len(h.relay.requests)
        time.sleep(2)
        self.assertLessEqual(len(h.relay.requests), count + 1)
        count = len(h.relay.requests)
        time.sleep(1)
        self.assertEqual(len(h.relay.requests), count)
        self.assertTrue(h.probe({"cmd": "setOnline", "online": True}).get("ok"))
        self.assertTrue(wait_until(lambda: len(h.relay.requests) > count, 10), h.log())

    def test_offline_at_the_start_nothing_is_sent_until_the_network_is_back(self):
        h = self.h
        h.start(CORVID_SERVICE_ONLINE="0")
        self.assertTrue(wait_until(lambda: "herald mode enabled" in h.log(), 10), h.log())
        self.assertIn("service: net isOnline=0\n", h.log())
        time.sleep(1.5)  # the first poll came due at once and found no network
        self.assertEqual(h.relay.requests, [])
        self.assertTrue(h.probe({"cmd": "setOnline", "online": True}).get("ok"))
        self.assertTrue(wait_until(lambda: h.relay.requests, 10), h.log())
        self.assertIn("service: net onlineStateChanged=1\nservice: net isOnline=1\n", h.log())

    def test_a_reply_that_trickles_in_ends_at_the_polls_deadline(self):
        h = self.h
        h.relay.trickled = 1  # one byte a second; the deadline is 2000 ms and 3 s of grace (scaled)
        h.start()
        self.assertTrue(wait_until(lambda: len(h.relay.requests) >= 2, 30), h.log())
        self.assertIn("herald poll failed http=200 err=4 (no complete reply by the poll's deadline)", h.log())
        self.assertIn("herald backoff_ms=5000", h.log())

    def test_start_begins_the_poll_chain_again_without_the_backoff(self):
        h = self.h
        h.relay.script = [(500, "oops")] * 8
        h.start()
        self.assertTrue(wait_until(lambda: "herald backoff_ms=20000" in h.log(), 20), h.log())
        self.assertEqual(h.invoke("com.nimbo.corvid.service.START"), 0, h.log())
        self.assertTrue(wait_until(lambda: "invoked action=com.nimbo.corvid.service.START" in h.log(), 10))
        after = lambda: h.log().split("invoked action=com.nimbo.corvid.service.START", 1)[1]
        self.assertTrue(wait_until(lambda: "herald backoff_ms=" in after(), 20), h.log())
        self.assertEqual(re.search(r"herald backoff_ms=(\d+)", after()).group(1), "5000", h.log())


class PushRelayOverTls(unittest.TestCase):
    def setUp(self):
        self.h = HeraldService(tls=True)
        self.h.relay.script = [(200, '{"events":[{"id":5},{"id":6}],"next_since":6}')]

    def tearDown(self):
        self.h.cleanup()

    def test_a_relay_trusted_through_the_extra_authority_is_read(self):
        h = self.h
        h.start(CORVID_TLS_EXTRA_CA=h.ca)
        self.assertTrue(wait_until(lambda: h.summaries(), 15), h.log())
        self.assertEqual([s["body"] for s in h.summaries()], ["2 new messages"])
        self.assertEqual(h.queries()[0], {"token": TOKEN, "since": "0", "timeout_ms": "2000"})
        self.assertTrue(wait_until(lambda: h.cursor_file() == "6\n", 10), h.cursor_file())
        self.assertNotIn("herald poll failed", h.log())

    def test_without_the_authority_the_relay_is_refused(self):
        h = self.h
        h.start()
        # QNetworkReply::SslHandshakeFailedError is 6; no request reaches the relay.
        self.assertTrue(wait_until(lambda: h.log().count("herald poll failed http=0 err=6 ") >= 2, 15), h.log())
        self.assertIn("herald backoff_ms=5000", h.log())
        self.assertEqual(h.relay.requests, [])
        self.assertEqual(h.summaries(), [])
        self.assertIsNone(h.cursor_file())
        self.assertIsNone(h.process.poll(), h.log())
        self.assertNotIn(TOKEN, h.log())


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
