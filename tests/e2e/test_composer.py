"""The composer on the real program: corvid offscreen with wirehost and the simulated library,
driven through the test probe; what reached the library is read from its request log, the
toasts from the platform trace."""
import base64
import json
import os
import unittest

from corvid_harness import CorvidTree, Picture, find_node, wait_until

ARTIFACTS = os.path.join(os.environ.get("CORVID_PROGRAM_DIR", "."), "..", "..", "..", "artifacts")


def nodes_in(node, out):
    if node:
        out.append(node)
        for child in node.get("children", []):
            nodes_in(child, out)
    return out


class ComposerTest(unittest.TestCase):
    def setUp(self):
        self.tree = CorvidTree()
        self.requests = os.path.join(self.tree.root, "requests.log")
        self.trace = os.path.join(self.tree.data, "trace.jsonl")

    def tearDown(self):
        self.tree.cleanup()

    # -- helpers ----------------------------------------------------------------------------
    def start_logged_in(self, **env):
        self.tree.start(ZUVOV_SIM_REQUEST_LOG=self.requests, **env)
        self.tree.log_in()
        self.assertTrue(wait_until(lambda: len(self.tree.rows()) > 3, 30), "no chat list")

    def node(self, name):
        return find_node(self.tree.try_probe({"cmd": "tree", "all": True}).get("tree", {}), name)

    def open_chat(self, title):
        rows = self.tree.rows()
        index = next(i for i, row in enumerate(rows) if row.get("title") == title)
        self.tree.act({"cmd": "scroll", "name": "chats_list", "row": index})
        items = [n for n in nodes_in(self.node("chats_list"), []) if n.get("row") == index]
        self.assertTrue(items, "row %d of the chat list is not drawn" % index)
        item = items[0]
        self.tree.act({"cmd": "tap", "x": item["x"] + item["w"] // 2, "y": item["y"] + item["h"] // 2})
        self.assertTrue(wait_until(lambda: self.tree.visible("composer_row"), 10), "no composer")
        self.assertTrue(wait_until(lambda: len(self.tree.rows("messages_list")) > 0, 20), "no history")

    def requests_of(self, request_type):
        out = []
        if os.path.exists(self.requests):
            with open(self.requests, encoding="utf-8") as f:
                for line in f:
                    body = json.loads(line[line.index("{"):])
                    if body.get("@type") == request_type:
                        out.append(body)
        return out

    def toasts(self):
        shown = []
        if os.path.exists(self.trace):
            with open(self.trace, encoding="utf-8") as f:
                for line in f:
                    entry = json.loads(line)
                    if entry.get("kind") == "toast" and entry.get("event") == "show":
                        shown.append(entry.get("body"))
        return shown

    def wait_for_event(self, predicate, timeout=10):
        """The first line of the backend's events file that matches."""
        path = os.path.join(self.tree.data, "backend_events.jsonl")
        found = []

        def scan():
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    for line in f:
                        try:
                            event = json.loads(line)
                        except ValueError:
                            continue
                        if predicate(event):
                            found.append(event)
                            return True
            return False
        self.assertTrue(wait_until(scan, timeout), "no such event")
        return found[0]

    def composer_text(self):
        return (self.node("composer_text") or {}).get("text")

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.tree.act({"cmd": "screenshot", "path": os.path.abspath(os.path.join(ARTIFACTS, name))})

    # -- the checks -------------------------------------------------------------------------
    def test_send_emoji_and_mode_toggle(self):
        self.start_logged_in()
        self.open_chat("Maya Patel")

        self.tree.act({"cmd": "type", "name": "composer_text", "text": "  hello \n"})
        self.tree.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: self.requests_of("sendMessage"), 10), "no sendMessage")
        sent = self.requests_of("sendMessage")
        self.assertEqual(len(sent), 1)
        self.assertEqual(sent[0]["input_message_content"]["text"]["text"], "hello")
        self.assertEqual(self.composer_text(), "")

        # The backend announced the message pending under a temporary id, then sent under its
        # final id; the row is the one message under the final id, no longer pending.
        new_event = self.wait_for_event(lambda e: e.get("type") == "message_new" and e.get("text") == "hello")
        self.assertEqual(new_event.get("sending_state"), "pending")
        temp_id = new_event["id"]
        succeeded = self.wait_for_event(lambda e: e.get("type") == "message_send_succeeded" and
                                        e.get("old_id") == temp_id)
        final_id = str(succeeded["new_id"])
        self.assertNotEqual(final_id, str(temp_id))

        def own_rows():
            return [r for r in self.tree.rows("messages_list") if r.get("text") == "hello"]
        self.assertTrue(wait_until(lambda: [r.get("id") for r in own_rows()] == [final_id] and
                                   own_rows()[0].get("sending_state", "") == "", 10), own_rows())

        # A quick tap on the empty composer switches between video and voice messages.
        self.tree.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Video messages" in self.toasts(), 5), self.toasts())
        self.tree.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Voice messages" in self.toasts(), 5), self.toasts())
        self.assertEqual(len(self.requests_of("sendMessage")), 1)

        # The emoji panel: "Food" holds 84; a tapped pizza goes to the end of the text.
        self.tree.act({"cmd": "tap", "name": "composer_emoji"})
        self.assertTrue(wait_until(lambda: self.tree.visible("emoji_panel"), 5))
        self.tree.act({"cmd": "tap", "name": "emoji_tab_food"})
        food = self.tree.rows("emoji_list")
        self.assertEqual(len(food), 84)
        self.tree.act({"cmd": "type", "name": "composer_text", "text": "Lunch "})
        pizza = food.index("\U0001F355")
        self.tree.act({"cmd": "scroll", "name": "emoji_list", "row": pizza})
        cells = [n for n in nodes_in(self.node("emoji_list"), []) if n.get("row") == pizza]
        self.assertTrue(cells)
        self.tree.act({"cmd": "tap", "x": cells[0]["x"] + cells[0]["w"] // 2,
                       "y": cells[0]["y"] + cells[0]["h"] // 2})
        self.assertEqual(self.composer_text(), "Lunch \U0001F355")
        self.assertTrue(self.tree.visible("emoji_panel"))
        self.screenshot("composer_chat_emoji_panel_dark.png")
        # The emoji button's face is drawn in the accent colour while the panel is open (a
        # one-colour glyph; a colour emoji picture would hide the state).
        button = self.node("composer_emoji")
        picture = Picture(os.path.join(ARTIFACTS, "composer_chat_emoji_panel_dark.png"))
        accent = 0
        for y in range(button["y"], button["y"] + button["h"]):
            for x in range(button["x"], button["x"] + button["w"]):
                c = picture.rgb(x, y)
                r, g, b = c >> 16, (c >> 8) & 255, c & 255
                accent += b > 200 and r < 90 and 90 < g < 160
        self.assertGreater(accent, 40)


if __name__ == "__main__":
    unittest.main()
