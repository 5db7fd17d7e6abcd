"""The chat list and the open chat keep up with what happens to a chat, end to end (demo account,
real wirehost, simulated library): an edit of a chat's last message reaches the chat list's
preview, from the open chat and, drawn in both themes, for a chat that is not open; a group never shows the call button (also while its details are late), a sent message
offers "Pin message" even where the library says it cannot be pinned, a message that arrives
already reacted to shows its reaction at once, and the pinned banner
follows the deletion of the pinned message (no jump to a message that is gone). The "Join to
comment" bar shows in a discussion group the user has left, as high as the composer's buttons.
Pictures of the pinned banner, the arrived reaction and the join bar in both themes go to <build>/screenshots/chat_gaps/.
"""
import json
import os
import tempfile
import time
import unittest

from corvid_harness import Picture, SystemUi, find_node, screenshot_dir, started_demo_session, wait_until

MAYA = 1001
SOFIA = 1005
BERLIN = -1000000000602  # a supergroup the user is a plain member of
CORVID_NEWS = -1000000000603  # a channel whose posts have comments
CORVID_NEWS_CHAT = -1000000000604  # its discussion group
FIRE = "\U0001F525"
DEMO_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "scenarios", "demo.json")


def pictures():
    return screenshot_dir("chat_gaps")


class Gaps:
    """Probe helpers over one started session."""

    def __init__(self, session):
        self.s = session
        self.t = session.tree
        self.ui = SystemUi(session.tree)

    def node(self, name):
        return find_node(self.t.try_probe({"cmd": "tree", "all": True}).get("tree", {}), name)

    def in_row(self, list_name, index, name):
        """The node of that name inside the list's item of row `index`."""
        return find_node(self.t.try_probe({"cmd": "tree", "name": list_name}).get("tree", {}), name, row=index)

    def chat_row(self, chat_id):
        for row in self.s.rows(self.s.CHATS):
            if str(row.get("id")) == str(chat_id):
                return row
        return {}

    def menu_items(self, index):
        self.s.tap_in_row(index, "msg_bubble")
        return self.ui.dialog("list_dialog", "Message")["items"]

    def cancel_menu(self):
        self.ui.answer(kind="list_dialog", result="cancel")
        wait_until(lambda: not [d for d in self.ui.open_uis() if d.get("title") == "Message"], 5)

    def pinned_text(self):
        panel = self.node("chat_pinned_panel")
        if not panel or not panel.get("visible"):
            return None
        return self.t.text_of("pinned_header_label")

    def events(self, event_type, **members):
        return [e for e in self.t.events(event_type) if all(str(e.get(k)) == str(v) for k, v in members.items())]

    def screenshot(self, name):
        # Toasts and dialogs dim the picture: they are let go first.
        wait_until(lambda: not self.ui.open_uis(), 15)
        path = os.path.join(pictures(), name)
        self.t.screenshot(path)
        return path


class ChatGapsDark(unittest.TestCase):
    theme = "dark"

    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session(theme=cls.theme)
        cls.g = Gaps(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def test_1_an_edited_last_message_changes_the_chat_list_preview(self):
        s, g = self.s, self.g
        s.open_chat(MAYA, title="Maya Patel")
        last = s.rows()[-1]
        last_id = int(last["id"])
        self.assertEqual(int(g.chat_row(MAYA).get("last_message_id", 0)), last_id)
        edited = "Changed my mind: Thursday at 7"
        s.control.send({"cmd": "edit_message", "chat_id": MAYA, "message_id": last_id, "text": edited})
        self.assertTrue(wait_until(lambda: s.rows()[-1].get("text") == edited, 10), s.rows()[-1])
        self.assertTrue(wait_until(lambda: g.chat_row(MAYA).get("last_text") == edited, 5), g.chat_row(MAYA))
        s.back_to_list()
        self.assertEqual(g.chat_row(MAYA).get("last_text"), edited)

    def test_2_a_group_shows_no_call_button_while_its_details_are_late(self):
        s, g = self.s, self.g
        s.open_chat(MAYA, title="Maya Patel")
        self.assertTrue(wait_until(lambda: s.tree.visible("chat_call"), 5), "a private chat has the call button")
        s.control.send({"cmd": "fault", "request": "getSupergroupFullInfo", "delay_ms": 4000})
        try:
            asked = len(s.requests.since(0, "getSupergroupFullInfo"))
            s.back_to_list()
            s.tap_chat(BERLIN)
            seen, opened = [], time.monotonic()
            while time.monotonic() - opened < 3.5:
                if s.tree.visible("chat_screen") and s.chat_title() == "Berlin Flat Hunting":
                    seen.append(s.tree.visible("chat_call"))
                time.sleep(0.1)
            self.assertTrue(seen, "the group's page did not show")
            self.assertFalse(any(seen), "the call button showed in a group while its details were late")
            self.assertGreater(len(s.requests.since(0, "getSupergroupFullInfo")), asked,
                               "the group's details were asked for")
            # Its details arrive: still no call button.
            self.assertTrue(wait_until(lambda: g.events("chat_info", chat_id=BERLIN), 10))
            time.sleep(0.3)
            self.assertFalse(s.tree.visible("chat_call"))
        finally:
            s.control.send({"cmd": "clear_faults"})

    def test_3_a_sent_message_offers_pin_even_without_the_right_to_pin(self):
        s, g = self.s, self.g
        s.open_chat(BERLIN, title="Berlin Flat Hunting")
        rows = s.rows()
        index = next(i for i in range(len(rows) - 1, -1, -1)
                     if rows[i].get("content_type") == "messageText" and not rows[i].get("sending_state")
                     and int(rows[i].get("reply_to_message_id") or 0) == 0 and int(rows[i]["id"]) > 0)
        message_id = int(rows[index]["id"])
        g.menu_items(index)
        g.cancel_menu()
        self.assertTrue(wait_until(lambda: g.events("message_properties", chat_id=BERLIN, id=message_id), 10))
        props = g.events("message_properties", chat_id=BERLIN, id=message_id)[-1]
        self.assertIs(props.get("can_be_pinned"), False, props)
        # The properties are in: the menu built from them offers the pin.
        items = g.menu_items(index)
        self.assertIn("Pin message", items)
        mark = s.requests.mark()
        toasts = len(g.ui.toasts())
        g.ui.answer(kind="list_dialog", index=items.index("Pin message"))
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "pinChatMessage"), 10))
        # A plain member may not pin here: the library's refusal is told.
        self.assertTrue(wait_until(lambda: any(t and t not in ("Pinning\u2026", "Pinned")
                                               for t in g.ui.toasts()[toasts:]), 10), g.ui.toasts()[toasts:])


class PinnedBanner(unittest.TestCase):
    """The pinned banner follows the deletion of its message, and a message that arrives with
    reactions shows them, pictured in one theme."""
    theme = "dark"

    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session(theme=cls.theme)
        cls.g = Gaps(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def test_a_closed_chats_edit_changes_its_row(self):
        """With the chat list on screen, an edit of Sofia's last message (her chat not open)
        changes her row's preview in place, drawn."""
        s, g, t = self.s, self.g, self.s.tree
        self.assertTrue(t.visible("chat_list_screen"))
        index = s.index_of(SOFIA, name=s.CHATS)
        self.assertGreaterEqual(index, 0)
        self.assertTrue(s.bring_into_view(index, name=s.CHATS))
        last_id = int(g.chat_row(SOFIA)["last_message_id"])
        before = Picture(g.screenshot("closed_chat_before_edit_%s.png" % self.theme))
        edited = "Edited while the list showed (%s)" % self.theme
        s.control.send({"cmd": "edit_message", "chat_id": SOFIA, "message_id": last_id, "text": edited})
        self.assertTrue(wait_until(lambda: g.chat_row(SOFIA).get("last_text") == edited, 10), g.chat_row(SOFIA))
        self.assertEqual(s.index_of(SOFIA, name=s.CHATS), index, "the row stays where it is")

        def preview():
            return g.in_row(s.CHATS, index, "preview") or {}
        self.assertTrue(wait_until(lambda: preview().get("text") == edited, 10), preview())
        label = preview()
        after = Picture(g.screenshot("closed_chat_after_edit_%s.png" % self.theme))
        changed = sum(1 for y in range(label["y"], label["y"] + label["h"])
                      for x in range(label["x"], label["x"] + label["w"]) if before.rgb(x, y) != after.rgb(x, y))
        self.assertGreater(changed, 50, "the preview's pixels did not change")

    def test_an_arriving_message_shows_the_reactions_it_comes_with(self):
        """A message that reaches the open chat already reacted to shows its reaction at once,
        as a row of a history page does, drawn."""
        s, g = self.s, self.g
        s.open_chat(MAYA, title="Maya Patel")
        text = "Reacted to before it arrived (%s)" % self.theme
        reaction = {"@type": "messageReaction", "type": {"@type": "reactionTypeEmoji", "emoji": FIRE},
                    "total_count": 3, "is_chosen": False, "used_sender_id": None, "recent_sender_ids": []}
        reactions = {"@type": "messageReactions", "reactions": [reaction], "are_tags": False,
                     "paid_reactors": [], "can_get_added_reactions": False}
        info = {"@type": "messageInteractionInfo", "view_count": 0, "forward_count": 0, "reply_info": None,
                "reactions": reactions}
        s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "text": text,
                        "message": {"interaction_info": info}})
        self.assertTrue(wait_until(lambda: s.rows()[-1].get("text") == text, 10), s.rows()[-1])
        row = s.rows()[-1]
        self.assertEqual([(r.get("emoji"), r.get("count")) for r in row.get("reactions") or []], [(FIRE, 3)], row)
        index = s.index_of(int(row["id"]))
        self.assertTrue(s.bring_into_view(index))

        def chip():
            return g.in_row(s.MESSAGES, index, "msg_reaction_chip_0") or {}
        self.assertTrue(wait_until(lambda: chip().get("visible"), 10), chip())
        box = chip()
        picture = Picture(g.screenshot("arrived_with_reactions_%s.png" % self.theme))
        colours = {picture.rgb(x, y) for y in range(box["y"], box["y"] + box["h"])
                   for x in range(box["x"], box["x"] + box["w"])}
        self.assertGreater(len(colours), 4, "the chip's emoji and count are not drawn")

    def test_the_banner_follows_the_deletion_of_its_message(self):
        s, g, t = self.s, self.g, self.s.tree
        s.open_chat(MAYA, title="Maya Patel")
        self.assertTrue(wait_until(lambda: g.pinned_text(), 10), "Maya's chat has a pinned message")
        older = g.pinned_text()
        text = "Pinned for a moment (%s)" % self.theme
        t.act({"cmd": "type", "name": "composer_text", "text": text, "replace": True})
        t.act({"cmd": "tap", "name": "composer_action"})

        def sent():
            return [r for r in s.rows()
                    if r.get("text") == text and not r.get("sending_state") and int(r["id"]) > 0]
        self.assertTrue(wait_until(sent, 15), s.rows()[-3:])
        message_id = int(sent()[-1]["id"])
        index = s.index_of(message_id)
        items = g.menu_items(index)
        g.ui.answer(kind="list_dialog", index=items.index("Pin message"))
        self.assertTrue(wait_until(lambda: g.pinned_text() == text, 10), g.pinned_text())
        before = g.screenshot("pinned_banner_%s.png" % self.theme)
        self.assertTrue(os.path.getsize(before) > 0)

        # The message goes (from another device): the banner shows the chat's pinned message
        # before it, which the backend was asked for again.
        mark = s.requests.mark()
        s.control.send({"cmd": "delete_messages", "chat_id": MAYA, "message_ids": [message_id]})
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "getChatPinnedMessage", chat_id=MAYA), 10),
                        "the pinned message was not asked for again")
        self.assertTrue(wait_until(lambda: g.pinned_text() == older, 10), g.pinned_text())
        self.assertEqual(s.index_of(message_id), -1)
        g.screenshot("pinned_banner_after_deletion_%s.png" % self.theme)

        # A tap on the banner goes to the message it shows, which exists.
        pinned = g.events("pinned_message", chat_id=MAYA)[-1]
        self.assertNotEqual(int(pinned["id"]), message_id)
        log_before = t.log()
        t.act({"cmd": "tap", "name": "pinned_header_label"})
        self.assertTrue(wait_until(lambda: s.index_of(pinned["id"]) >= 0, 15), "the jump did not load the message")
        self.assertTrue(wait_until(lambda: s.index_of(pinned["id"]) in s.rows_on_screen(), 10))
        self.assertNotIn("give up", t.log().replace(log_before, ""))


class PinnedBannerBright(PinnedBanner):
    theme = "bright"


class JoinBar(unittest.TestCase):
    """The discussion group of Corvid News, left by the user: its comments show "Join to
    comment" in the composer's place, pictured in one theme."""
    theme = "dark"

    @classmethod
    def setUpClass(cls):
        with open(DEMO_SCENARIO, encoding="utf-8") as f:
            scenario = json.load(f)
        for chat in scenario["chats"]:
            if chat.get("group_id") == 604:
                chat["status"] = "left"
        cls.scenario_dir = tempfile.mkdtemp(prefix="corvid-join-")
        path = os.path.join(cls.scenario_dir, "demo_left_discussion.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario, f, ensure_ascii=False)
        cls.s = started_demo_session(scenario=path, theme=cls.theme)
        cls.g = Gaps(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()
        for name in os.listdir(cls.scenario_dir):
            os.unlink(os.path.join(cls.scenario_dir, name))
        os.rmdir(cls.scenario_dir)

    def test_comments_of_a_left_group_show_the_join_bar(self):
        s, g, t = self.s, self.g, self.s.tree
        s.open_chat(CORVID_NEWS, title="Corvid News")
        rows = s.rows()
        post = next(i for i in range(len(rows) - 1, -1, -1) if int(rows[i].get("reply_count") or 0) >= 1)
        s.tap_in_row(post, "msg_comments_btn")
        self.assertTrue(wait_until(lambda: s.chat_title() == "Comments", 10), s.chat_title())
        self.assertTrue(wait_until(lambda: t.visible("composer_join_to_comment"), 10), "no join bar")
        self.assertFalse(t.visible("composer_row"))
        bar = g.node("composer_join_to_comment")
        # As high as the composer's square buttons: 64 at scale 1, kept within 60..84.
        self.assertTrue(60 <= bar["h"] <= 84, bar)
        texts = []

        def collect(node):
            texts.append(node.get("text"))
            for child in node.get("children", []):
                collect(child)
        collect(bar)
        self.assertIn("Join to comment", texts)
        g.screenshot("join_bar_%s.png" % self.theme)


class JoinBarBright(JoinBar):
    theme = "bright"


if __name__ == "__main__":
    unittest.main()
