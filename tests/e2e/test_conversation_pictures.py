"""Pictures of the chat page for people to look at, in both themes: a row of every content
kind, a comment thread and an empty chat (demo account, real wirehost, simulated library).
They are saved under <build>/screenshots/conversation/ and not compared with other pictures;
the test checks that each picture shows what it names: every row's content drawn where the
row is, a bubble in its theme's colour, the photo's own pixels, an empty list."""
import base64
import functools
import os
import sys
import time
import unittest

from corvid_harness import DemoSession, Picture, image_mismatches, one_colour_png, screenshot_dir, wait_until

STEP = 1 << 20
CORVID_DEV = -1000000000601
CORVID_NEWS = -1000000000603
SHORT_CHAT = 1017  # "Multi\nLine Name": a short private chat, emptied for the empty-chat picture

# The colour the window shows behind the message list, and the bubbles' colours (ARGB: the
# dark theme's bubbles let the list show through).
LIST_BACKGROUND = {"dark": 0x121212, "bright": 0xF8F8F8}
INCOMING_BUBBLE = {"dark": 0xB32A2A2A, "bright": 0xFFFFF8E1}
OUTGOING_BUBBLE = {"dark": 0xB32F5F88, "bright": 0xFFD7E6FF}
# Kinds whose row stands in a bubble of the message's side.
BUBBLED = ("text", "link", "reply", "forward", "reactions", "voice", "file")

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


@functools.lru_cache(maxsize=1)
def svg_photo_bytes():
    """An 800 x 600 SVG that draws a PNG of 16000 x 16000 pixels given inline."""
    png = base64.b64encode(one_colour_png(16000, 16000, (200, 30, 30))).decode("ascii")
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="800" height="600"><image x="0" y="0" width="800" height="600" '
            'xlink:href="data:image/png;base64,%s"/></svg>' % png).encode("ascii")


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) // 1024
    return 0


def channels(rgb):
    return (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(channels(a), channels(b)))


def over(argb, rgb):
    """The colour `argb` takes drawn over `rgb`."""
    alpha = (argb >> 24) / 255.0
    return sum(int(round(f * alpha + b * (1 - alpha))) << shift
               for f, b, shift in zip(channels(argb), channels(rgb), (16, 8, 0)))


def in_row(node, name, row, inside=None):
    """The first visible node of that name within the list row `row` (the row's item itself
    when `name` is None)."""
    if node.get("row", -1) >= 0:
        inside = node["row"]
        if name is None and inside == row and node.get("visible"):
            return node
    if name is not None and node.get("name") == name and node.get("visible") and inside == row:
        return node
    for child in node.get("children", []):
        found = in_row(child, name, row, inside)
        if found:
            return found
    return None


def clip(node, frame):
    """The part of a node's rectangle inside `frame`, as (x0, y0, x1, y1), end excluded."""
    x0, y0 = max(node["x"], frame["x"]), max(node["y"], frame["y"])
    x1 = min(node["x"] + node["w"], frame["x"] + frame["w"])
    y1 = min(node["y"] + node["h"], frame["y"] + frame["h"])
    return x0, y0, x1, y1


class ConversationPictures(unittest.TestCase):
    def assert_row_drawn(self, picture, tree, index, theme, label):
        """Where the row is, the picture shows more than the list's background."""
        item = in_row(tree, None, index)
        self.assertIsNotNone(item, "%s: row %d has no item on screen" % (label, index))
        x0, y0, x1, y1 = clip(item, tree)
        drawn = sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2)
                    if not near(picture.rgb(x, y), LIST_BACKGROUND[theme], 6))
        self.assertGreater(drawn, 150, "%s: row %d at %s is bare list background" % (label, index, (x0, y0, x1, y1)))

    def assert_bubble_colour(self, picture, tree, index, row, theme, label):
        """The bubble's inner margin, left and right of its middle, shows the bubble's colour
        of the message's side in the theme."""
        bubble = in_row(tree, "msg_bubble", index)
        self.assertIsNotNone(bubble, "%s: row %d shows no bubble" % (label, index))
        x0, y0, x1, y1 = clip(bubble, tree)
        self.assertGreater(y1 - y0, 8, (label, bubble))
        side = OUTGOING_BUBBLE if row.get("outgoing") == "true" else INCOMING_BUBBLE
        expected = over(side[theme], LIST_BACKGROUND[theme])
        for x in (x0 + 4, x1 - 5):
            y = (y0 + y1) // 2
            self.assertTrue(near(picture.rgb(x, y), expected, 4),
                            "%s: bubble at (%d, %d) is %06x, the %s bubble is %06x"
                            % (label, x, y, picture.rgb(x, y), theme, expected))

    def assert_photo_shown(self, picture, tree, index, label):
        """The photo's own pixels, scaled to its box, show where the box is on screen."""
        box = in_row(tree, "msg_media_img", index)
        self.assertTrue(box and box.get("hasImage"), "%s: row %d shows no photo: %s" % (label, index, box))
        samples, off = image_mismatches(picture, box, tree, "AspectFit", margin=0.05, steps=12)
        self.assertGreater(samples, 40, (label, box, tree))
        self.assertLessEqual(len(off), samples // 20, "%s: the photo's box does not show the photo: %s"
                             % (label, off[:5]))

    def assert_list_empty(self, picture, tree, theme, label):
        """The upper half of the list shows its background only (toasts show lower down)."""
        x0, y0, x1, y1 = clip(tree, tree)
        stray = [(x, y) for y in range(y0, y0 + (y1 - y0) // 2, 4) for x in range(x0, x1, 4)
                 if not near(picture.rgb(x, y), LIST_BACKGROUND[theme], 6)]
        self.assertEqual(stray[:5], [], "%s: the empty chat's list shows something" % label)

    def svg_photo(self, s, theme, shot):
        """A peer's "photo" that is an SVG of 800 x 600 drawing a PNG of 16000 x 16000: the row
        shows no picture, corvid grows by little and answers at once."""
        path = os.path.join(s.tree.root, "peer_photo_%s.jpg" % theme)
        with open(path, "wb") as f:
            f.write(svg_photo_bytes())
        pid = s.tree.pids_of("corvid")[0]
        before = resident_mb(pid)
        s.control.send({"cmd": "incoming_message", "chat_id": CORVID_DEV, "sender_user_id": 1002,
                        "photo": {"path": path, "width": 800, "height": 600}})
        self.assertTrue(wait_until(lambda: s.rows() and s.rows()[-1].get("media_w") == "800", 15),
                        s.rows()[-1:] if s.rows() else "no rows")
        index = len(s.rows()) - 1
        # Shown, the row asks for its file, which is here already.
        self.assertTrue(s.bring_into_view(index), "the SVG photo's row")
        self.assertTrue(wait_until(lambda: s.row(index).get("media_path") == path, 15), s.row(index))
        s.tree.act({"cmd": "settle"})
        started = time.monotonic()
        tree = s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]
        self.assertLess(time.monotonic() - started, 3, "corvid answers slowly after the SVG photo")
        image = in_row(tree, "msg_media_img", index)
        self.assertTrue(image, "the SVG photo's row shows no picture box")
        self.assertFalse(image.get("hasImage"), "the SVG photo is drawn: %s" % image)
        grown = resident_mb(pid) - before
        self.assertLess(grown, 150, "corvid grew by %d MB with the SVG photo on screen" % grown)
        path_shot = os.path.join(screenshot_dir("conversation"), "svg_photo_%s.png" % theme)
        s.tree.screenshot(path_shot)
        self.assertTrue(os.path.getsize(path_shot) > 0, path_shot)
        picture = Picture(path_shot)
        self.assert_row_drawn(picture, tree, index, theme, "svg_photo_" + theme)

    def pictures(self, theme):
        out = screenshot_dir("conversation")
        s = DemoSession(theme=theme)
        try:
            s.start()
            taken = []

            def shot(name, index=None):
                """The picture and the list's tree read right after it. With `index`, the
                picture is taken again while the row is not on it: the list puts its earlier
                first row back when an older page lands, which can be after the row was shown."""
                path = os.path.join(out, "%s_%s.png" % (name, theme))
                for _ in range(3):
                    if os.path.exists(path):
                        os.remove(path)
                    if index is not None:
                        self.assertTrue(s.bring_into_view(index), name)
                    s.wait_for_pictures()
                    s.tree.screenshot(path)
                    self.assertTrue(os.path.getsize(path) > 0, path)
                    tree = s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]
                    if index is None or in_row(tree, None, index):
                        break
                taken.append(name)
                return Picture(path), tree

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
                label = "kind_%s_%s" % (name, theme)
                picture, tree = shot("kind_" + name, index)
                self.assert_row_drawn(picture, tree, index, theme, label)
                if name in BUBBLED:
                    self.assert_bubble_colour(picture, tree, index, rows[index], theme, label)
                if name == "photo":
                    self.assert_photo_shown(picture, tree, index, label)
            self.assertEqual(missing, [], "kinds without a row in Corvid Dev; content types seen: %s"
                             % sorted({r.get("content_type") for r in rows}))

            self.svg_photo(s, theme, shot)

            s.open_chat(CORVID_NEWS, title="Corvid News")
            picture, tree = shot("channel")
            for index in s.rows_on_screen():
                self.assert_row_drawn(picture, tree, index, theme, "channel_" + theme)
            post = next(i for i in range(len(s.rows()) - 1, -1, -1) if int(s.rows()[i].get("reply_count") or 0) > 0)
            s.tap_in_row(post, "msg_comments_btn")
            self.assertTrue(wait_until(lambda: s.chat_title() == "Comments" and len(s.rows()) > 1, 15))
            picture, tree = shot("thread")
            for index in s.rows_on_screen():
                self.assert_row_drawn(picture, tree, index, theme, "thread_" + theme)

            s.open_chat(SHORT_CHAT)
            s.control.send({"cmd": "delete_messages", "chat_id": SHORT_CHAT,
                            "message_ids": [k * STEP for k in range(1, 31)], "is_permanent": True,
                            "from_cache": False})
            self.assertTrue(wait_until(lambda: not s.rows(), 10), s.ids())
            picture, tree = shot("empty_chat")
            self.assert_list_empty(picture, tree, theme, "empty_chat_" + theme)
            return taken
        finally:
            s.cleanup()

    def test_dark_theme(self):
        self.pictures("dark")

    def test_light_theme(self):
        self.pictures("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
