"""Checks of what fits on the screen, shared by the row looks (automatic scale and 1.3) and the
screen fits (Small and Large): texts too long for their room end in an ellipsis at a whole
character apart from the text beside them, the jump-to-newest button stands on an opaque disc,
toasts hide what lies under them, and the composer stays within the window with any text.
Each check takes the picture it looks at and reads its pixels."""
import os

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
