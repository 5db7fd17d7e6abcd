"""Calls in the foreground against the real wirehost and the simulated library, over the test
probe, with the library's request log: a ringing call opens its chat and one "Incoming call"
dialog; Answer accepts it and the status toast follows the call to "In call with %1" with
"End"; mute reaches the backend (which refuses it); End hangs up; the header's call button
places a call and its icon follows; a failed call shows its failure text; a second call's
dialog replaces the first without declining it, and when the second is answered the first's end
leaves the status of the call that goes on; a call URI from another program with "auto"
shows the dialog instead of answering. Screenshots of the dialog and the status toast in both
themes go to build/artifacts/calls/."""
import os
import re
import subprocess
import sys
import unittest

from corvid_harness import CorvidTree, RequestLog, SimControl, login_demo, wait_until

ARTIFACTS = os.path.join(os.path.dirname(os.environ["CORVID_PROGRAM_DIR"].rstrip("/")), "..", "..", "artifacts",
                         "calls")

SOFIA = 1005  # a private chat with the demo user 1005, "Sofia Rossi"
PRIYA = 1007  # "Priya Nair"
PHONE = "assets/osicons/call/icon_phone_ongoing.png"
IN_CALL = "assets/osicons/call/ca_phone_missed.png"


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class CallSession:
    """corvid logged in on the demo account, with the library's control folder, request log and
    the trace of toasts and dialogs."""

    def __init__(self, theme="light"):
        self.tree = CorvidTree(programs=("corvid", "wirehost", "libtdjson.so.1.8.61", "libz.so.2", "corvid-invoke"))
        self.tree.install_assets()
        self.tree.set_theme(theme)
        self.control = SimControl(os.path.join(self.tree.root, "sim-control"))
        self.requests = RequestLog(os.path.join(self.tree.root, "sim-requests.log"))

    def start(self):
        t = self.tree
        t.start(ZUVOV_SIM_CONTROL=self.control.folder, ZUVOV_SIM_REQUEST_LOG=self.requests.path)
        if not login_demo(t, min_rows=10):
            raise AssertionError("no chat list; status %r" % t.status())

    def cleanup(self):
        self.tree.cleanup()

    def toasts(self):
        return [e for e in self.tree.trace("toast") if e.get("event") == "show"]

    def toast_bodies(self):
        return [e.get("body") for e in self.toasts()]

    def open_dialogs(self, kind="dialog"):
        return [d for d in self.tree.try_probe({"cmd": "listDialogs"}).get("open", []) if d.get("kind") == kind]

    def answer(self, **answer):
        self.tree.act(dict({"cmd": "answerDialog"}, **answer))

    def sim(self, type_name, mark=0):
        return [r for _, r in self.requests.since(mark, type_name)]

    def call_icon(self):
        tree = self.tree.try_probe({"cmd": "tree", "name": "chat_call", "all": True}).get("tree", {})

        def walk(node):
            if "image" in node:
                return node["image"]
            for child in node.get("children", []):
                found = walk(child)
                if found:
                    return found
            return ""
        return walk(tree)

    def ring(self, user_id):
        """An incoming call from the user; returns the call id the interface was told."""
        before = len(self.tree.events("call_update"))
        self.control.send({"cmd": "incoming_call", "user_id": user_id})
        if not wait_until(lambda: len(self.tree.events("call_update")) > before, 10):
            raise AssertionError("no call_update for the incoming call")
        return int(self.tree.events("call_update")[-1]["call_id"])

    def discard_other_call(self, test, call_id):
        """The library discards a call that is not the tracked one; returns once the interface
        has handled it, having shown no "Call ended" for it."""
        shown = len(self.toasts())
        self.control.send({"cmd": "call_state", "call_id": call_id, "state": "discarded"})
        line = re.compile(r"\[event\] call_update call_id=%d .*state=callStateDiscarded" % call_id)
        test.assertTrue(wait_until(lambda: line.search(self.tree.log()), 10), self.tree.log()[-800:])
        test.assertNotIn("Call ended", self.toast_bodies()[shown:])

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.tree.act({"cmd": "screenshot", "path": os.path.abspath(os.path.join(ARTIFACTS, name))})


class ForegroundCalls(unittest.TestCase):
    def setUp(self):
        self.s = CallSession()
        self.s.start()

    def tearDown(self):
        self.s.cleanup()

    def wait_toast(self, body, button=None):
        def shown():
            toasts = self.s.toasts()
            return toasts and toasts[-1].get("body") == body and (button is None or toasts[-1].get("button") == button)
        self.assertTrue(wait_until(shown, 10), (body, self.s.toasts()[-3:]))

    def test_incoming_call_answered_muted_and_ended(self):
        s, t = self.s, self.s.tree
        call = s.ring(SOFIA)
        # The chat opens and one dialog asks.
        self.assertTrue(wait_until(lambda: s.open_dialogs(), 10))
        self.assertTrue(wait_until(lambda: t.visible("chat_screen") and t.text_of("chat_title") == "Sofia Rossi", 10))
        dialogs = s.open_dialogs()
        self.assertEqual(len(dialogs), 1, dialogs)
        self.assertEqual((dialogs[0]["title"], dialogs[0]["body"]), ("Incoming call", "From Sofia Rossi"))
        # A ringing incoming call shows no status toast: the dialog stands for it.
        self.assertNotIn("Incoming call from Sofia Rossi", s.toast_bodies())

        mark = s.requests.mark()
        s.answer(kind="dialog", result="confirm")
        self.assertTrue(wait_until(lambda: any(r.get("call_id") == call for r in s.sim("acceptCall", mark)), 10))
        self.assertTrue(wait_until(lambda: "Connecting to Sofia Rossi..." in s.toast_bodies(), 10), s.toast_bodies())
        s.control.send({"cmd": "call_state", "call_id": call, "state": "ready"})
        self.wait_toast("In call with Sofia Rossi", "End")
        self.assertTrue(wait_until(lambda: s.call_icon().endswith(IN_CALL), 5), s.call_icon())

        # Mute: the backend has no voice path and says so in its log.
        t.act({"cmd": "tap", "name": "chat_overflow"})
        self.assertTrue(wait_until(lambda: s.open_dialogs("list_dialog"), 5))
        items = s.open_dialogs("list_dialog")[-1]["items"]
        self.assertIn("End call", items)
        s.answer(kind="list_dialog", index=[i for i, x in enumerate(items) if "mic" in x.lower()][0])
        zuvov = os.path.join(t.data, "zuvov.log")
        self.assertTrue(wait_until(lambda: os.path.exists(zuvov) and
                                   "ERR call_mute voip_disabled" in read_text(zuvov), 10))

        # End on the toast hangs up once.
        mark = s.requests.mark()
        s.answer(kind="toast", name="call_status_toast", result="button")
        self.assertTrue(wait_until(lambda: "Call ended" in s.toast_bodies(), 10), s.toast_bodies())
        self.assertEqual([r.get("call_id") for r in s.sim("discardCall", mark)], [call])
        self.assertTrue(wait_until(lambda: s.call_icon().endswith(PHONE), 5), s.call_icon())

    def test_outgoing_call_ended_before_its_first_update(self):
        s, t = self.s, self.s.tree
        s.ring(PRIYA)  # opens Priya's chat, whose peer is then known
        self.assertTrue(wait_until(lambda: s.open_dialogs(), 10))
        s.answer(kind="dialog", result="cancel")
        self.assertTrue(wait_until(lambda: "Call ended" in s.toast_bodies(), 10), s.toast_bodies())
        self.assertTrue(wait_until(lambda: t.visible("chat_call"), 10))

        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "chat_call"})
        self.wait_toast("Calling Priya Nair...", "End")
        # The login's toast may still be open on a slow machine: answer the call's own toast.
        s.answer(kind="toast", name="call_status_toast", result="button")
        self.assertTrue(wait_until(lambda: s.toast_bodies()[-1] == "Call ended", 10), s.toast_bodies())
        self.assertTrue(wait_until(lambda: s.sim("createCall", mark), 10))
        self.assertEqual([r.get("user_id") for r in s.sim("createCall", mark)], [PRIYA])
        # Whether End came before or after the call's id was known, it hangs up exactly once.
        self.assertTrue(wait_until(lambda: len(s.sim("discardCall", mark)) == 1, 5))
        self.assertEqual(len(s.sim("discardCall", mark)), 1)
        self.assertTrue(wait_until(lambda: s.call_icon().endswith(PHONE), 5), s.call_icon())

    def test_failure_texts_and_a_replaced_dialog(self):
        s = self.s
        first = s.ring(SOFIA)
        self.assertTrue(wait_until(lambda: s.open_dialogs(), 10))
        mark = s.requests.mark()
        second = s.ring(PRIYA)
        self.assertTrue(wait_until(lambda: [d["body"] for d in s.open_dialogs()] == ["From Priya Nair"], 10),
                        s.open_dialogs())
        # The first call was not declined by the program.
        self.assertEqual(s.sim("discardCall", mark), [])

        s.control.send({"cmd": "call_state", "call_id": second, "state": "error", "code": 403,
                        "message": "USER_PRIVACY_RESTRICTED"})
        self.wait_toast("Call failed: (403) USER_PRIVACY_RESTRICTED")
        self.assertTrue(wait_until(lambda: not s.open_dialogs(), 10), s.open_dialogs())
        self.assertEqual(s.sim("discardCall", mark), [])
        s.control.send({"cmd": "call_state", "call_id": first, "state": "discarded"})
        self.wait_toast("Call ended")
        self.assertEqual(s.sim("discardCall", mark), [])

    def test_the_answered_second_call_is_the_one_followed_and_ended(self):
        s, t = self.s, self.s.tree
        first = s.ring(PRIYA)
        self.assertTrue(wait_until(lambda: s.open_dialogs(), 10))
        second = s.ring(SOFIA)
        self.assertTrue(wait_until(lambda: [d["body"] for d in s.open_dialogs()] == ["From Sofia Rossi"], 10),
                        s.open_dialogs())
        mark = s.requests.mark()
        s.answer(kind="dialog", result="confirm")
        self.assertTrue(wait_until(lambda: any(r.get("call_id") == second for r in s.sim("acceptCall", mark)), 10))
        s.control.send({"cmd": "call_state", "call_id": second, "state": "ready"})
        self.wait_toast("In call with Sofia Rossi", "End")
        self.assertTrue(wait_until(lambda: s.call_icon().endswith(IN_CALL), 5), s.call_icon())

        # Priya's call, left ringing, is discarded: the status keeps telling the call with Sofia.
        s.discard_other_call(self, first)
        last = s.toasts()[-1]
        self.assertEqual((last.get("body"), last.get("button")), ("In call with Sofia Rossi", "End"))
        self.assertTrue(s.call_icon().endswith(IN_CALL), s.call_icon())

        # The overflow's entries are the answered call's: the mute entry keeps its word, as the
        # backend refuses muting, and "End call" hangs up the answered call, not the first.
        for _ in range(2):
            t.act({"cmd": "tap", "name": "chat_overflow"})
            self.assertTrue(wait_until(lambda: s.open_dialogs("list_dialog"), 5))
            items = s.open_dialogs("list_dialog")[-1]["items"]
            self.assertIn("Mute mic", items)
            s.answer(kind="list_dialog", index=items.index("Mute mic"))
            self.assertTrue(wait_until(lambda: not s.open_dialogs("list_dialog"), 5))
        t.act({"cmd": "tap", "name": "chat_overflow"})
        self.assertTrue(wait_until(lambda: s.open_dialogs("list_dialog"), 5))
        items = s.open_dialogs("list_dialog")[-1]["items"]
        self.assertIn("Mute mic", items)
        s.answer(kind="list_dialog", index=items.index("End call"))
        self.assertTrue(wait_until(lambda: [r.get("call_id") for r in s.sim("discardCall", mark)] == [second], 10),
                        s.sim("discardCall", mark))
        self.assertTrue(wait_until(lambda: "Call ended" in s.toast_bodies(), 10), s.toast_bodies())
        self.assertNotIn(first, [r.get("call_id") for r in s.sim("discardCall", mark)])

    def test_call_uri_from_another_program_never_answers(self):
        s, t = self.s, self.s.tree
        call = s.ring(SOFIA)
        self.assertTrue(wait_until(lambda: s.open_dialogs(), 10))
        mark = s.requests.mark()
        uri = "corvid://call?chat_id=%d&call_id=%d&user_id=%d&auto=answer" % (SOFIA, call, SOFIA)
        result = subprocess.run([os.path.join(t.native, "corvid-invoke"), "--target", "com.nimbo.corvid",
                                 "--action", "bb.action.START", "--uri", uri],
                                capture_output=True, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(wait_until(lambda: "not from corvid-service" in t.log(), 10), t.log()[-800:])
        # The call's dialog still asks; nothing was answered for the user.
        self.assertEqual([d["body"] for d in s.open_dialogs()], ["From Sofia Rossi"])
        self.assertEqual(s.sim("acceptCall", mark), [])

        # Ids that do not parse are no call: neither a dialog nor a command.
        s.answer(kind="dialog", result="cancel")
        self.assertTrue(wait_until(lambda: "Call ended" in s.toast_bodies(), 10))
        before = t.log().count("ui: call invocation without a call id")
        for bad in ("corvid://call?call_id=-4&auto=answer", "corvid://call?call_id=99999999999999999999",
                    "corvid://call?call_id=0x10", "corvid://call?call_id=%2B5"):
            t.act({"cmd": "deliverInvocation", "uri": bad, "action": "bb.action.START"})
        self.assertTrue(wait_until(lambda: t.log().count("ui: call invocation without a call id") >= before + 4, 10))
        self.assertEqual(s.open_dialogs(), [])
        self.assertEqual(s.sim("acceptCall", mark), [])


class CallScreenshots(unittest.TestCase):
    """The incoming-call dialog and the call toast, in both themes."""

    def test_screenshots(self):
        for theme in ("light", "dark"):
            s = CallSession(theme)
            try:
                s.start()
                # Priya's call rings first and is left ringing; Sofia's is answered.
                other = s.ring(PRIYA)
                self.assertTrue(wait_until(lambda: s.open_dialogs(), 10))
                call = s.ring(SOFIA)
                self.assertTrue(wait_until(lambda: [d["body"] for d in s.open_dialogs()] == ["From Sofia Rossi"], 10))
                self.assertTrue(wait_until(lambda: s.tree.text_of("chat_title") == "Sofia Rossi", 10))
                self.assertTrue(wait_until(lambda: len(s.tree.rows("messages_list")) > 3, 15))
                s.tree.try_probe({"cmd": "settle"})
                s.screenshot("incoming_call_dialog_%s.png" % theme)
                s.answer(kind="dialog", result="confirm")
                s.control.send({"cmd": "call_state", "call_id": call, "state": "ready"})
                self.assertTrue(wait_until(lambda: "In call with Sofia Rossi" in s.toast_bodies(), 10))
                s.tree.try_probe({"cmd": "settle"})
                s.screenshot("call_toast_%s.png" % theme)
                s.discard_other_call(self, other)
                self.assertEqual(s.toast_bodies()[-1], "In call with Sofia Rossi")
                s.tree.try_probe({"cmd": "settle"})
                s.screenshot("call_toast_after_other_call_ended_%s.png" % theme)
            finally:
                s.cleanup()


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
