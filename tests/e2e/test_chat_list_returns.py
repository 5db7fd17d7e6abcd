"""The chat list survives a failed load and follows chats that come back, and long texts arrive
whole, end to end (demo account, real wirehost, simulated library), in both themes:
- the library fails getChats twice at login: the interface says so once it keeps failing, asks
  again with a growing wait, and the list fills;
- a chat archived on another device loses its row; unarchived (added to the main list, then given
  its order) its row is back in its place; archived again, a new message in it brings it back;
- a text of 4,096 Cyrillic characters sent and one received show whole in their bubbles.
Pictures go to <build>/screenshots/chat_list_returns/.
"""
import json
import os
import tempfile
import time
import unittest

from corvid_harness import SystemUi, find_visible, screenshot_dir, started_demo_session, wait_until

SOFIA = 1005
DEMO_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "scenarios", "demo.json")


def full_length_text(phrase, last_word, length=4096):
    """A text of the library's greatest length: the phrase repeated, dots to fill, and a last
    word of its own so that a cut shows."""
    text = ""
    while len(text) + len(phrase) + 1 + len(last_word) <= length:
        text += phrase + " "
    return text + "." * (length - len(text) - 1 - len(last_word)) + " " + last_word


# 4,096 Cyrillic characters each (about 7,000 bytes).
LONG_SENT = full_length_text("\u041f\u0440\u0438\u0432\u0435\u0442, \u043a\u0430\u043a \u0434\u0435\u043b\u0430?", "\u043a\u043e\u043d\u0435\u0446")
LONG_RECEIVED = full_length_text("\u042f \u043f\u0440\u043e\u0447\u0438\u0442\u0430\u043b\u0430 \u0432\u0441\u0451.", "\u0444\u0438\u043d\u0438\u0448")


def pictures():
    return screenshot_dir("chat_list_returns")


def failing_scenario(folder):
    """The demo account whose first two getChats requests of the chat list fail."""
    with open(DEMO_SCENARIO, encoding="utf-8") as f:
        scenario = json.load(f)
    scenario["faults"] = [{"request": "getChats", "tag_prefix": "getChats:", "times": 2,
                           "error": {"code": 500, "message": "Internal Server Error"}}]
    path = os.path.join(folder, "failing_chat_list.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    return path


def main_position(order):
    return {"@type": "chatPosition", "list": {"@type": "chatListMain"}, "order": str(order), "is_pinned": False,
            "source": None}


class ChatListReturnsDark(unittest.TestCase):
    theme = "dark"

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.started = time.monotonic()
        cls.s = started_demo_session(theme=cls.theme, scenario=failing_scenario(cls.folder.name))
        cls.ui = SystemUi(cls.s.tree)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()
        cls.folder.cleanup()

    def screenshot(self, name):
        wait_until(lambda: not self.ui.open_uis(), 15)
        path = os.path.join(pictures(), "%s_%s.png" % (name, self.theme))
        self.s.tree.screenshot(path)
        return path

    def chat_ids(self):
        return [int(r.get("id", 0)) for r in self.s.rows(self.s.CHATS)]

    def chat_row(self, chat_id):
        return next((r for r in self.s.rows(self.s.CHATS) if int(r.get("id", 0)) == chat_id), {})

    def test_1_a_failed_load_at_login_is_asked_again_and_the_list_fills(self):
        s, t = self.s, self.s.tree
        failed = [e for e in t.events("chats_end") if "code" in e]
        self.assertEqual(len(failed), 2, t.events("chats_end"))
        self.assertEqual(failed[0].get("code"), 500)
        self.assertEqual(failed[0].get("message"), "Internal Server Error")
        self.assertTrue(wait_until(lambda: len(s.rows(s.CHATS)) >= 20, 20), len(s.rows(s.CHATS)))
        self.assertEqual(len(s.requests.since(0, "getChats")), 3)
        # One failure is not worth a word; the second is told with the wait before the next try.
        self.assertIn("Chats could not be loaded (Internal Server Error). Trying again in 4 s", self.ui.toasts())
        self.screenshot("list_after_failed_loads")

    def test_2_an_archived_chat_comes_back_in_its_place(self):
        s, t = self.s, self.s.tree
        s.back_to_list()
        before = self.chat_ids()
        self.assertIn(SOFIA, before)
        place = before.index(SOFIA)
        order = int(self.chat_row(SOFIA)["order"])
        # Archived on another device.
        s.control.send({"cmd": "update", "update": {"@type": "updateChatPosition", "chat_id": SOFIA,
                                                     "position": main_position(0)}},
                       {"cmd": "update", "update": {"@type": "updateChatAddedToList", "chat_id": SOFIA,
                                                    "chat_list": {"@type": "chatListArchive"}}})
        self.assertTrue(wait_until(lambda: SOFIA not in self.chat_ids(), 10), self.chat_ids())
        self.screenshot("archived")
        # Unarchived: added to the main list, then given its order.
        mark = s.requests.mark()
        reports = len([e for e in t.events("chat") if e.get("id") == SOFIA])
        s.control.send({"cmd": "update", "update": {"@type": "updateChatRemovedFromList", "chat_id": SOFIA,
                                                     "chat_list": {"@type": "chatListArchive"}}},
                       {"cmd": "update", "update": {"@type": "updateChatAddedToList", "chat_id": SOFIA,
                                                    "chat_list": {"@type": "chatListMain"}}},
                       {"cmd": "update", "update": {"@type": "updateChatPosition", "chat_id": SOFIA,
                                                    "position": main_position(order)}})
        self.assertTrue(wait_until(lambda: self.chat_ids() == before, 10), (before, self.chat_ids()))
        # The backend asked for the chat again and reported it whole.
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "getChat", chat_id=SOFIA), 10))
        self.assertTrue(wait_until(lambda: len([e for e in t.events("chat") if e.get("id") == SOFIA]) > reports, 10))
        self.assertEqual(self.chat_ids().index(SOFIA), place)
        self.assertTrue(s.bring_into_view(place, name=s.CHATS))
        self.screenshot("unarchived")

        # Archived again, then a message arrives whose last-message update carries its order.
        s.control.send({"cmd": "update", "update": {"@type": "updateChatPosition", "chat_id": SOFIA,
                                                     "position": main_position(0)}})
        self.assertTrue(wait_until(lambda: SOFIA not in self.chat_ids(), 10), self.chat_ids())
        text = "Back from the archive (%s)" % self.theme
        s.control.send({"cmd": "incoming_message", "chat_id": SOFIA, "sender_user_id": SOFIA, "text": text})
        self.assertTrue(wait_until(lambda: self.chat_row(SOFIA).get("last_text") == text, 10), self.chat_row(SOFIA))
        orders = [int(r.get("order") or 0) for r in s.rows(s.CHATS)]
        place = self.chat_ids().index(SOFIA)
        self.assertTrue(all(o >= orders[place] for o in orders[:place]), orders)
        self.assertTrue(s.bring_into_view(place, name=s.CHATS))
        self.screenshot("back_by_a_message")

    def test_3_long_cyrillic_texts_show_whole(self):
        s, t = self.s, self.s.tree
        s.open_chat(SOFIA)
        t.act({"cmd": "type", "name": "composer_text", "text": LONG_SENT})
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: [e for e in t.events("message") if e.get("text") == LONG_SENT], 15),
                        "the message after the send is not whole")
        self.assertTrue([e for e in t.events("message_new") if e.get("text") == LONG_SENT])
        s.control.send({"cmd": "incoming_message", "chat_id": SOFIA, "sender_user_id": SOFIA,
                        "text": LONG_RECEIVED})
        self.assertTrue(wait_until(lambda: [e for e in t.events("message_new") if e.get("text") == LONG_RECEIVED],
                                   10), "the received message is not whole")

        def texts():
            return [r.get("text") for r in s.rows()]
        self.assertTrue(wait_until(lambda: LONG_SENT in texts() and LONG_RECEIVED in texts(), 10))
        # Each bubble's label holds the whole text, its last word included.
        for text, name in ((LONG_SENT, "long_sent"), (LONG_RECEIVED, "long_received")):
            index = texts().index(text)
            self.assertTrue(s.bring_into_view(index))
            label = self.node_in_row(index, "msg_text")
            self.assertEqual(label.get("text"), text)
            self.assertTrue(label.get("visible"))
            self.assertGreater(label.get("h", 0), 1000, "a 4,096-character text takes many lines")
            self.screenshot(name)
        # The received text's end, its last word drawn at the bottom of the list.
        t.act({"cmd": "scroll", "name": s.MESSAGES, "position": "end"})
        wait_until(lambda: len(s.rows()) - 1 in s.rows_on_screen(), 5)
        self.screenshot("long_received_end")

    def node_in_row(self, index, name):
        return find_visible(self.s.tree.try_probe({"cmd": "tree", "name": self.s.MESSAGES}).get("tree", {}), name,
                            row=index) or {}


class ChatListReturnsBright(ChatListReturnsDark):
    theme = "bright"


if __name__ == "__main__":
    unittest.main()
