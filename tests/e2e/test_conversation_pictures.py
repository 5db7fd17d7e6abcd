"""Pictures of the chat page for people to look at, in both themes: a row of every content
kind, a comment thread and an empty chat (demo account, real wirehost, simulated library).
They are saved under <build>/screenshots/conversation/ and not compared with anything; the
test checks only that each picture was taken of what it names."""
import os
import sys
import unittest

from corvid_harness import DemoSession, screenshot_dir, wait_until

STEP = 1 << 20
CORVID_DEV = -1000000000601
CORVID_NEWS = -1000000000603
SHORT_CHAT = 1017  # "Multi\nLine Name": a short private chat, emptied for the empty-chat picture

# Picture name -> what a row must hold to show that kind.
KINDS = [
    ("text", lambda r: r.get("content_type") == "messageText" and not r.get("reply_to_message_id")
        and r.get("forwarded") != "true" and not r.get("reactions") and "http" not in r.get("text", "")),
    ("link", lambda r: "http" in r.get("text", "")),
    ("reply", lambda r: int(r.get("reply_to_message_id") or 0) > 0),
    ("forward", lambda r: r.get("forwarded") == "true"),
    ("reactions", lambda r: bool(r.get("reactions"))),
    ("photo", lambda r: r.get("media_type") == "photo"),
    ("video", lambda r: r.get("media_type") == "video"),
    ("voice", lambda r: r.get("media_type") == "voice"),
    ("file", lambda r: r.get("media_type") == "file"),
    ("video_note", lambda r: r.get("media_type") == "video_note"),
    ("service", lambda r: r.get("content_type", "").startswith("messageChat")
        or r.get("content_type") == "messagePinMessage"),
]


class ConversationPictures(unittest.TestCase):
    def pictures(self, theme):
        out = screenshot_dir("conversation")
        s = DemoSession(theme=theme)
        try:
            s.start()
            taken = []

            def shot(name):
                path = os.path.join(out, "%s_%s.png" % (name, theme))
                if os.path.exists(path):
                    os.remove(path)
                s.wait_for_pictures()
                s.tree.screenshot(path)
                self.assertTrue(os.path.getsize(path) > 0, path)
                taken.append(name)

            s.open_chat(CORVID_DEV, title="Corvid Dev")
            found = lambda rows: all(any(match(r) for r in rows) for _, match in KINDS)  # noqa: E731
            rows = s.page_back(until=found)
            missing = []
            for name, match in KINDS:
                index = next((i for i in range(len(rows) - 1, -1, -1) if match(rows[i])), -1)
                if index < 0:
                    missing.append(name)
                    continue
                self.assertTrue(s.bring_into_view(index), name)
                shot("kind_" + name)
            self.assertEqual(missing, [], "kinds without a row in Corvid Dev; content types seen: %s"
                             % sorted({r.get("content_type") for r in rows}))

            s.open_chat(CORVID_NEWS, title="Corvid News")
            shot("channel")
            post = next(i for i in range(len(s.rows()) - 1, -1, -1) if int(s.rows()[i].get("reply_count") or 0) > 0)
            s.tap_in_row(post, "msg_comments_btn")
            self.assertTrue(wait_until(lambda: s.chat_title() == "Comments" and len(s.rows()) > 1, 15))
            shot("thread")

            s.open_chat(SHORT_CHAT)
            s.control.send({"cmd": "delete_messages", "chat_id": SHORT_CHAT,
                            "message_ids": [k * STEP for k in range(1, 31)], "is_permanent": True,
                            "from_cache": False})
            self.assertTrue(wait_until(lambda: not s.rows(), 10), s.ids())
            shot("empty_chat")
            return taken
        finally:
            s.cleanup()

    def test_dark_theme(self):
        self.pictures("dark")

    def test_light_theme(self):
        self.pictures("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
