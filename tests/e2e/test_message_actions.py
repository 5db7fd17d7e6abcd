"""What the user does with messages, end to end (demo account, real wirehost, simulated
library): forwarding from the message menu (and a forward the library refuses), selecting
messages with a long press and taps, the delete confirmation for several messages and for the
user's own message in a private chat. Pictures of the menu, the forward picker, selection mode
and the delete confirmation go to <build>/artifacts/message_actions/ in both themes."""
import os
import sys
import time
import unittest

from corvid_e2e import ProbeError, wait_until

try:  # the demo-session harness of the conversation checks
    from corvid_e2e import DemoSession
except ImportError:
    DemoSession = None
NO_HARNESS = "corvid_e2e has no DemoSession (the conversation checks' harness) yet"

CORVID_DEV = -1000000000601
MAYA = 1001


def artifacts_dir():
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"]))))
    path = os.path.join(build, "artifacts", "message_actions")
    os.makedirs(path, exist_ok=True)
    return path


class Actions:
    """Probe helpers for the system dialogs and toasts."""

    def __init__(self, session):
        self.s = session
        self.t = session.tree

    def open_uis(self):
        return self.t.try_probe({"cmd": "listDialogs"}).get("open", [])

    def dialog(self, kind, title, timeout=10):
        found = []

        def shown():
            found[:] = [d for d in self.open_uis() if d.get("kind") == kind and d.get("title") == title]
            return bool(found)
        if not wait_until(shown, timeout):
            raise ProbeError("no %s %r; open: %r" % (kind, title, self.open_uis()))
        return found[-1]

    def answer(self, **answer):
        self.t.act(dict(cmd="answerDialog", **answer))

    def toasts(self):
        return [x.get("body") for x in self.t.trace("toast") if x.get("event") == "show"]

    def wait_toast(self, body, after=0, timeout=10):
        return wait_until(lambda: body in self.toasts()[after:], timeout)

    def bubble_tap(self, index):
        self.s.tap_in_row(index, "msg_bubble")

    def long_press(self, index):
        self.s.show_row(index)
        self.t.act({"cmd": "longpress", "list": self.s.MESSAGES, "row": index, "name": "msg_bubble"})
        # The rows ignore taps for a moment after a long press (its own lifting finger).
        time.sleep(0.8)

    def menu_for(self, index):
        self.bubble_tap(index)
        return self.dialog("list_dialog", "Message")

    def pick(self, menu, entry):
        self.assertIn(entry, menu["items"])
        self.answer(kind="list_dialog", index=menu["items"].index(entry))

    @staticmethod
    def assertIn(item, items):
        if item not in items:
            raise AssertionError("%r not in %r" % (item, items))


def text_rows(rows, outgoing):
    return [i for i, r in enumerate(rows) if r.get("content_type") == "messageText" and not r.get("sending_state")
            and (r.get("outgoing") == "true") == outgoing and r.get("text", "").strip()]


@unittest.skipIf(DemoSession is None, NO_HARNESS)
class MessageActions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = DemoSession()
        try:
            cls.s.start()
        except Exception:
            cls.s.cleanup()
            raise
        cls.a = Actions(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def setUp(self):
        s = self.s
        if s.chat_title() != "Maya Patel" or not s.tree.visible("chat_screen"):
            s.open_chat(MAYA, title="Maya Patel")
        if s.tree.visible("chat_selection_bar"):
            s.tree.act({"cmd": "tap", "name": "selection_cancel"})

    def test_1_forward_to_corvid_dev(self):
        s, a = self.s, self.a
        rows = s.rows()
        index = text_rows(rows, outgoing=False)[-1]
        message_id = int(rows[index]["id"])
        mark, toasts = s.requests.mark(), len(a.toasts())
        a.pick(a.menu_for(index), "Forward")
        picker = a.dialog("list_dialog", "Forward to")
        self.assertIn("Corvid Dev", picker["items"])
        a.answer(kind="list_dialog", indices=[picker["items"].index("Corvid Dev")], result="confirm")

        def forwarded():
            return s.requests.since(mark, "forwardMessages")
        self.assertTrue(wait_until(forwarded, 10), "no forwardMessages")
        request = forwarded()[0][1]
        self.assertEqual(request.get("chat_id"), CORVID_DEV)
        self.assertEqual(request.get("from_chat_id"), MAYA)
        self.assertEqual(request.get("message_ids"), [message_id])
        self.assertTrue(a.wait_toast("Forwarded", toasts), a.toasts()[toasts:])

    def test_2_forward_the_library_refuses_is_told(self):
        s, a = self.s, self.a
        s.control.send({"cmd": "fault", "request": "forwardMessages", "times": 1,
                        "error": {"code": 403, "message": "CHAT_WRITE_FORBIDDEN"}})
        rows = s.rows()
        index = text_rows(rows, outgoing=False)[-1]
        toasts = len(a.toasts())
        a.pick(a.menu_for(index), "Forward")
        picker = a.dialog("list_dialog", "Forward to")
        a.answer(kind="list_dialog", indices=[picker["items"].index("Corvid Dev")], result="confirm")
        self.assertTrue(a.wait_toast("Forward failed: CHAT_WRITE_FORBIDDEN", toasts), a.toasts()[toasts:])

    def test_3_long_press_and_two_taps_select_three_then_delete_is_cancelled(self):
        s, a, t = self.s, self.a, self.s.tree
        rows = s.rows()
        picks = text_rows(rows, outgoing=False)[-3:]
        self.assertEqual(len(picks), 3, "three incoming text messages in Maya's chat")
        a.long_press(picks[0])
        self.assertTrue(wait_until(lambda: t.visible("chat_selection_bar"), 5))
        self.assertFalse(t.visible("chat_header"))
        for index in picks[1:]:
            a.bubble_tap(index)
        self.assertTrue(wait_until(lambda: t.text_of("selection_count") == "3 selected", 5),
                        t.text_of("selection_count"))
        self.assertTrue(all(s.rows()[i].get("selected") == "true" for i in picks))

        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "selection_delete"})
        dialog = a.dialog("dialog", "Delete")
        self.assertEqual(dialog.get("body"), "3 messages will be deleted.")
        a.answer(kind="dialog", result="cancel")
        time.sleep(1)
        self.assertEqual(s.requests.since(mark, "deleteMessages"), [])
        self.assertTrue(t.visible("chat_selection_bar"), "cancelling keeps the selection")
        t.act({"cmd": "tap", "name": "selection_cancel"})
        self.assertTrue(wait_until(lambda: not t.visible("chat_selection_bar"), 5))
        self.assertTrue(all(s.rows()[i].get("selected") == "false" for i in picks))

    def test_4_delete_own_message_for_both_sides(self):
        s, a = self.s, self.a
        rows = s.rows()
        index = text_rows(rows, outgoing=True)[-1]
        message_id = int(rows[index]["id"])
        mark = s.requests.mark()
        a.pick(a.menu_for(index), "Delete")
        dialog = a.dialog("dialog", "Delete")
        self.assertEqual(dialog.get("body"), "Delete this message?")
        self.assertEqual(dialog.get("remember_me"), {"text": "Delete for Maya Patel", "checked": True})
        a.answer(kind="dialog", result="confirm")

        def deleted():
            return s.requests.since(mark, "deleteMessages")
        self.assertTrue(wait_until(deleted, 10), "no deleteMessages")
        request = deleted()[0][1]
        self.assertEqual(request.get("chat_id"), MAYA)
        self.assertEqual(request.get("message_ids"), [message_id])
        self.assertTrue(request.get("revoke"))
        self.assertTrue(wait_until(lambda: s.index_of(message_id) < 0, 10), "the row goes")


@unittest.skipIf(DemoSession is None, NO_HARNESS)
class Pictures(unittest.TestCase):
    """The menu, the forward picker, selection mode and the delete confirmation, per theme."""

    def pictures(self, theme):
        out = artifacts_dir()
        s = DemoSession(theme=theme)
        try:
            s.start()
            a, t = Actions(s), s.tree

            def shot(name):
                path = os.path.join(out, "%s_%s.png" % (name, theme))
                if os.path.exists(path):
                    os.remove(path)
                t.screenshot(path)
                self.assertTrue(os.path.getsize(path) > 0, path)

            s.open_chat(MAYA, title="Maya Patel")
            rows = s.rows()
            incoming = text_rows(rows, outgoing=False)
            menu = a.menu_for(incoming[-1])
            shot("menu")
            a.pick(menu, "Forward")
            a.dialog("list_dialog", "Forward to")
            shot("forward_picker")
            a.answer(kind="list_dialog", result="cancel")

            a.long_press(incoming[-2])
            self.assertTrue(wait_until(lambda: t.visible("chat_selection_bar"), 5))
            a.bubble_tap(incoming[-1])
            self.assertTrue(wait_until(lambda: t.text_of("selection_count") == "2 selected", 5))
            shot("selection")
            t.act({"cmd": "tap", "name": "selection_delete"})
            a.dialog("dialog", "Delete")
            shot("selection_delete")
            a.answer(kind="dialog", result="cancel")
        finally:
            s.cleanup()

    def test_dark(self):
        self.pictures("dark")

    def test_bright(self):
        self.pictures("bright")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
