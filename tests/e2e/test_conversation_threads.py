"""Comment threads and slow answers, end to end (demo account, real wirehost, simulated
library): a channel post's comments open in the chat page and back returns to the post; a
late thread answer after another chat was opened changes nothing; a message that arrives
while the first page is still on its way ends the list."""
import sys
import unittest

from corvid_harness import started_demo_session, wait_until

STEP = 1 << 20
CORVID_NEWS = -1000000000603       # channel; every other post has comments
CORVID_NEWS_CHAT = -1000000000604  # its discussion group
FAMILY = -502
MAYA = 1001


class CommentThreads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session()

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def setUp(self):
        self.t = self.s.tree

    def post_with_comments(self):
        """Index of the newest post of the open channel that has comments."""
        rows = self.s.rows()
        for i in range(len(rows) - 1, -1, -1):
            if int(rows[i].get("reply_count") or 0) >= 1:
                return i
        self.fail("no post with comments in the first page")

    def toasts(self):
        return [e.get("body") for e in self.t.trace("toast") if e.get("event") == "show"]

    def test_1_comments_open_in_the_chat_page_and_back_returns_to_the_post(self):
        s, t = self.s, self.t
        s.open_chat(CORVID_NEWS, title="Corvid News")
        # The channel's pinned post shows over its messages.
        self.assertTrue(wait_until(lambda: t.visible("chat_pinned_panel"), 10))
        channel_pin = t.text_of("pinned_header_label")
        self.assertTrue(channel_pin)
        post_index = self.post_with_comments()
        post = int(s.rows()[post_index]["id"])
        comments = int(s.rows()[post_index]["reply_count"])
        toasts_before = len(self.toasts())
        mark = s.requests.mark()
        s.tap_in_row(post_index, "msg_comments_btn")
        self.assertTrue(wait_until(lambda: "Opening comments\u2026" in self.toasts()[toasts_before:], 10),
                        self.toasts())
        self.assertTrue(wait_until(lambda: s.chat_title() == "Comments", 10), s.chat_title())
        # The thread's rows: the post's copy in the discussion group and its comments.
        self.assertTrue(wait_until(lambda: len(s.rows()) >= comments, 10), s.rows())
        self.assertTrue(all(int(r["id"]) > 0 for r in s.rows()))
        self.assertNotIn(post, s.ids(), "the channel's rows were replaced by the thread's")
        # The thread shows its discussion chat's pinned message, which the demo's has none of:
        # the channel's is gone and stays gone.
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "getChatPinnedMessage", CORVID_NEWS_CHAT), 10))
        self.assertTrue(wait_until(lambda: not t.visible("chat_pinned_panel"), 5), t.text_of("pinned_header_label"))
        self.assertEqual(t.text_of("pinned_header_label"), "")

        t.act({"cmd": "tap", "name": "chat_back"})
        self.assertTrue(wait_until(lambda: s.chat_title() == "Corvid News", 10), s.chat_title())
        self.assertTrue(t.visible("chat_screen"))
        self.assertTrue(wait_until(lambda: t.text_of("pinned_header_label") == channel_pin, 10))

        def post_on_screen():
            index = s.index_of(post)
            return index >= 0 and index in s.rows_on_screen()
        self.assertTrue(wait_until(post_on_screen, 15), "post at %d, on screen %s" % (s.index_of(post),
                                                                                    s.rows_on_screen()))

    def test_2_late_thread_answer_after_another_chat_was_opened_changes_nothing(self):
        s, t = self.s, self.t
        s.open_chat(CORVID_NEWS, title="Corvid News")
        post_index = self.post_with_comments()
        s.control.send({"cmd": "fault", "request": "getMessageThread", "delay_ms": 2000, "times": 1})
        answers_before = len(t.events("thread_info"))
        s.tap_in_row(post_index, "msg_comments_btn")
        s.open_chat(MAYA, title="Maya Patel")
        maya_ids = s.ids()
        # The backend reports the late answer; a message sent after it reaches the interface
        # after it too, so once that message shows, the answer has been handled.
        self.assertTrue(wait_until(lambda: len(t.events("thread_info")) > answers_before, 15),
                        "the delayed thread answer never came")
        s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "text": "After the late answer"})
        self.assertTrue(wait_until(lambda: s.rows() and s.rows()[-1].get("text") == "After the late answer", 10))
        self.assertEqual(s.chat_title(), "Maya Patel")
        self.assertEqual(s.ids()[:-1], maya_ids)
        self.assertTrue(t.visible("chat_screen"))

    def test_3_message_arriving_during_the_first_page_ends_the_list(self):
        s, t = self.s, self.t
        s.back_to_list()
        s.control.send({"cmd": "fault", "request": "getChatHistory", "delay_ms": 1500, "times": 1})
        mark = s.requests.mark()
        s.tap_chat(FAMILY)
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "getChatHistory", FAMILY), 10))
        s.control.send({"cmd": "incoming_message", "chat_id": FAMILY, "sender_user_id": 1003,
                        "text": "Sent while the page was on its way"})
        self.assertTrue(wait_until(lambda: len(s.rows()) > 1, 15), t.log()[-800:])
        self.assertTrue(wait_until(lambda: s.rows()[-1].get("text") == "Sent while the page was on its way", 10),
                        s.rows()[-3:])
        ids = s.ids()
        self.assertTrue(all(a < b for a, b in zip(ids, ids[1:])), ids)
        self.assertEqual(len(ids), len(set(ids)))


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
