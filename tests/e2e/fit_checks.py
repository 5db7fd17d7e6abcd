"""Checks of what fits on the screen, shared by the row looks (automatic scale and 1.3) and the
screen fits (Small and Large): texts too long for their room end in an ellipsis at a whole
character apart from the text beside them, the jump-to-newest button stands on an opaque disc,
toasts hide what lies under them, and the composer stays within the window with any text.
Each check takes the picture it looks at and reads its pixels."""
import os
import time

from corvid_harness import Picture, SystemUi, find_visible as find, wait_until

ELLIPSIS = "\u2026"
# Cut in the Japanese at some scales, in the Latin at others.
LONG_TITLE = ("\u9031\u672b\u30cf\u30a4\u30ad\u30f3\u30b0\u90e8\u306e\u4ef2\u9593\u305f\u3061 "
              "(official group) Corvid Developers Lounge \U0001F525\u26f0\ufe0f")
LONG_FILE = "Quarterly_financial_report_2026_final_version_reviewed_by_the_board_of_directors.pdf"
CHLOE = 1011  # Chloé Dubois's private chat
# The jump button's disc: its fill and rim in each theme.
JUMP_FILL = {"dark": 0x2A2A2A, "bright": 0xFFFFFF}
JUMP_RIM = {"dark": 0x5C5C5C, "bright": 0xBDBDBD}
TOAST_FILL = 0x303030
SHORT_LINK = "see https://example.org/x now"
# A SHA-512 in hexadecimal: longer than a bubble's line at any scale.
LONG_HASH = ("cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
             "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e")
REACTIONS = ["\U0001F44D", "\u2764", "\U0001F525", "\U0001F602", "\U0001F389", "\U0001F62E", "\U0001F64F"]


def channels(rgb):
    return (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(channels(a), channels(b)))


def shot(s, folder, name):
    path = os.path.join(folder, name + ".png")
    if os.path.exists(path):
        os.remove(path)
    s.tree.act({"cmd": "settle"})
    s.tree.screenshot(path)
    return Picture(path)


def wait_toasts_gone(s, timeout=15):
    return wait_until(lambda: not [u for u in SystemUi(s.tree).open_uis() if u.get("kind") == "toast"], timeout)


class FitChecks:
    """Mixed into a unittest.TestCase; `self.out` is the folder of the pictures."""

    def assert_cut(self, label, what):
        """The label shows its text cut to its width with an ellipsis after whole characters."""
        self.assertIsNotNone(label, what)
        shown = label.get("shown", label.get("text"))
        self.assertTrue(shown.endswith(ELLIPSIS), "%s: %r shown whole or cut without an ellipsis" % (what, shown))
        kept = shown[:-1]
        self.assertTrue(kept and label["text"].startswith(kept), "%s: %r is not the start of %r"
                        % (what, shown, label["text"]))

    def assert_apart(self, picture, left, right, what, gap=6):
        """Nothing is drawn between the left label's edge and the right one's start."""
        self.assertGreaterEqual(right["x"] - (left["x"] + left["w"]), gap, "%s: %r touches %r"
                                % (what, left.get("shown"), right.get("text")))
        top, bottom = max(left["y"], right["y"]), min(left["y"] + left["h"], right["y"] + right["h"])
        plain = picture.rgb(left["x"] + left["w"], top)
        ink = [(x, y) for y in range(top, bottom) for x in range(left["x"] + left["w"], right["x"])
               if picture.rgb(x, y) != plain]
        self.assertEqual(ink[:5], [], "%s: drawn in the gap" % what)

    # -- 1: a long chat title in the chat list -------------------------------------------------
    def check_long_chat_title(self, s, tag):
        s.back_to_list()
        chat_id = int(s.rows(s.CHATS)[0]["id"])
        s.control.send({"cmd": "chat_title", "chat_id": chat_id, "title": LONG_TITLE})

        def titled():
            at = s.index_of(chat_id, name=s.CHATS)
            s.bring_into_view(at, name=s.CHATS, timeout=1)
            tree = s.tree.try_probe({"cmd": "tree", "name": s.CHATS}).get("tree", {})
            label = find(tree, "title", at)
            return bool(label and label.get("text") == LONG_TITLE)
        self.assertTrue(wait_until(titled, 10), "the chat list did not show the new title")
        wait_toasts_gone(s)
        picture = shot(s, self.out, "long_chat_title_" + tag)
        index = s.index_of(chat_id, name=s.CHATS)
        tree = s.tree.probe({"cmd": "tree", "name": s.CHATS})["tree"]
        title, time = find(tree, "title", index), find(tree, "time", index)
        self.assertTrue(time and time.get("text"), tag)
        self.assert_cut(title, "chat title " + tag)
        self.assert_apart(picture, title, time, "chat title " + tag)

    # -- 2: a long file name in a file row and in the shared files list -------------------------
    def check_long_file_name(self, s, tag):
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        s.control.send({"cmd": "incoming_message", "chat_id": CHLOE, "sender_user_id": CHLOE,
                        "document": {"name": LONG_FILE, "mime": "application/pdf", "size": 2400000}})
        self.assertTrue(wait_until(lambda: any(r.get("media_name") == LONG_FILE for r in s.rows()), 10))
        index = max(i for i, r in enumerate(s.rows()) if r.get("media_name") == LONG_FILE)
        self.assertTrue(s.bring_into_view(index))
        picture = shot(s, self.out, "long_file_row_" + tag)
        tree = s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]
        name, size = find(tree, "msg_file_label", index), find(tree, "msg_file_size", index)
        self.assertTrue(size and size.get("text"), tag)
        self.assert_cut(name, "file row " + tag)
        self.assert_apart(picture, name, size, "file row " + tag)

        s.tree.act({"cmd": "tap", "name": "chat_avatar_button"})
        self.assertTrue(wait_until(lambda: s.tree.visible("chat_info_screen"), 10))
        s.tree.act({"cmd": "tap", "name": "chat_info_tab_file"})

        def listed():
            tree = s.tree.try_probe({"cmd": "tree", "name": "shared_file_list"}).get("tree", {})
            return self.shared_title(tree)
        self.assertTrue(wait_until(listed, 15), "the shared files list did not show the file")
        wait_toasts_gone(s)
        shot(s, self.out, "long_shared_file_" + tag)
        self.assert_cut(listed(), "shared files list " + tag)
        s.tree.act({"cmd": "tap", "name": "chat_info_back"})
        self.assertTrue(wait_until(lambda: s.tree.visible("chat_screen"), 10))

    def shared_title(self, node):
        if node.get("name") == "shared_file_title" and node.get("visible") and \
                node.get("text", "").startswith(LONG_FILE[:20]):
            return node
        for child in node.get("children", []):
            found = self.shared_title(child)
            if found:
                return found
        return None

    # -- 3: the jump-to-newest button over messages --------------------------------------------
    def check_jump_button(self, s, theme, tag, picture=None):
        """On an open chat scrolled away from its newest message."""
        if picture is None:
            self.assertGreater(len(s.rows()), 20)
            s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "row": 0})
            self.assertTrue(wait_until(lambda: s.tree.visible("jump_bottom_btn"), 10), "no jump button")
            s.wait_for_pictures()
            picture = shot(s, self.out, "jump_button_" + tag)
        button = find(s.tree.probe({"cmd": "tree", "name": "chat_messages_stack"})["tree"], "jump_bottom_btn")
        self.assertIsNotNone(button, "the jump button is hidden (%s)" % tag)
        side = min(button["w"], button["h"])
        cx, cy = button["x"] + button["w"] // 2, button["y"] + button["h"] // 2
        # Between the arrow and the rim the disc is its own colour whatever lies under it.
        for d in (int(side * 0.40), int(side * 0.43)):
            for x, y in ((cx - d, cy), (cx + d, cy), (cx, cy - d), (cx, cy + d)):
                self.assertEqual(picture.rgb(x, y), JUMP_FILL[theme], "jump button at (%d, %d), %s" % (x, y, tag))
        # Its rim sets it off from a list of the same colour.
        rims = [picture.rgb(cx - side // 2 + k, cy) for k in range(1, 4)]
        self.assertTrue(any(near(p, JUMP_RIM[theme], 60) for p in rims), "no rim: %s (%s)"
                        % (["%06x" % p for p in rims], tag))

    # -- 4: a toast over content ---------------------------------------------------------------
    def check_toast(self, s, tag):
        """The call status toast of an outgoing call, over Chloé's messages; the call ends."""
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        wait_toasts_gone(s)
        self.assertTrue(wait_until(lambda: s.tree.visible("chat_call"), 10))
        s.tree.act({"cmd": "tap", "name": "chat_call"})
        ui = SystemUi(s.tree)
        self.assertTrue(wait_until(lambda: [u for u in ui.open_uis() if u.get("kind") == "toast"], 10))
        path = os.path.join(self.out, "toast_" + tag + ".png")
        if os.path.exists(path):
            os.remove(path)
        s.tree.screenshot(path)
        picture = Picture(path)
        # The toast's strip ends a sixth of the height above the bottom; its lowest rows hold no
        # text: one colour from side to side, with no trace of the bubbles under it.
        w, h = picture.width, picture.height
        margin = w // 12
        for y in (h - h // 6 - 3, h - h // 6 - 8):
            line = {picture.rgb(x, y) for x in range(margin + 24, w - margin - 24)}
            self.assertEqual(line, {TOAST_FILL}, "toast row %d shows %s (%s)"
                             % (y, sorted("%06x" % p for p in line)[:6], tag))
        ui.answer(kind="toast", name="call_status_toast", result="button")

    # -- 5: a 2,000-line text in the composer --------------------------------------------------
    def check_long_composer_text(self, s, tag):
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        text = "\n".join("line %d of a long pasted text" % (i + 1) for i in range(2000))
        s.tree.act({"cmd": "type", "name": "composer_text", "text": text})
        wait_toasts_gone(s)
        shot(s, self.out, "long_composer_" + tag)
        tree = s.tree.probe({"cmd": "tree", "all": True})["tree"]
        window_h = tree["h"]
        field, action = find(tree, "composer_text"), find(tree, "composer_action")
        messages = find(tree, s.MESSAGES)
        self.assertTrue(field and action and messages, tag)
        self.assertEqual(field.get("text"), text)
        self.assertLessEqual(action["y"] + action["h"], window_h, "send button below the window (%s)" % tag)
        self.assertLessEqual(field["y"] + field["h"], window_h, tag)
        self.assertLessEqual(field["h"], window_h // 4, "the field is %d px high (%s)" % (field["h"], tag))
        self.assertGreaterEqual(messages["h"], window_h // 3, "the message list is %d px (%s)" % (messages["h"], tag))
        mark = s.requests.mark()
        s.tree.act({"cmd": "tap", "x": action["x"] + action["w"] // 2, "y": action["y"] + action["h"] // 2})
        sent = lambda: [r for _, r in s.requests.since(mark, "sendMessage")]
        self.assertTrue(wait_until(sent, 10), "tapping the send button sent nothing (%s)" % tag)
        content = sent()[0].get("input_message_content", {}).get("text", {}).get("text", "")
        self.assertEqual(content.count("\n"), 1999, tag)

    # -- 6: texts with links, long words and reaction chips in messages --------------------------
    def newest_row_with(self, s, text):
        self.assertTrue(wait_until(lambda: any(r.get("text") == text for r in s.rows()), 10), text)
        index = max(i for i, r in enumerate(s.rows()) if r.get("text") == text)
        self.assertTrue(s.bring_into_view(index), text)
        s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "row": index})  # the whole row in view
        s.tree.act({"cmd": "settle"})
        return index

    def messages_tree(self, s):
        return s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]

    def check_message_texts(self, s, tag):
        """A short text with a link draws it and opens it on one tap; a tap beside it opens the
        menu. A long hash wraps inside its bubble. Seven reactions show five whole chips and
        "+2"."""
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        for text in (SHORT_LINK, LONG_HASH, "ok"):
            s.control.send({"cmd": "incoming_message", "chat_id": CHLOE, "sender_user_id": CHLOE, "text": text})
        index = self.newest_row_with(s, "ok")
        ok_id = int(s.rows()[index]["id"])
        for i, emoji in enumerate(REACTIONS):
            s.control.send({"cmd": "reaction", "chat_id": CHLOE, "message_id": ok_id, "emoji": emoji, "count": 12 - i})
        self.assertTrue(wait_until(lambda: len(s.rows()[s.index_of(ok_id)].get("reactions") or []) == 7, 10))
        wait_toasts_gone(s)

        # The link: drawn by the multi-line label (the inline one draws no links).
        index = self.newest_row_with(s, SHORT_LINK)
        tree = self.messages_tree(s)
        label, bubble = find(tree, "msg_text", index), find(tree, "msg_bubble", index)
        self.assertTrue(label and bubble, "the short link is not drawn by the text block (%s)" % tag)
        self.assertIsNone(find(tree, "msg_text_inline", index), tag)
        opened = lambda: [e for e in s.tree.trace("invoke_sent") if e.get("uri") == "https://example.org/x"]
        before = len(opened())
        s.tree.act({"cmd": "tap", "x": label["x"] + label["w"] // 2, "y": label["y"] + label["h"] // 2})
        self.assertTrue(wait_until(lambda: len(opened()) == before + 1, 10), "the link did not open (%s)" % tag)
        time.sleep(0.5)
        self.assertEqual(len(opened()), before + 1, "the link opened twice (%s)" % tag)
        ui = SystemUi(s.tree)
        self.assertFalse([u for u in ui.open_uis() if u.get("kind") == "list_dialog"], tag)
        time.sleep(0.7)  # the rows ignore a second tap for a moment after a link's
        s.tree.act({"cmd": "tap", "x": bubble["x"] + 4, "y": bubble["y"] + 4})
        ui.dialog("list_dialog", "Message")
        ui.answer(kind="list_dialog", result="cancel")

        # The hash: every character inside the bubble, over more than one line.
        index = self.newest_row_with(s, LONG_HASH)
        shot(s, self.out, "long_hash_" + tag)
        tree = self.messages_tree(s)
        label, bubble = find(tree, "msg_text", index), find(tree, "msg_bubble", index)
        self.assertTrue(label and bubble, tag)
        self.assertLessEqual(label["x"] + label["w"], bubble["x"] + bubble["w"], tag)
        self.assertLessEqual(label["y"] + label["h"], bubble["y"] + bubble["h"], tag)
        self.assertEqual(label.get("shown", label["text"]), LONG_HASH, tag)
        time_label = find(tree, "msg_time", index)
        self.assertTrue(time_label, tag)
        self.assertGreaterEqual(label["h"], 2 * time_label["h"], "the hash was not wrapped (%s)" % tag)

        # The chips: five emoji and "+2", each whole inside the row under the bubble.
        index = self.newest_row_with(s, "ok")
        shot(s, self.out, "reaction_chips_" + tag)
        tree = self.messages_tree(s)
        outer = find(tree, "msg_reactions_outer", index)
        self.assertTrue(outer, tag)
        texts = []
        for i in range(6):
            chip = find(tree, "msg_reaction_chip_%d" % i, index)
            self.assertTrue(chip, "chip %d hidden (%s)" % (i, tag))
            self.assertGreaterEqual(chip["x"], outer["x"], "chip %d (%s)" % (i, tag))
            self.assertLessEqual(chip["x"] + chip["w"], outer["x"] + outer["w"], "chip %d cut (%s)" % (i, tag))
            self.assertLessEqual(chip["y"] + chip["h"], min(outer["y"] + outer["h"], tree["y"] + tree["h"]),
                                 "chip %d cut (%s)" % (i, tag))
            chip_label = find(chip, "msg_reaction_chip_lbl")
            self.assertEqual(chip_label.get("shown", chip_label["text"]), chip_label["text"], tag)
            texts.append(chip_label["text"])
        self.assertEqual(texts[5], "+2", tag)

    # -- 7: the list's end under the bars below it ------------------------------------------------
    def assert_newest_shown(self, s, what):
        s.tree.act({"cmd": "settle"})
        last = s.size() - 1
        tree = self.messages_tree(s)
        self.assertFalse(s.tree.visible("jump_bottom_btn"), "the jump button shows (%s)" % what)
        rows = []

        def walk(node):
            if node.get("row") == last:
                rows.append(node)
                return
            for child in node.get("children", []):
                walk(child)
        walk(tree)
        self.assertTrue(rows and rows[0].get("visible"), "the newest row is not on screen (%s)" % what)
        item = rows[0]
        self.assertLessEqual(item["y"] + item["h"], tree["y"] + tree["h"] + 1, "the newest row is under the bar (%s)"
                             % what)

    def check_list_end_under_bars(self, s, tag):
        """At the list's end, the reply bar, a draft of several lines and their going keep the
        newest message in view, without the jump button."""
        s.open_chat(CHLOE, title="Chlo\u00e9 Dubois")
        last = s.size() - 1
        self.assertTrue(s.bring_into_view(last))
        s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "row": last})
        self.assert_newest_shown(s, "at the end " + tag)
        ui = SystemUi(s.tree)
        tree = self.messages_tree(s)
        zone = next(z for z in ("msg_time_inline", "msg_time_row", "msg_file_time_row", "msg_voice_time_row")
                    if find(tree, z, last))
        s.tap_in_row(last, zone)
        menu = ui.dialog("list_dialog", "Message")
        ui.answer(kind="list_dialog", index=menu["items"].index("Reply"))
        self.assertTrue(wait_until(lambda: s.tree.visible("reply_bar"), 5))
        self.assert_newest_shown(s, "reply bar " + tag)
        shot(s, self.out, "reply_bar_at_end_" + tag)
        s.tree.act({"cmd": "type", "name": "composer_text", "text": "one\ntwo\nthree\nfour", "replace": True})
        self.assert_newest_shown(s, "a draft of four lines " + tag)
        s.tree.act({"cmd": "type", "name": "composer_text", "text": "", "replace": True})
        s.tree.act({"cmd": "tap", "name": "reply_cancel"})
        self.assertTrue(wait_until(lambda: not s.tree.visible("reply_bar"), 5))
        self.assert_newest_shown(s, "bars gone " + tag)
