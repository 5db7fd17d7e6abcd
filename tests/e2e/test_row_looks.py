"""How message rows and the side menu look on the real program (demo account, real wirehost,
simulated library), in both themes, checked on the screenshots' pixels: emoji in colour and
Japanese in real glyphs (also after the program let go of the fonts' glyphs on leaving a
chat, which leaves the chat list's pixels as they were), the round video message without square corners
(also when selected, on the row's highlight), a photo and a video before their pictures as a
box of their size, voice and file
titles apart from their duration and size, the side menu hiding the list, and a short text
with its whole time at the interface scale 1.3; at the automatic scale and at 1.3, a long chat
title and a long file name cut with an ellipsis apart from the time and size beside them, and the
jump-to-newest button on its opaque disc over the messages. The pictures are kept under
<build>/screenshots/row_looks/ for people to look at."""
import os
import sys
import time
import unittest

from corvid_harness import DemoSession, Picture, SystemUi, find_visible as find, screenshot_dir, wait_until
from fit_checks import FitChecks

CHLOE = 1011  # Chloé Dubois's private chat
CORVID_DEV = -1000000000601
EMOJI = "\U0001F602\u2764\u2615"  # the text font has all three in black outlines
JAPANESE = "\u4eca\u65e5\u306f\u3044\u3044\u5929\u6c17\u3067\u3059\u306d"
MORNING = "Good morning everyone \u2615"
# The colour the window shows behind the message and chat lists.
LIST_BACKGROUND = {"dark": 0x121212, "bright": 0xF8F8F8}
# A selected row's highlight over the list.
SELECTED_ROW = {"dark": 0x172741, "bright": 0xDDE7F9}
# The box a photo or a video shows until its picture arrives.
MEDIA_PLACEHOLDER = {"dark": 0x1A1A1A, "bright": 0xE6E6E6}


def channels(rgb):
    return (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(channels(a), channels(b)))


def saturated(rgb):
    r, g, b = channels(rgb)
    high, low = max(r, g, b), min(r, g, b)
    # The bubbles and texts are grey or a faint cream (chroma 30 at most); emoji are coloured
    # (the cup's brown has a chroma of about 40).
    return high > 80 and high - low >= 36


class RowLooks(FitChecks, unittest.TestCase):
    def setUp(self):
        self.out = screenshot_dir("row_looks")

    def shot(self, s, name):
        path = os.path.join(self.out, name + ".png")
        if os.path.exists(path):
            os.remove(path)
        s.wait_for_pictures()
        s.tree.screenshot(path)
        return Picture(path)

    def messages_tree(self, s):
        return s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]

    def show_last(self, s, text):
        self.assertTrue(wait_until(lambda: any(r.get("text") == text for r in s.rows()), 10), text)
        index = max(i for i, r in enumerate(s.rows()) if r.get("text") == text)
        self.assertTrue(s.bring_into_view(index), text)
        return index

    def label_of(self, s, index):
        tree = self.messages_tree(s)
        return find(tree, "msg_text_inline", index) or find(tree, "msg_text", index)

    # -- the checks, one screen each ------------------------------------------------------------
    def check_emoji_and_japanese(self, s, theme):
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        for text in (JAPANESE, EMOJI):
            s.control.send({"cmd": "incoming_message", "chat_id": CHLOE, "sender_user_id": CHLOE, "text": text})
        self.assert_emoji_and_japanese_drawn(s, "emoji_japanese_" + theme, theme)

    def assert_emoji_and_japanese_drawn(self, s, name, theme):
        japanese, emoji = self.show_last(s, JAPANESE), self.show_last(s, EMOJI)
        self.assertTrue(wait_until(lambda: japanese in s.rows_on_screen(), 5))
        picture = self.shot(s, name)

        # Each of the three emoji has coloured pixels: none is drawn as a black outline.
        label = self.label_of(s, emoji)
        self.assertIsNotNone(label)
        third = label["w"] // 3
        for k in range(3):
            count = sum(1 for y in range(label["y"], label["y"] + label["h"])
                        for x in range(label["x"] + k * third, label["x"] + (k + 1) * third)
                        if saturated(picture.rgb(x, y)))
            self.assertGreater(count, 15, "emoji %d of %r drawn without colour (%s)" % (k, EMOJI, name))

        # Real glyphs: the columns of ink vary from glyph to glyph. Missing glyphs are drawn as
        # the same empty box each, whose columns hold only a few different ink counts.
        label = self.label_of(s, japanese)
        self.assertIsNotNone(label)
        background = picture.rgb(label["x"] + label["w"] - 1, label["y"])
        inks = set()
        for x in range(label["x"], label["x"] + label["w"]):
            inks.add(sum(1 for y in range(label["y"], label["y"] + label["h"])
                         if not near(picture.rgb(x, y), background, 40)))
        self.assertGreater(len(inks), 12, "Japanese drawn as boxes (%s): ink counts %s" % (name, sorted(inks)))

    def chat_list_labels(self, s):
        """The visible texts of the chat list with their places."""
        labels = set()

        def walk(node):
            if node.get("visible") is False:
                return
            if node.get("text") and node.get("w", 0) > 0 and node.get("h", 0) > 0:
                labels.add((node.get("name"), node["text"], node["x"], node["y"], node["w"], node["h"]))
            for child in node.get("children", []):
                walk(child)
        walk(s.tree.try_probe({"cmd": "tree", "name": s.CHATS}).get("tree", {}))
        return labels

    def check_drawn_alike_after_release(self, s, theme):
        """A second after leaving a chat the program lets go of the fonts' glyphs and the
        labels' laid-out texts: the chat list's texts are drawn as before it, and the chat's
        emoji and Japanese are drawn again."""
        s.back_to_list()
        # The login's toast floats over the list for a while.
        toasts = lambda: [ui for ui in SystemUi(s.tree).open_uis() if ui.get("kind") == "toast"]
        self.assertTrue(wait_until(lambda: not toasts(), 15), toasts())
        left, left_labels = self.shot(s, "chat_list_left_" + theme), self.chat_list_labels(s)
        time.sleep(3)
        s.tree.act({"cmd": "settle"})
        released, released_labels = self.shot(s, "chat_list_released_" + theme), self.chat_list_labels(s)
        # Only the texts: a chat's picture can arrive meanwhile.
        compared = left_labels & released_labels
        self.assertGreater(len(compared), 10, (theme, sorted(left_labels ^ released_labels)))
        differing = [text for _, text, x0, y0, w, h in sorted(compared)
                     if any(left.rgb(x, y) != released.rgb(x, y)
                            for y in range(max(0, y0), min(left.height, y0 + h))
                            for x in range(max(0, x0), min(left.width, x0 + w)))]
        self.assertEqual(differing, [], "texts drawn otherwise after the release (%s)" % theme)
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        self.assert_emoji_and_japanese_drawn(s, "emoji_japanese_released_" + theme, theme)

    def show_kind(self, s, kind):
        index = next(i for i in range(len(s.rows()) - 1, -1, -1) if s.rows()[i].get("media_type") == kind)
        self.assertTrue(s.bring_into_view(index), kind)
        return index

    def check_video_voice_file(self, s, theme):
        # The pictures take their time, so the rows show before them.
        s.control.send({"cmd": "fault", "request": "downloadFile", "delay_ms": 15000})
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        kinds = ("video_note", "voice", "file", "photo", "video")
        s.page_back(until=lambda rows: all(any(r.get("media_type") == k for r in rows) for k in kinds))
        self.check_media_placeholders(s, theme)

        index = self.show_kind(s, "video_note")
        picture = self.shot(s, "video_note_" + theme)
        self.check_jump_button(s, theme, "auto_" + theme, picture)
        box = find(self.messages_tree(s), "msg_video_note_mask", index)
        self.assertIsNotNone(box, "the video message shows no mask")
        x0, y0, x1, y1 = box["x"], box["y"], box["x"] + box["w"] - 1, box["y"] + box["h"] - 1
        for x, y in ((x0 + 1, y0 + 1), (x1 - 1, y0 + 1), (x0 + 1, y1 - 1), (x1 - 1, y1 - 1)):
            self.assertTrue(near(picture.rgb(x, y), LIST_BACKGROUND[theme]),
                            "corner (%d, %d) is %06x, the list is %06x (%s)"
                            % (x, y, picture.rgb(x, y), LIST_BACKGROUND[theme], theme))
        self.check_selected_video_note(s, theme, index)

        for kind, title, amount in (("voice", "msg_voice_label", "msg_voice_dur"),
                                    ("file", "msg_file_label", "msg_file_size")):
            index = self.show_kind(s, kind)
            self.shot(s, "%s_row_%s" % (kind, theme))
            tree = self.messages_tree(s)
            left, right = find(tree, title, index), find(tree, amount, index)
            self.assertTrue(left and right and right["text"], kind)
            self.assertGreaterEqual(right["x"] - (left["x"] + left["w"]), 8,
                                    "%s: %r touches %r" % (kind, left["text"], right["text"]))

    def check_media_placeholders(self, s, theme):
        """Before its picture, a photo and a video show a box of their size in the colour of a
        video's box, not a blank gap; the picture replaces it when it comes."""
        t = s.tree
        for kind, key in (("photo", "media_path"), ("video", "media_thumb_path")):
            rows = s.rows()
            waiting = [i for i, r in enumerate(rows) if r.get("media_type") == kind and not r.get(key)]
            self.assertTrue(waiting, "every %s's picture came before the check" % kind)
            index = waiting[-1]
            self.assertTrue(s.bring_into_view(index), kind)
            t.act({"cmd": "settle"})
            path = os.path.join(self.out, "%s_before_picture_%s.png" % (kind, theme))
            t.screenshot(path)
            picture = Picture(path)
            box = find(self.messages_tree(s), "msg_media_box", index)
            self.assertTrue(box and box["w"] > 100 and box["h"] > 100, (kind, box))
            # Corners and the middle of the upper half (a video's button sits in its middle).
            x0, y0, x1, y1 = box["x"], box["y"], box["x"] + box["w"] - 1, box["y"] + box["h"] - 1
            for x, y in ((x0 + 3, y0 + 3), (x1 - 3, y0 + 3), (x0 + 3, y1 - 3), (x1 - 3, y1 - 3),
                         ((x0 + x1) // 2, y0 + box["h"] // 4)):
                self.assertTrue(near(picture.rgb(x, y), MEDIA_PLACEHOLDER[theme]),
                                "%s at (%d, %d) before its picture is %06x, not the placeholder %06x (%s)"
                                % (kind, x, y, picture.rgb(x, y), MEDIA_PLACEHOLDER[theme], theme))
        s.control.send({"cmd": "clear_faults"})
        self.assertTrue(s.wait_for_pictures(30), "the pictures never replaced the placeholders")
        s.tree.screenshot(os.path.join(self.out, "video_after_picture_%s.png" % theme))

    def check_selected_video_note(self, s, theme, index):
        """Selected, the video message's corners take the row's highlight, as the rest of the
        row does, with no pale square of the list's colour around the circle."""
        t = s.tree
        t.act({"cmd": "longpress", "list": s.MESSAGES, "row": index, "name": "msg_media_box"})
        self.assertTrue(wait_until(lambda: t.visible("chat_selection_bar") and s.row(index).get("selected") == "true",
                                   5), "the long press did not select the video message")
        t.act({"cmd": "settle"})
        picture = self.shot(s, "video_note_selected_" + theme)
        tree = self.messages_tree(s)
        box, root = find(tree, "msg_video_note_mask", index), find(tree, "msg_root", index)
        self.assertTrue(box and root, "the selected video message is not on screen")
        # The row's own colour, at its far edge beside the circle.
        highlight = picture.rgb(root["x"] + root["w"] - 3, box["y"] + box["h"] // 2)
        self.assertTrue(near(highlight, SELECTED_ROW[theme]),
                        "the selected row is %06x, not the highlight %06x (%s)" % (highlight, SELECTED_ROW[theme], theme))
        x0, y0, x1, y1 = box["x"], box["y"], box["x"] + box["w"] - 1, box["y"] + box["h"] - 1
        for x, y in ((x0 + 1, y0 + 1), (x1 - 1, y0 + 1), (x0 + 1, y1 - 1), (x1 - 1, y1 - 1)):
            self.assertTrue(near(picture.rgb(x, y), highlight),
                            "corner (%d, %d) of the selected video message is %06x, the row %06x (%s)"
                            % (x, y, picture.rgb(x, y), highlight, theme))
        t.act({"cmd": "tap", "name": "selection_cancel"})
        self.assertTrue(wait_until(lambda: not t.visible("chat_selection_bar"), 5))

    def check_side_menu(self, s, theme):
        s.back_to_list()
        s.tree.act({"cmd": "tap", "path": ["chat_list_header", "menu_button"]})
        self.assertTrue(wait_until(lambda: (s.tree.try_probe({"cmd": "tree", "name": "sidebar"}).get("tree") or {})
                                   .get("visible"), 5), "the side menu did not open")
        picture = self.shot(s, "side_menu_" + theme)
        # Below its entries the menu is one plain colour, though chat rows lie behind it.
        sidebar = s.tree.probe({"cmd": "tree", "name": "sidebar"})["tree"]
        bottom = max(c["y"] + c["h"] for c in sidebar.get("children", [])) + 10
        plain = picture.rgb(sidebar["x"] + 5, sidebar["y"] + sidebar["h"] - 5)
        stray = [(x, y) for y in range(bottom, sidebar["y"] + sidebar["h"] - 1, 3)
                 for x in range(sidebar["x"], sidebar["x"] + sidebar["w"], 3) if picture.rgb(x, y) != plain]
        self.assertEqual(stray[:5], [], "the list shows through the side menu (%s)" % theme)
        s.tree.act({"cmd": "tap", "path": ["chat_list_header", "menu_button"]})

    def check_scaled_inline_row(self, theme):
        s = DemoSession(theme=theme)
        s.env["CORVID_UI_SCALE"] = "1.3"
        try:
            s.start()
            s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
            s.control.send({"cmd": "incoming_message", "chat_id": CHLOE, "sender_user_id": CHLOE, "text": MORNING})
            index = self.show_last(s, MORNING)
            self.shot(s, "inline_scale_1_3_" + theme)
            tree = self.messages_tree(s)
            bubble = find(tree, "msg_bubble", index)
            time = find(tree, "msg_time_inline", index) or find(tree, "msg_time", index)
            text = self.label_of(s, index)
            self.assertTrue(bubble and time and text and time["text"], (bubble, time))
            # Text and time lie inside the bubble, one after the other, not over its edge.
            self.assertLessEqual(time["x"] + time["w"], bubble["x"] + bubble["w"])
            self.assertLessEqual(text["x"] + text["w"], bubble["x"] + bubble["w"])
            if time["name"] == "msg_time_inline":
                self.assertLessEqual(text["x"] + text["w"], time["x"])
            self.check_message_texts(s, "scale_1_3_" + theme)
            self.check_long_chat_title(s, "scale_1_3_" + theme)
            self.check_long_file_name(s, "scale_1_3_" + theme)
        finally:
            s.cleanup()

    def looks(self, theme):
        s = DemoSession(theme=theme)
        try:
            s.start()
            self.check_emoji_and_japanese(s, theme)
            self.check_drawn_alike_after_release(s, theme)
            self.check_video_voice_file(s, theme)
            self.check_long_file_name(s, "auto_" + theme)
            self.check_long_chat_title(s, "auto_" + theme)
            self.check_message_texts(s, "auto_" + theme)
            self.check_list_end_under_bars(s, "auto_" + theme)
            self.check_side_menu(s, theme)
        finally:
            s.cleanup()
        self.check_scaled_inline_row(theme)

    def test_dark_theme(self):
        self.looks("dark")

    def test_bright_theme(self):
        self.looks("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
