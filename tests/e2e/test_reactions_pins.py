"""Reactions, pinned messages and the chat's actions against the real wirehost and the simulated
library, over the test probe, with the library's request log: a reaction picked in the picker
the message menu opens shows at once and reaches the library, a reaction-less chat offers no
reactions, "Pin message" from the menu shows the pin in the pinned panel whose list jumps to
the message, the overflow menu follows the chat type and "Clear
history" confirmed clears it. Screenshots of the pinned list in both themes go to
build/artifacts/."""
import json
import os
import sys
import time
import unittest

from corvid_harness import CorvidTree, login_demo, wait_until, x_screen

ARTIFACTS = os.path.join(os.path.dirname(os.environ["CORVID_PROGRAM_DIR"].rstrip("/")), "..", "..", "artifacts")

CORVID_DEV = -1000000000601
FLATS = -1000000000602
NEWS = -1000000000603
FIRE = "\U0001F525"


class ReactionsAndPins(unittest.TestCase):
    def setUp(self):
        self.tree = CorvidTree()
        self.requests = os.path.join(self.tree.root, "requests.log")

    def tearDown(self):
        self.tree.cleanup()

    # -- helpers --------------------------------------------------------------------------
    def start(self, **env):
        self.tree.install_assets()
        self.tree.start(ZUVOV_SIM_REQUEST_LOG=self.requests, **env)

    def sim_requests(self, type_name):
        out = []
        if not os.path.exists(self.requests):
            return out
        with open(self.requests, encoding="utf-8") as f:
            for line in f:
                brace = line.find("{")
                if brace < 0:
                    continue
                try:
                    request = json.loads(line[brace:])
                except ValueError:
                    continue
                if request.get("@type") == type_name:
                    out.append(request)
        return out

    def toasts(self):
        path = os.path.join(self.tree.data, "trace.jsonl")
        out = []
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    try:
                        entry = json.loads(line)
                    except ValueError:
                        continue
                    if entry.get("kind") == "toast" and entry.get("event") == "show":
                        out.append(entry.get("body"))
        return out

    def dialogs(self, kind):
        reply = self.tree.try_probe({"cmd": "listDialogs"})
        return [d for d in reply.get("open", []) if d.get("kind") == kind]

    def answer(self, **answer):
        self.tree.act(dict({"cmd": "answerDialog"}, **answer))

    def open_chat(self, title):
        t = self.tree
        self.assertTrue(wait_until(lambda: any(r.get("title") == title for r in t.rows()), 20), title)
        index = next(i for i, r in enumerate(t.rows()) if r.get("title") == title)
        t.act({"cmd": "scroll", "name": "chats_list", "row": index})

        def label():
            tree = t.try_probe({"cmd": "tree", "name": "chats_list"}).get("tree", {})
            return self.find_text(tree, "title", title)

        self.assertTrue(wait_until(lambda: label() is not None, 10), title)
        node = label()
        t.act({"cmd": "tap", "x": node["x"] + node["w"] // 2, "y": node["y"] + node["h"] // 2})
        self.assertTrue(wait_until(lambda: t.visible("chat_screen") and len(t.rows("messages_list")) > 0, 20), title)

    def back_to_chats(self):
        self.tree.act({"cmd": "tap", "name": "chat_back"})
        self.assertTrue(wait_until(lambda: self.tree.visible("chat_list_screen"), 10))

    def find_text(self, node, name, text):
        if not node:
            return None
        if node.get("name") == name and node.get("text") == text and node.get("visible"):
            return node
        for child in node.get("children", []):
            found = self.find_text(child, name, text)
            if found:
                return found
        return None

    def row_of(self, message_id):
        for row in self.tree.rows("messages_list"):
            if str(row.get("id")) == str(message_id):
                return row
        return None

    def chosen(self, message_id, emoji):
        row = self.row_of(message_id) or {}
        return any(r.get("emoji") == emoji and r.get("chosen") for r in row.get("reactions") or [])

    def dialog_titled(self, title, timeout=5):
        found = []

        def shown():
            found[:] = [d for d in self.dialogs("list_dialog") if d.get("title") == title]
            return bool(found)
        self.assertTrue(wait_until(shown, timeout), "no %r dialog: %r" % (title, self.dialogs("list_dialog")))
        return found[-1]

    def message_menu(self, message_id):
        """Taps the message's bubble and returns the message menu's items."""
        t = self.tree
        index = next(i for i, r in enumerate(t.rows("messages_list")) if str(r.get("id")) == str(message_id))
        request = {"cmd": "tap", "list": "messages_list", "row": index, "name": "msg_bubble"}

        def tapped():
            t.act({"cmd": "scroll", "name": "messages_list", "row": index})
            return t.try_probe(request).get("ok")
        self.assertTrue(wait_until(tapped, 10), "the bubble of %s was not tapped" % message_id)
        return self.dialog_titled("Message")["items"]

    def pick_from_menu(self, message_id, entry):
        """Picks an entry of the message's menu. The menu offers what the message's properties
        allow; one that opened before they arrived (the heuristic menu) is closed and opened
        again once they are in."""
        for _ in range(5):
            items = self.message_menu(message_id)
            if entry in items:
                self.answer(kind="list_dialog", index=items.index(entry))
                return
            self.answer(kind="list_dialog", result="cancel")
            time.sleep(0.5)
        self.fail("%r not in the menu of %s: %r" % (entry, message_id, items))

    def overflow_items(self):
        self.tree.act({"cmd": "tap", "name": "chat_overflow"})
        self.assertTrue(wait_until(lambda: self.dialogs("list_dialog"), 5))
        return self.dialogs("list_dialog")[-1]["items"]

    def assert_menu(self, items, calls, rest):
        """Call entries, Search, Mute or Unmute (by the chat's mute state), then the rest."""
        self.assertEqual(items[:len(calls) + 1], calls + ["Search"], items)
        self.assertIn(items[len(calls) + 1], ("Mute", "Unmute"), items)
        self.assertEqual(items[len(calls) + 2:], rest, items)

    def screenshot(self, name):
        # The probe's picture dims the page under any open toast or dialog: the toasts of the
        # road (the login code, "Pinned") are let go first.
        wait_until(lambda: not self.tree.try_probe({"cmd": "listDialogs"}).get("open"), 15)
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.tree.act({"cmd": "screenshot", "path": os.path.abspath(os.path.join(ARTIFACTS, name))})

    # -- the road -------------------------------------------------------------------------
    def test_reactions_pins_and_chat_actions(self):
        t = self.tree
        self.start()
        self.assertTrue(login_demo(t, min_rows=10, timeout=20), t.status())

        # Reactions: Corvid Dev allows 👍 ❤ 🔥 🎉 🤔; the newest short text without a 🔥 gets one
        # (the probe taps a bubble in its middle, which must be on the screen).
        self.open_chat("Corvid Dev")
        rows = t.rows("messages_list")
        target = next(r for r in reversed(rows)
                      if not any(x.get("emoji") == FIRE for x in r.get("reactions") or []) and int(r["id"]) > 0
                      and r.get("content_type") == "messageText" and 0 < len(r.get("text", "")) < 120
                      # a tap in the middle of a bubble with a reply box jumps to the replied message
                      and int(r.get("reply_to_message_id") or 0) == 0)
        message_id = int(target["id"])
        self.pick_from_menu(message_id, "Reactions\u2026")
        picker = self.dialog_titled("Reactions")
        self.assertEqual([item.split(" ")[0] for item in picker["items"]],
                         ["\U0001F44D", "\u2764", FIRE, "\U0001F389", "\U0001F914"])
        self.assertIn(FIRE + " Fire", picker["items"])
        self.answer(kind="list_dialog", index=picker["items"].index(FIRE + " Fire"))
        self.assertTrue(wait_until(lambda: self.chosen(message_id, FIRE), 5))
        self.assertTrue(wait_until(lambda: any(r.get("message_id") == message_id
                                               and r["reaction_type"]["emoji"] == FIRE
                                               for r in self.sim_requests("addMessageReaction")), 10))
        # Again: the item carries ✓, the pick takes the reaction back and the chip goes.
        self.pick_from_menu(message_id, "Reactions\u2026")
        picker = self.dialog_titled("Reactions")
        self.assertIn(FIRE + " Fire \u2713", picker["items"])
        self.answer(kind="list_dialog", index=picker["items"].index(FIRE + " Fire \u2713"))
        self.assertTrue(wait_until(lambda: any(r.get("message_id") == message_id
                                               for r in self.sim_requests("removeMessageReaction")), 10))
        self.assertTrue(wait_until(lambda: not any(x.get("emoji") == FIRE
                                                   for x in (self.row_of(message_id) or {}).get("reactions") or []),
                                   10))

        # Pin the message: "Pinning…", then "Pinned", the panel shows it, the list holds it,
        # a row tap jumps.
        toasts = len(self.toasts())
        self.pick_from_menu(message_id, "Pin message")
        self.assertTrue(wait_until(lambda: any(r.get("message_id") == message_id and r.get("chat_id") == CORVID_DEV
                                               for r in self.sim_requests("pinChatMessage")), 10))
        self.assertTrue(wait_until(lambda: "Pinned" in self.toasts()[toasts:], 10), self.toasts())
        self.assertIn("Pinning\u2026", self.toasts()[toasts:])
        preview = " ".join(target.get("text", "").replace("\r", "\n").split("\n"))
        preview = preview if len(preview) <= 240 else preview[:240] + "..."
        self.assertTrue(wait_until(lambda: t.text_of("pinned_header_label") == preview, 10),
                        (t.text_of("pinned_header_label"), preview))
        self.assertTrue(wait_until(lambda: t.visible("chat_pinned_panel"), 10))
        t.act({"cmd": "tap", "name": "pinned_expand"})
        self.assertTrue(wait_until(lambda: any(r.get("id") == str(message_id) for r in t.rows("pinned_list")), 10))
        self.assertTrue(self.sim_requests("searchChatMessages"))
        self.assertTrue(t.visible("pinned_divider"))
        self.screenshot("pinned_list_dark.png")
        t.act({"cmd": "scroll", "name": "messages_list", "position": "beginning"})
        pinned_rows = t.rows("pinned_list")
        index = next(i for i, r in enumerate(pinned_rows) if r.get("id") == str(message_id))
        tree = t.probe({"cmd": "tree", "name": "pinned_list"})["tree"]
        previews = []

        def collect(node):
            if node.get("name") == "preview" and node.get("visible"):
                previews.append(node)
            for child in node.get("children", []):
                collect(child)

        collect(tree)
        self.assertGreater(len(previews), index)
        node = previews[index]
        t.act({"cmd": "tap", "x": node["x"] + node["w"] // 2, "y": node["y"] + node["h"] // 2})
        self.assertTrue(wait_until(lambda: not t.visible("pinned_list"), 5))

        def shown_target():
            model = t.try_probe({"cmd": "model", "name": "messages_list"})
            ids = [str(model["rows"][i]["id"]) for i in model.get("shown", []) if i < len(model.get("rows", []))]
            return str(message_id) in ids

        ok = wait_until(shown_target, 10)
        if not ok:
            model = t.try_probe({"cmd": "model", "name": "messages_list"})
            ids = [str(r["id"]) for r in model.get("rows", [])]
            print("jump target %d at row %s of %d; shown %s" %
                  (message_id, ids.index(str(message_id)) if str(message_id) in ids else None, len(ids),
                   model.get("shown")))
        self.assertTrue(ok)

        # The overflow menu of a group.
        self.assert_menu(self.overflow_items(), [], ["Clear history", "Leave group"])
        self.answer(kind="list_dialog", result="cancel")
        self.back_to_chats()

        # A chat without reactions offers none in the message menu (the picker's own toast for
        # it, when the settings arrive while the menu is open, is checked in-process).
        self.open_chat("Berlin Flat Hunting")
        newest = int(t.rows("messages_list")[-1]["id"])
        self.assertTrue(wait_until(lambda: self.sim_requests("getChat"), 5))
        menus = []

        def without_reactions():
            # A menu opened before the chat's settings arrived still offers reactions.
            if menus:
                self.answer(kind="list_dialog", result="cancel")
            menus.append(self.message_menu(newest))
            return "Reactions\u2026" not in menus[-1]
        self.assertTrue(wait_until(without_reactions, 10), menus[-1:])
        self.assertIn("Forward", menus[-1])
        self.answer(kind="list_dialog", result="cancel")
        self.back_to_chats()

        # A channel's menu.
        self.open_chat("Corvid News")
        self.assert_menu(self.overflow_items(), [], ["Leave channel"])
        self.answer(kind="list_dialog", result="cancel")
        self.back_to_chats()

        # A private chat: the menu, and "Clear history" confirmed.
        self.open_chat("Maya Patel")
        items = self.overflow_items()
        self.assert_menu(items, ["Call"], ["Clear history", "Delete chat"])
        self.answer(kind="list_dialog", index=items.index("Clear history"))
        self.assertTrue(wait_until(lambda: self.dialogs("dialog"), 5))
        confirm = self.dialogs("dialog")[-1]
        self.assertEqual(confirm["title"], "Clear history")
        self.assertEqual(confirm["body"], "Clear history in \"Maya Patel\"?")
        self.answer(kind="dialog", result="confirm")
        self.assertTrue(wait_until(lambda: any(r.get("chat_id") == 1001
                                               for r in self.sim_requests("deleteChatHistory")), 10))
        self.assertTrue(wait_until(lambda: "History cleared" in self.toasts(), 10), self.toasts())

    def test_pinned_list_in_the_light_theme(self):
        t = self.tree
        with open(os.path.join(t.data, "ui_theme.txt"), "w") as f:
            f.write("light\n")
        self.start()
        self.assertTrue(login_demo(t, min_rows=10, timeout=20), t.status())
        self.open_chat("Maya Patel")
        # The demo pins Maya's third newest message.
        self.assertTrue(wait_until(lambda: t.visible("chat_pinned_panel"), 10))
        t.act({"cmd": "tap", "name": "pinned_expand"})
        self.assertTrue(wait_until(lambda: len(t.rows("pinned_list")) >= 1, 10))
        self.screenshot("pinned_list_light.png")


    @unittest.skipUnless(x_screen.available(), "needs Xvfb and libX11")
    def test_overflow_menu_screenshots(self):
        # The system dialogs are real windows only on a display: a private X server shows them.
        for theme in ("dark", "light"):
            server = x_screen.XServer()
            try:
                self.tree.cleanup()
                self.tree = CorvidTree()
                self.requests = os.path.join(self.tree.root, "requests.log")
                with open(os.path.join(self.tree.data, "ui_theme.txt"), "w") as f:
                    f.write(theme + "\n")
                self.start(QT_QPA_PLATFORM="xcb", DISPLAY=server.display)
                self.assertTrue(login_demo(self.tree, min_rows=10, timeout=20))
                self.open_chat("Maya Patel")
                self.assertTrue(wait_until(lambda: self.tree.visible("chat_pinned_panel"), 10))
                items = self.overflow_items()
                self.assertEqual(items[0], "Call")
                self.tree.act({"cmd": "settle"})
                # The dialog's window is drawn by the X server after it was mapped.
                time.sleep(1.0)
                server.screenshot(os.path.join(ARTIFACTS, "overflow_menu_%s.png" % theme))
                self.answer(kind="list_dialog", result="cancel")
            finally:
                self.tree.quit()
                server.stop()


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
