"""Reading a conversation, end to end: corvid offscreen with the real wirehost and the
simulated library on the demo account. Opening a chat from the list, a burst of taps, paging
to the first message, a reply whose target is pages back, and live updates from the library's
control folder in the open chat.

The checks share one logged-in session and run in name order; each starts from the chat
list or opens what it needs itself."""
import re
import sys
import time
import unittest

from corvid_harness import log_since, started_demo_session, wait_until

STEP = 1 << 20
CORVID_DEV = -1000000000601  # supergroup, 400 messages, 30 unread, a reply to its 151st message
FAMILY = -502
WEEKEND_HIKERS = -501
MAYA = 1001


def ascending_without_duplicates(ids):
    return all(a < b for a, b in zip(ids, ids[1:]))


class ReadingAConversation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session()

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def setUp(self):
        self.t = self.s.tree

    # -- opening -------------------------------------------------------------------------------
    def test_1_open_group_shows_its_newest_page(self):
        s, t = self.s, self.t
        s.back_to_list()
        mark = s.requests.mark()
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        self.assertTrue(t.visible("chat_screen"))
        self.assertFalse(t.visible("chat_list_screen"))
        self.assertTrue(wait_until(lambda: re.fullmatch(r"\d+ members(, \d+ online)?", s.tree.text_of("chat_subtitle")),
                                   10), "subtitle %r" % t.text_of("chat_subtitle"))

        rows = s.rows()
        ids = [int(r["id"]) for r in rows]
        self.assertGreater(len(ids), 1)
        self.assertTrue(ascending_without_duplicates(ids), ids)
        self.assertEqual(ids[-1], 400 * STEP, "the newest message ends the list")
        newest_incoming = max(int(r["id"]) for r in rows if r.get("outgoing") != "true")

        def viewed():
            return [r for _, r in s.requests.since(mark, "viewMessages", CORVID_DEV)
                    if newest_incoming in r.get("message_ids", [])]
        self.assertTrue(wait_until(viewed, 10), "no viewMessages for %d" % newest_incoming)
        self.assertEqual(len(s.requests.since(mark, "openChat", CORVID_DEV)), 1)
        self.assertEqual(len(s.requests.since(mark, "getChatHistory", CORVID_DEV)), 1,
                         s.requests.since(mark, "getChatHistory"))
        self.assertEqual(s.rows_on_screen()[-1], len(ids) - 1, "the list shows its newest row")

    def test_2_taps_in_quick_succession_open_only_the_last_chat(self):
        s, t = self.s, self.t
        targets = [FAMILY, WEEKEND_HIKERS, MAYA]
        fast_enough = False
        for attempt in range(10):
            s.back_to_list()
            before = t.log()
            mark = s.requests.mark()
            indexes = [s.index_of(c, name=s.CHATS) for c in targets]
            s.show_row(indexes[0], s.CHATS)
            began = time.monotonic()
            # The first tap puts the chat page over the list; the next two reach the list's rows
            # as a quick second and third tap would, before the first chat's "open" goes out.
            t.act({"cmd": "tap", "list": s.CHATS, "row": indexes[0]})
            for index in indexes[1:]:
                t.act({"cmd": "trigger", "name": s.CHATS, "row": index})
            if time.monotonic() - began < 0.25:
                fast_enough = True
                break  # otherwise the burst was too slow to test the debounce: try again
        if not fast_enough:
            self.skipTest("the machine is too busy to tap three times within 250 ms")
        # The last chat's page arrives; then the log holds exactly one open, for it.
        last = targets[-1]
        self.assertTrue(wait_until(lambda: "[event] history_end" in (log_since(before, t.log()) or ""), 20))
        gained = log_since(before, t.log())
        self.assertIsNotNone(gained)
        opens = re.findall(r"ui: open chat (-?\d+)\n", gained)
        self.assertEqual(opens, [str(last)], gained)
        self.assertEqual([r.get("chat_id") for _, r in s.requests.since(mark, "openChat")], [last])
        self.assertTrue(wait_until(lambda: s.chat_title() == "Maya Patel", 10), s.chat_title())

    # -- paging --------------------------------------------------------------------------------
    def test_3_scrolling_to_the_beginning_pages_to_the_first_message(self):
        s, t = self.s, self.t
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        s.watch()
        before = t.log()
        pages = 0
        while True:
            rows = s.rows()
            ids = [int(r["id"]) for r in rows]
            self.assertTrue(ascending_without_duplicates(ids), ids)
            if ids[0] == STEP:
                break
            self.assertLess(pages, 20, "paging does not reach the first message")
            changes_before = len(s.watched()["changes"])
            anchor = ids[0]
            t.act({"cmd": "scroll", "name": s.MESSAGES, "position": "beginning"})
            self.assertTrue(wait_until(lambda: len(s.rows()) > len(ids), 15),
                            "no older page after %d pages; log: %s" % (pages, t.log()[-800:]))
            pages += 1
            now = s.ids()
            added = len(now) - len(ids)
            changes = s.watched()["changes"][changes_before:]
            self.assertEqual([(c["kind"], c.get("index"), c["count"]) for c in changes if c["kind"] != "updated"],
                             [("block", 0, added)], "one insert at index 0 for the whole page")
            self.assertEqual(now[added:], ids, "the rows already shown stay as they were")
            # The row that was first on screen before the page is first on screen again.
            self.assertTrue(wait_until(lambda: s.model().get("firstVisible") == s.index_of(anchor), 5),
                            "first visible %s, anchor at %s" % (s.model().get("firstVisible"), s.index_of(anchor)))
        self.assertEqual(s.ids(), [STEP * k for k in range(1, 401)])

    def test_4_at_the_first_message_paging_stops(self):
        s, t = self.s, self.t
        if s.chat_title() != "Corvid Dev" or not s.ids() or s.ids()[0] != STEP:
            s.open_chat(CORVID_DEV, title="Corvid Dev")
            s.page_back()
        self.assertEqual(s.ids()[0], STEP)
        before = t.log()
        # One more pull at the top finds nothing older, and then nothing is asked any more.
        t.act({"cmd": "scroll", "name": s.MESSAGES, "row": 200})
        t.act({"cmd": "scroll", "name": s.MESSAGES, "position": "beginning"})
        def last_page():
            ends = [e for e in t.events("history_end") if int(e.get("chat_id", 0)) == CORVID_DEV]
            asked = s.requests.since(0, "getChatHistory", CORVID_DEV)
            return "last request %s; its end %s" % (asked[-1][1] if asked else None, ends[-1] if ends else None)
        self.assertTrue(wait_until(lambda: "[event] history_no_more" in (log_since(before, t.log()) or ""), 15),
                        last_page())
        mark = s.requests.mark()
        for _ in range(2):
            t.act({"cmd": "scroll", "name": s.MESSAGES, "row": 200})
            t.act({"cmd": "scroll", "name": s.MESSAGES, "position": "beginning"})
        # The older-page timer waits 150 ms; give it several times that before looking.
        time.sleep(1.0)
        self.assertEqual(s.requests.since(mark, "getChatHistory", CORVID_DEV), [])
        self.assertEqual(len(s.rows()), 400)

    def test_5_reply_to_an_unloaded_message_scrolls_to_it(self):
        s, t = self.s, self.t
        s.back_to_list()
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        target = 151 * STEP
        self.assertLess(target, s.ids()[0], "the target is not in the first page")
        reply = s.index_of(str(target), key="reply_to_message_id")
        self.assertGreaterEqual(reply, 0, "the demo's far reply is in the first page")
        s.tap_in_row(reply, "msg_reply_box")

        def target_on_screen():
            index = s.index_of(target)
            return index >= 0 and index in s.rows_on_screen()
        self.assertTrue(wait_until(target_on_screen, 20),
                        "target at %d, on screen %s; log: %s" % (s.index_of(target), s.rows_on_screen(),
                                                                t.log()[-800:]))
        self.assertTrue(ascending_without_duplicates(s.ids()))

    # -- live updates --------------------------------------------------------------------------
    def test_6_control_folder_updates_show_in_the_open_chat(self):
        s, t = self.s, self.t
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        newest = s.ids()[-1]

        s.control.send({"cmd": "incoming_message", "chat_id": CORVID_DEV, "sender_user_id": 1002,
                        "text": "Arrived while reading"})
        self.assertTrue(wait_until(lambda: s.rows()[-1].get("text") == "Arrived while reading", 10),
                        s.rows()[-1])
        arrived = int(s.rows()[-1]["id"])
        self.assertGreater(arrived, newest)
        self.assertTrue(wait_until(lambda: s.index_of(arrived) in s.rows_on_screen(), 10), "the new row is in view")

        s.control.send({"cmd": "edit_message", "chat_id": CORVID_DEV, "message_id": arrived,
                        "text": "Arrived, then edited"})
        self.assertTrue(wait_until(lambda: s.rows()[s.index_of(arrived)].get("text") == "Arrived, then edited", 10))

        s.control.send({"cmd": "reaction", "chat_id": CORVID_DEV, "message_id": arrived, "emoji": "🔥", "count": 3})

        def reacted():
            reactions = s.rows()[s.index_of(arrived)].get("reactions") or []
            return any(r.get("emoji") == "🔥" and r.get("count") == 3 for r in reactions)
        self.assertTrue(wait_until(reacted, 10), s.rows()[s.index_of(arrived)])

        # An outgoing message the peer has not read, then the peer reads everything: the row is
        # drawn again with the read mark.
        s.control.send({"cmd": "incoming_message", "chat_id": CORVID_DEV, "text": "Mine, unread",
                        "message": {"is_outgoing": True, "sender_id": {"@type": "messageSenderUser", "user_id": 1000}}})
        self.assertTrue(wait_until(lambda: s.rows()[-1].get("text") == "Mine, unread", 10), s.rows()[-1])
        mine = int(s.rows()[-1]["id"])
        self.assertEqual(s.rows()[-1].get("outgoing"), "true")
        s.watch()
        s.control.send({"cmd": "read_outbox", "chat_id": CORVID_DEV})
        self.assertTrue(wait_until(lambda: any(c["kind"] == "updated" and c.get("index") == s.index_of(mine)
                                               for c in s.watched()["changes"]), 10),
                        "the read row was not redrawn: %s" % s.watched()["changes"])
        read_events = [e for e in t.events("chat_read_outbox") if int(e.get("chat_id", 0)) == CORVID_DEV]
        self.assertTrue(read_events and int(read_events[-1]["last_read_outbox_message_id"]) >= mine)

        s.control.send({"cmd": "delete_messages", "chat_id": CORVID_DEV, "message_ids": [arrived],
                        "is_permanent": True, "from_cache": False})
        self.assertTrue(wait_until(lambda: s.index_of(arrived) < 0, 10))
        self.assertEqual(s.ids()[-1], mine)
        self.assertTrue(ascending_without_duplicates(s.ids()))


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
