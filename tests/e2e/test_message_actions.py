"""What the user does with messages, end to end (demo account, real wirehost, simulated
library): forwarding from the message menu (and a forward the library refuses), selecting
messages with a long press and taps, the delete confirmation for several messages and for the
user's own message in a private chat, replying from the menu (typed text survives, the send
replies to the message, the new bubble shows the reply box) and editing from the menu (the
edit goes out, the bubble follows; an edit the library refuses is told and comes back into
edit mode). Pictures of the menu, the forward picker, selection mode, the delete confirmation,
the reply and edit bars and the emoji panel go to <build>/artifacts/message_actions/ in both
themes."""
import os
import sys
import time
import unittest

from corvid_harness import DemoSession, ProbeError, SystemUi, started_demo_session, wait_until

CORVID_DEV = -1000000000601
MAYA = 1001


def artifacts_dir():
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"]))))
    path = os.path.join(build, "artifacts", "message_actions")
    os.makedirs(path, exist_ok=True)
    return path


class Actions(SystemUi):
    """Probe helpers for the system dialogs and toasts."""

    def __init__(self, session):
        super().__init__(session.tree)
        self.s = session

    def bubble_tap(self, index):
        self.s.tap_in_row(index, "msg_bubble")

    def show(self, index):
        if not self.s.bring_into_view(index):
            raise ProbeError("row %d did not come on screen" % index)

    def long_press(self, index):
        self.show(index)
        self.t.act({"cmd": "longpress", "list": self.s.MESSAGES, "row": index, "name": "msg_bubble"})
        # The rows ignore taps for a moment after a long press (its own lifting finger).
        time.sleep(0.8)

    def menu_for(self, index):
        self.bubble_tap(index)
        return self.dialog("list_dialog", "Message")

    def pick(self, menu, entry):
        self.assertIn(entry, menu["items"])
        self.answer(kind="list_dialog", index=menu["items"].index(entry))

    def composer_text(self):
        return self.t.text_of("composer_text")

    def type(self, text):
        self.t.act({"cmd": "type", "name": "composer_text", "text": text, "replace": True})

    def send(self):
        self.t.act({"cmd": "tap", "name": "composer_action"})

    @staticmethod
    def assertIn(item, items):
        if item not in items:
            raise AssertionError("%r not in %r" % (item, items))


def edit_bar_text(text):
    """The edit bar's words for a message: its trimmed text, 90 characters then "…"."""
    text = text.strip()
    return "Edit: " + (text if len(text) <= 90 else text[:90] + "\u2026")


def text_rows(rows, outgoing):
    return [i for i, r in enumerate(rows) if r.get("content_type") == "messageText" and not r.get("sending_state")
            and (r.get("outgoing") == "true") == outgoing and r.get("text", "").strip()]


class MessageActions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session()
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
        for bar, cancel in (("reply_bar", "reply_cancel"), ("edit_bar", "edit_cancel")):
            if s.tree.visible(bar):
                s.tree.act({"cmd": "tap", "name": cancel})
        s.tree.try_probe({"cmd": "type", "name": "composer_text", "text": "", "replace": True})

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

    def drawn_text(self, index, *names):
        """The text of the first shown control of these names inside a drawn row of the message
        list ("" when not drawn)."""
        self.s.show_row(index)
        tree = self.s.tree.try_probe({"cmd": "tree", "name": self.s.MESSAGES}).get("tree", {})
        found = []

        def walk(node, in_row):
            in_row = in_row or node.get("row") == index
            if in_row and node.get("name") in names and node.get("visible") and node.get("text"):
                found.append(node.get("text", ""))
            for child in node.get("children", []):
                walk(child, in_row)
        walk(tree, False)
        return found[0] if found else ""

    def test_5_reply_from_the_menu_keeps_typed_text_and_replies(self):
        s, a, t = self.s, self.a, self.s.tree
        rows = s.rows()
        index = next(i for i in reversed(text_rows(rows, outgoing=False))
                     if "\n" not in rows[i]["text"] and len(rows[i]["text"]) <= 90)
        target_id, target_text = int(rows[index]["id"]), rows[index]["text"]
        a.type("typed before the reply")
        a.pick(a.menu_for(index), "Reply")
        self.assertTrue(wait_until(lambda: t.visible("reply_bar"), 5))
        self.assertEqual(t.text_of("reply_label"), "Reply: " + target_text)
        self.assertEqual(a.composer_text(), "typed before the reply", "choosing a reply keeps the text")

        mark = s.requests.mark()
        a.send()

        def sent():
            return s.requests.since(mark, "sendMessage")
        self.assertTrue(wait_until(sent, 10), "no sendMessage")
        request = sent()[0][1]
        self.assertEqual(request["input_message_content"]["text"]["text"], "typed before the reply")
        self.assertEqual(request.get("reply_to", {}).get("@type"), "inputMessageReplyToMessage")
        self.assertEqual(request["reply_to"].get("message_id"), target_id)
        self.assertTrue(wait_until(lambda: not t.visible("reply_bar"), 5), "the reply bar goes after the send")
        self.assertEqual(a.composer_text(), "")

        def own_reply():
            for i, r in enumerate(s.rows()):
                if r.get("text") == "typed before the reply" and not r.get("sending_state") and int(r["id"]) > 0:
                    return i, r
            return None
        self.assertTrue(wait_until(own_reply, 10), "the sent reply's row")
        row_index, row = own_reply()
        self.assertEqual(str(row.get("reply_to_message_id")), str(target_id))
        self.assertTrue(wait_until(lambda: self.drawn_text(row_index, "msg_reply_label") == target_text, 5),
                        self.drawn_text(row_index, "msg_reply_label"))

    def own_text_row(self):
        # A bubble with a reply box takes a tap in its middle as a jump to the replied message.
        rows = self.s.rows()
        index = [i for i in text_rows(rows, outgoing=True) if int(rows[i].get("reply_to_message_id") or 0) == 0][-1]
        return index, int(rows[index]["id"]), rows[index]["text"]

    def start_edit(self, index, text):
        a, t = self.a, self.s.tree
        a.type("draft kept during the edit")
        a.pick(a.menu_for(index), "Edit")
        self.assertTrue(wait_until(lambda: t.visible("edit_bar"), 5))
        self.assertEqual(t.text_of("edit_label"), edit_bar_text(text))
        self.assertEqual(a.composer_text(), text)

    def test_6_edit_from_the_menu_goes_out_and_the_bubble_follows(self):
        s, a = self.s, self.a
        index, message_id, text = self.own_text_row()
        self.start_edit(index, text)
        mark, toasts = s.requests.mark(), len(a.toasts())
        a.type("edited from the menu")
        a.send()

        def edited():
            return s.requests.since(mark, "editMessageText")
        self.assertTrue(wait_until(edited, 10), "no editMessageText")
        request = edited()[0][1]
        self.assertEqual(request.get("chat_id"), MAYA)
        self.assertEqual(request.get("message_id"), message_id)
        self.assertEqual(request["input_message_content"]["text"]["text"], "edited from the menu")
        self.assertTrue(a.wait_toast("Editing\u2026", toasts), a.toasts()[toasts:])
        self.assertFalse(s.tree.visible("edit_bar"))
        self.assertEqual(a.composer_text(), "draft kept during the edit", "the draft comes back after the edit")
        self.assertTrue(wait_until(lambda: s.rows()[s.index_of(message_id)].get("text") == "edited from the menu",
                                   10))
        bubble_text = ("msg_text", "msg_text_inline")
        self.assertTrue(wait_until(lambda: self.drawn_text(s.index_of(message_id), *bubble_text) ==
                                   "edited from the menu", 5), self.drawn_text(s.index_of(message_id), *bubble_text))

    def test_7_an_edit_the_library_refuses_is_told_and_returns_to_edit_mode(self):
        s, a, t = self.s, self.a, self.s.tree
        index, message_id, text = self.own_text_row()
        self.start_edit(index, text)
        s.control.send({"cmd": "fault", "request": "editMessageText", "times": 1,
                        "error": {"code": 400, "message": "MESSAGE_EDIT_TIME_EXPIRED"}})
        mark, toasts = s.requests.mark(), len(a.toasts())
        a.type("an edit that fails")
        a.send()
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "editMessageText"), 10), "no editMessageText")
        self.assertTrue(a.wait_toast("Edit failed: MESSAGE_EDIT_TIME_EXPIRED", toasts), a.toasts()[toasts:])
        self.assertTrue(wait_until(lambda: t.visible("edit_bar"), 5), "edit mode comes back")
        self.assertEqual(a.composer_text(), "an edit that fails")
        self.assertEqual(t.text_of("edit_label"), edit_bar_text(text))
        self.assertEqual(s.rows()[s.index_of(message_id)].get("text"), text, "the message keeps its text")
        # Cancelling the returned edit gives back what was typed before it.
        t.act({"cmd": "tap", "name": "edit_cancel"})
        self.assertTrue(wait_until(lambda: not t.visible("edit_bar"), 5))
        self.assertEqual(a.composer_text(), "draft kept during the edit")


class Pictures(unittest.TestCase):
    """The menu, the forward picker, selection mode, the delete confirmation, the reply and edit
    bars and the emoji panel, per theme."""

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
            t.act({"cmd": "tap", "name": "selection_cancel"})
            self.assertTrue(wait_until(lambda: not t.visible("chat_selection_bar"), 5))

            # The composer's bars and the emoji panel, with no toast dimming the page.
            def calm():
                wait_until(lambda: not a.open_uis(), 15)
            a.type("typed text")
            a.pick(a.menu_for(incoming[-1]), "Reply")
            self.assertTrue(wait_until(lambda: t.visible("reply_bar"), 5))
            calm()
            shot("reply_bar")
            t.act({"cmd": "tap", "name": "reply_cancel"})
            own = [i for i in text_rows(rows, outgoing=True) if int(rows[i].get("reply_to_message_id") or 0) == 0]
            a.pick(a.menu_for(own[-1]), "Edit")
            self.assertTrue(wait_until(lambda: t.visible("edit_bar"), 5))
            calm()
            shot("edit_bar")
            t.act({"cmd": "tap", "name": "edit_cancel"})
            t.act({"cmd": "tap", "name": "composer_emoji"})
            self.assertTrue(wait_until(lambda: t.visible("emoji_panel"), 5))
            calm()
            shot("emoji_panel")
        finally:
            s.cleanup()

    def test_dark(self):
        self.pictures("dark")

    def test_bright(self):
        self.pictures("bright")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
