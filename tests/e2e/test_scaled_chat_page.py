"""The chat page at the interface scales a user can have (Small and Large as chosen on the
interface page, the automatic scale of the screen, and 1.3 through CORVID_UI_SCALE), in both
themes, on the real program (demo account, real wirehost, simulated library): the header shows a
private chat's title and its "last seen" date whole beside the avatar and the buttons; a tap
anywhere on the time line of a voice or a file row opens the message menu, and neither plays the
voice nor keeps a copy of the file; seven reactions on a voice message show five chips and "+2"
on one line; and while the record button is held, the lock box above the
recording bar shows its whole padlock. The microphone is the stand-in capture library. The
pictures are kept under <build>/screenshots/scaled_chat_page/ for people to look at."""
import math
import os
import re
import struct
import sys
import tempfile
import unittest
import wave

from corvid_harness import DemoSession, Picture, SystemUi, find_visible as find, screenshot_dir, wait_until

BUILD = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"]))))
FAKE_OPENAL = os.path.join(BUILD, "tests", "media", "libcorvid_fake_openal.so")
CHLOE = 1011         # Chloé Dubois's private chat
MULTI_LINE = 1017    # a person named "Multi\nLine Name", with a private chat
# How each scale is had: the saved setting of the interface page, none, or the override.
SCALES = {"small": ("setting", "small"), "auto": None, "1_3": ("override", "1.3"), "large": ("setting", "large")}
# A date and time in the status is the longest a private chat's subtitle gets.
LAST_SEEN = re.compile(r"^last seen \d{4}-\d\d-\d\d \d\d:\d\d$")
REACTIONS = ["\U0001F44D", "\u2764", "\U0001F525", "\U0001F602", "\U0001F389", "\U0001F62E", "\U0001F64F"]


def channels(rgb):
    return (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255


class ScaledChatPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = screenshot_dir("scaled_chat_page")
        cls.work = tempfile.TemporaryDirectory(prefix="corvid-scaled-")
        # What the stand-in microphone hears: a few seconds of a quiet tone.
        cls.tone = os.path.join(cls.work.name, "tone.wav")
        with wave.open(cls.tone, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(48000)
            w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(i * 0.05))) for i in range(48000 * 6)))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def shot(self, s, name):
        path = os.path.join(self.out, name + ".png")
        if os.path.exists(path):
            os.remove(path)
        s.tree.act({"cmd": "settle"})
        s.tree.screenshot(path)
        return Picture(path)

    def session(self, scale, theme):
        s = DemoSession(theme=theme)
        how = SCALES[scale]
        if how and how[0] == "setting":
            with open(os.path.join(s.tree.data, "ui_scale.txt"), "w") as f:
                f.write(how[1] + "\n")
        elif how:
            s.env["CORVID_UI_SCALE"] = how[1]
        if os.path.exists(FAKE_OPENAL):
            s.env.update({"CORVID_OPENAL_LIBRARY": FAKE_OPENAL, "FAKE_OPENAL_WAV": self.tone,
                          "FAKE_OPENAL_SPEED": "1", "CORVID_AUDIO_OUTPUT": "none"})
        return s

    def wait_toasts_gone(self, s):
        wait_until(lambda: not [u for u in SystemUi(s.tree).open_uis() if u.get("kind") == "toast"], 15)

    # -- the header ---------------------------------------------------------------------------
    def check_header(self, s, tag):
        s.control.send({"cmd": "user_status", "user_id": MULTI_LINE, "status": "offline"})
        s.open_chat(MULTI_LINE, title="Multi Line Name")
        t = s.tree
        self.assertTrue(wait_until(lambda: LAST_SEEN.match(t.text_of("chat_subtitle")), 10), t.text_of("chat_subtitle"))
        self.assertTrue(wait_until(lambda: t.visible("chat_call"), 10), "a private chat has the call button")
        self.wait_toasts_gone(s)
        self.shot(s, "header_" + tag)
        header = t.probe({"cmd": "tree", "name": "chat_header"})["tree"]
        title, subtitle = find(header, "chat_title"), find(header, "chat_subtitle")
        avatar, call = find(header, "chat_avatar_button"), find(header, "chat_call")
        self.assertTrue(title and subtitle and avatar and call, tag)
        for label in (title, subtitle):
            self.assertEqual(label.get("shown", label["text"]), label["text"], "cut in the header (%s)" % tag)
            self.assertGreaterEqual(label["x"], avatar["x"] + avatar["w"], tag)
            self.assertLessEqual(label["x"] + label["w"], call["x"], tag)
        self.assertEqual(title["text"], "Multi Line Name")

    # -- the time lines of voice and file rows --------------------------------------------------
    def menu_open(self, s):
        return [d for d in s.tree.try_probe({"cmd": "listDialogs"}).get("open", [])
                if d.get("kind") == "list_dialog" and d.get("title") == "Message"]

    def props(self, s):
        return s.tree.act({"cmd": "props", "name": s.MESSAGES}).get("props", {})

    def check_time_lines(self, s, tag):
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        s.control.send({"cmd": "incoming_message", "chat_id": CHLOE, "sender_user_id": CHLOE,
                        "document": {"name": "minutes.pdf", "mime": "application/pdf", "size": 24000}})
        self.assertTrue(wait_until(lambda: any(r.get("media_name") == "minutes.pdf" for r in s.rows()), 10))
        s.page_back(until=lambda rows: any(r.get("media_type") == "voice" for r in rows))
        self.wait_toasts_gone(s)
        ui = SystemUi(s.tree)
        toasts = len(ui.toasts())
        for kind, line_name in (("voice", "msg_voice_time_row"), ("file", "msg_file_time_row")):
            rows = s.rows()
            index = max(i for i, r in enumerate(rows) if r.get("media_type") == kind)
            self.assertTrue(s.bring_into_view(index), kind)
            s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "row": index})
            s.tree.act({"cmd": "settle"})
            line = find(s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"], line_name, index)
            self.assertIsNotNone(line, "%s row without its time line (%s)" % (kind, tag))
            # Its left end, under the icon's column, and its empty middle.
            for x in (line["x"] + 4, line["x"] + line["w"] // 3):
                s.tree.act({"cmd": "tap", "x": x, "y": line["y"] + line["h"] // 2})
                self.assertTrue(wait_until(lambda: self.menu_open(s), 10),
                                "a tap at x %d of the %s row's time line opened no menu (%s)"
                                % (x - line["x"], kind, tag))
                if x == line["x"] + 4:
                    self.shot(s, "%s_time_line_menu_%s" % (kind, tag))
                s.tree.act({"cmd": "answerDialog", "kind": "list_dialog", "result": "cancel"})
                self.assertTrue(wait_until(lambda: not self.menu_open(s), 10))
        self.assertEqual(int(self.props(s).get("voice_playing_file_id") or 0), 0, "the voice played (%s)" % tag)
        self.assertEqual([b for b in ui.toasts()[toasts:] if b.startswith("File saved")], [], tag)

    # -- reaction chips under a voice message -----------------------------------------------------
    def check_voice_chips(self, s, tag):
        """Seven reactions on a voice message: five chips and "+2" on one line, as under a short
        text, each whole inside the row under the bubble."""
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        s.page_back(until=lambda rows: any(r.get("media_type") == "voice" for r in rows))
        rows = s.rows()
        index = max(i for i, r in enumerate(rows) if r.get("media_type") == "voice")
        voice_id = int(rows[index]["id"])
        for i, emoji in enumerate(REACTIONS):
            s.control.send({"cmd": "reaction", "chat_id": CHLOE, "message_id": voice_id, "emoji": emoji,
                            "count": 120 - 7 * i})
        self.assertTrue(wait_until(lambda: len(s.rows()[s.index_of(voice_id)].get("reactions") or []) == 7, 10))
        index = s.index_of(voice_id)
        self.assertTrue(s.bring_into_view(index))
        s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "row": index})
        self.wait_toasts_gone(s)
        self.shot(s, "voice_chips_" + tag)
        tree = s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]
        outer = find(tree, "msg_reactions_outer", index)
        self.assertIsNotNone(outer, tag)
        chips = [find(tree, "msg_reaction_chip_%d" % i, index) for i in range(6)]
        self.assertTrue(all(chips), "a chip is hidden (%s)" % tag)
        self.assertEqual(find(chips[5], "msg_reaction_chip_lbl")["text"], "+2", tag)
        self.assertEqual(len({c["y"] for c in chips}), 1, "the chips take %d lines (%s)"
                         % (len({c["y"] for c in chips}), tag))
        for chip in chips:
            self.assertGreaterEqual(chip["x"], outer["x"], tag)
            self.assertLessEqual(chip["x"] + chip["w"], outer["x"] + outer["w"], "a chip is cut (%s)" % tag)

    # -- the recording lock box ------------------------------------------------------------------
    def check_lock_box(self, s, theme, tag):
        t = s.tree
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        # A short incoming message last: the lock box floats over the list's bare right side.
        s.control.send({"cmd": "incoming_message", "chat_id": CHLOE, "sender_user_id": CHLOE, "text": "ok"})
        self.assertTrue(wait_until(lambda: s.rows() and s.rows()[-1].get("text") == "ok", 10))
        last = s.size() - 1
        s.bring_into_view(last)
        t.act({"cmd": "scroll", "name": s.MESSAGES, "row": last})
        self.wait_toasts_gone(s)
        t.act({"cmd": "press", "name": "composer_action"})
        try:
            self.assertTrue(wait_until(lambda: t.visible("voice_lock_box"), 10), "no lock box (%s)" % tag)
            self.wait_toasts_gone(s)
            picture = self.shot(s, "lock_box_" + tag)
            box = find(t.probe({"cmd": "tree"})["tree"], "voice_lock_box")
            self.assertIsNotNone(box, tag)
            x0, y0, x1, y1 = box["x"], box["y"], box["x"] + box["w"] - 1, box["y"] + box["h"] - 1
            plain = picture.rgb(x0 + 1, y0 + 1)
            ink = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                   if sum(abs(a - b) for a, b in zip(channels(picture.rgb(x, y)), channels(plain))) > 150]
            self.assertTrue(ink, "no padlock in the lock box (%s)" % tag)
            xs, ys = [p[0] for p in ink], [p[1] for p in ink]
            # Whole: clear of the box's edges all round (a padlock cut by its image touches the
            # image's edges, 5 % of the box inside it), and as tall as its drawing (shackle and body).
            inset = max(2, box["w"] // 20 + 1)
            self.assertGreater(min(xs), x0 + inset, "padlock cut at its left (%s)" % tag)
            self.assertLess(max(xs), x1 - inset, "padlock cut at its right (%s)" % tag)
            self.assertGreater(min(ys), y0 + inset, "padlock cut at its top (%s)" % tag)
            self.assertLess(max(ys), y1 - inset, "padlock cut at its bottom (%s)" % tag)
            self.assertGreaterEqual(max(ys) - min(ys) + 1, box["h"] * 0.55, "padlock only in part (%s)" % tag)
        finally:
            t.act({"cmd": "release"})

    def check(self, scale, theme):
        tag = "%s_%s" % (scale, theme)
        s = self.session(scale, theme)
        try:
            s.start()
            with self.subTest("header", scale=scale, theme=theme):
                self.check_header(s, tag)
            with self.subTest("time lines", scale=scale, theme=theme):
                self.check_time_lines(s, tag)
            with self.subTest("voice chips", scale=scale, theme=theme):
                self.check_voice_chips(s, tag)
            if os.path.exists(FAKE_OPENAL):
                with self.subTest("lock box", scale=scale, theme=theme):
                    self.check_lock_box(s, theme, tag)
        finally:
            s.cleanup()

    def test_small(self):
        for theme in ("dark", "bright"):
            self.check("small", theme)

    def test_automatic(self):
        for theme in ("dark", "bright"):
            self.check("auto", theme)

    def test_1_3(self):
        for theme in ("dark", "bright"):
            self.check("1_3", theme)

    def test_large(self):
        for theme in ("dark", "bright"):
            self.check("large", theme)


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
