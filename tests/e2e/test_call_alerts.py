"""Incoming-call alerts of corvid-service while the interface is closed: the Hub entry
"nimbo_hub_call", the "Skylark" dialog with Answer and Decline, and the invocation that starts
corvid on the call; the dialog's Answer reaches the library as acceptCall and a connected call
dismisses the alerts. The service logs every call update it reads, with whether corvid was in front. While the device is locked the dialog and the invocation wait: unlocking
brings corvid up once, a lock that outlasts the wait gives up with a log line."""
import os
import signal
import socket
import sys
import unittest

from corvid_harness import CorvidTree, ProbeClient, RequestLog, SimControl, login_demo, screenshot_dir, wait_until

SOFIA = 1005


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServiceSession:
    """corvid in service mode, logged in, then quit: the service and its backend stay."""

    def __init__(self, theme=None):
        self.tree = CorvidTree(programs=("corvid", "corvid-service", "wirehost", "libtdjson.so.1.8.61", "libz.so.2"))
        if theme:
            self.tree.install_assets()
            self.tree.set_theme(theme)
        self.control = SimControl(os.path.join(self.tree.root, "sim-control"))
        self.requests = RequestLog(os.path.join(self.tree.root, "sim-requests.log"))
        self.service_probe_path = os.path.join(self.tree.root, "service.sock")

    def start(self):
        t = self.tree
        t.start(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=free_udp_port(),
                ZUVOV_SIM_CONTROL=self.control.folder, ZUVOV_SIM_REQUEST_LOG=self.requests.path,
                CORVID_SERVICE_CONTROL=self.service_probe_path, CORVID_SERVICE_TIME_SCALE="0.1")
        if not wait_until(lambda: t.pids_of("corvid-service") and t.pids_of("wirehost"), 20):
            raise AssertionError("no service; status %r" % t.status())
        if not login_demo(t, min_rows=10):
            raise AssertionError("no chat list; status %r" % t.status())
        if not t.quit():
            raise AssertionError("corvid did not quit")
        if not wait_until(lambda: not t.pids_of("corvid"), 10):
            raise AssertionError("corvid still runs")
        # Later corvid processes are started by the service; the probe path stays the same.
        t.process = None

    def cleanup(self):
        self.tree.cleanup()

    def quit_started_corvid(self):
        t = self.tree
        wait_until(lambda: t.try_probe({"cmd": "shell"}).get("ok"), 10)
        t.try_probe({"cmd": "signal", "name": "quit"})
        if not wait_until(lambda: not t.pids_of("corvid"), 10):
            raise AssertionError("the started corvid did not quit")

    def service_probe(self, request):
        return ProbeClient(self.service_probe_path).probe(request)

    def service_dialogs(self):
        reply = ProbeClient(self.service_probe_path).try_probe({"cmd": "listDialogs"})
        return [d for d in reply.get("open", []) if d.get("kind") == "notification_dialog"]

    def stderr(self):
        with open(self.tree.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def call_posts(self):
        return [e for e in self.tree.trace("notification_post") if e.get("key") == "nimbo_hub_call"]

    def call_invocations(self):
        return [e for e in self.tree.trace("invoke_sent")
                if str(e.get("uri", "")).startswith("corvid://call?") and "auto=" not in e.get("uri", "")]

    def ring(self, user_id):
        before = len(self.tree.events("call_update"))
        self.control.send({"cmd": "incoming_call", "user_id": user_id})
        if not wait_until(lambda: len(self.tree.events("call_update")) > before, 10):
            raise AssertionError("no call_update for the incoming call")
        return int(self.tree.events("call_update")[-1]["call_id"])


class CallAlerts(unittest.TestCase):
    def setUp(self):
        self.s = ServiceSession()
        self.s.start()

    def tearDown(self):
        self.s.cleanup()

    def test_alert_answered_from_the_service_dialog(self):
        s, t = self.s, self.s.tree
        call = s.ring(SOFIA)
        self.assertTrue(wait_until(lambda: s.call_posts(), 10), s.stderr()[-2000:])
        self.assertEqual(s.call_posts()[-1]["body"], "Incoming call from Sofia Rossi")
        self.assertIn("service: call_update call_id=%d chat_id=%d user_id=%d outgoing=0 state=callStatePending "
                      "ui_active=0\n" % (call, SOFIA, SOFIA), s.stderr())
        self.assertTrue(wait_until(lambda: s.service_dialogs(), 10))
        dialog = s.service_dialogs()[-1]
        self.assertEqual((dialog["title"], dialog["body"], dialog["buttons"]),
                         ("Skylark", "Incoming call from Sofia Rossi", ["Answer", "Decline"]))
        uri = "corvid://call?chat_id=%d&call_id=%d&user_id=%d" % (SOFIA, call, SOFIA)
        self.assertTrue(wait_until(lambda: [e["uri"] for e in s.call_invocations()] == [uri], 10),
                        s.call_invocations())
        # The invocation starts the interface, which shows the call itself too (named once its
        # chat list is in, "Incoming call" before).
        self.assertTrue(wait_until(lambda: t.try_probe({"cmd": "shell"}).get("ok"), 20))
        self.assertTrue(wait_until(lambda: [d.get("title") for d in t.try_probe({"cmd": "listDialogs"}).get("open", [])
                                            if d.get("kind") == "dialog"] == ["Incoming call"], 20),
                        t.try_probe({"cmd": "listDialogs"}))

        mark = s.requests.mark()
        self.assertTrue(s.service_probe({"cmd": "answerDialog", "kind": "notification_dialog", "index": 0}).get("ok"))
        self.assertTrue(wait_until(lambda: any(r.get("call_id") == call for _, r in s.requests.since(mark, "acceptCall")),
                                   20), (t.log()[-1500:], [e for e in t.trace() if e.get("kind", "").startswith("invoke")]))
        s.control.send({"cmd": "call_state", "call_id": call, "state": "ready"})
        self.assertTrue(wait_until(lambda: not s.service_dialogs(), 10))
        self.assertRegex(s.stderr(), r"service: call_update call_id=%d chat_id=%d user_id=%d outgoing=0 "
                                     r"state=callStateReady ui_active=[01]\n" % (call, SOFIA, SOFIA))
        # The service's Answer was the user's: corvid accepted without asking again.
        self.assertTrue(wait_until(lambda: not t.try_probe({"cmd": "listDialogs"}).get("open"), 10),
                        t.try_probe({"cmd": "listDialogs"}))
        self.assertTrue(wait_until(lambda: any(e.get("key") == "nimbo_hub_call"
                                               for e in t.trace("notification_delete")), 10))

    def test_locked_device_holds_the_dialog_back(self):
        s = self.s
        self.assertTrue(s.service_probe({"cmd": "setDeviceLock", "state": 1}).get("ok"))
        first = s.ring(SOFIA)
        self.assertTrue(wait_until(lambda: s.call_posts(), 10), s.stderr()[-2000:])
        self.assertIn("service: incoming call device_lock_state=1 locked=1", s.stderr())
        self.assertEqual(s.service_dialogs(), [])
        self.assertEqual(s.call_invocations(), [])

        # Unlocked within the wait: one invocation, still no dialog.
        self.assertTrue(s.service_probe({"cmd": "setDeviceLock", "state": 0}).get("ok"))
        self.assertTrue(wait_until(lambda: s.call_invocations(), 10), s.stderr()[-2000:])
        self.assertIn("service: device unlocked -> invoke pending incoming call call_id=%d" % first, s.stderr())
        self.assertEqual(s.service_dialogs(), [])
        s.control.send({"cmd": "call_state", "call_id": first, "state": "discarded"})

        # Locked through the whole (scaled) wait: the call is given up.
        self.assertTrue(wait_until(lambda: s.tree.pids_of("corvid"), 20))
        s.quit_started_corvid()
        self.assertTrue(s.service_probe({"cmd": "setDeviceLock", "state": 2}).get("ok"))
        invocations = len(s.call_invocations())
        second = s.ring(SOFIA)
        line = "service: pending incoming call invoke timeout call_id=%d" % second
        self.assertTrue(wait_until(lambda: line in s.stderr(), 30), s.stderr()[-2000:])
        self.assertEqual(len(s.call_invocations()), invocations)


class CallAlertsAfterABackendRestart(unittest.TestCase):
    """The service starts its backend again after it ended (corvid is not running, so no chat
    list is loaded into the new backend): a call from Sofia Rossi still names her chat, and the
    alert's invocation opens corvid on it, as before the restart."""

    def run_in_theme(self, theme):
        s = ServiceSession(theme)
        self.addCleanup(s.cleanup)
        s.start()
        t = s.tree
        pids = t.pids_of("wirehost")
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost") and t.pids_of("wirehost") != pids, 20),
                        s.stderr()[-2000:])
        self.assertTrue(wait_until(lambda: "service: the backend started again is Ready" in s.stderr(), 20),
                        s.stderr()[-2000:])
        mark = s.requests.mark()

        call = s.ring(SOFIA)
        update = t.events("call_update")[-1]
        self.assertEqual((update.get("chat_id"), update.get("chat_title")), (SOFIA, "Sofia Rossi"), update)
        self.assertTrue(s.requests.since(mark, "createPrivateChat"), "the new backend did not ask for the chat")
        self.assertTrue(wait_until(lambda: ("service: call_update call_id=%d chat_id=%d user_id=%d outgoing=0 "
                                            "state=callStatePending" % (call, SOFIA, SOFIA)) in s.stderr(), 10),
                        s.stderr()[-2000:])
        uri = "corvid://call?chat_id=%d&call_id=%d&user_id=%d" % (SOFIA, call, SOFIA)
        self.assertTrue(wait_until(lambda: [e["uri"] for e in s.call_invocations()] == [uri], 10),
                        s.call_invocations())
        self.assertTrue(wait_until(lambda: s.call_posts(), 10))
        self.assertEqual(s.call_posts()[-1]["body"], "Incoming call from Sofia Rossi")

        # The invocation starts corvid on Sofia's chat, where it shows the call.
        self.assertTrue(wait_until(lambda: t.try_probe({"cmd": "shell"}).get("ok"), 20))
        self.assertTrue(wait_until(lambda: t.visible("chat_screen") and "ui: open chat %d\n" % SOFIA in t.log(), 20),
                        (t.status(), t.log()[-1500:]))
        self.assertTrue(wait_until(lambda: t.text_of("chat_title") == "Sofia Rossi", 20), t.text_of("chat_title"))
        self.assertTrue(wait_until(lambda: [d.get("title") for d in t.try_probe({"cmd": "listDialogs"}).get("open", [])
                                            if d.get("kind") == "dialog"] == ["Incoming call"], 20),
                        t.try_probe({"cmd": "listDialogs"}))
        t.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("call_alerts"), "after_backend_restart_%s.png" % theme)
        t.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)
        s.control.send({"cmd": "call_state", "call_id": call, "state": "discarded"})

    def test_dark(self):
        self.run_in_theme("dark")

    def test_bright(self):
        self.run_in_theme("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
