"""The open chat at its end follows its newest message, end to end: corvid offscreen with the real
wirehost and the simulated library on the demo account, over the test probe. A new message comes
in, a peer reacts to it (its row grows by the reaction chips), the next one comes and is edited
longer; after each, the list
is still at its end with the grown row's bottom at the list's bottom and no jump button, and the
next incoming message is scrolled into view and marked read (viewMessages reaches the library).
Screenshots of each step in both themes go to <build>/screenshots/chat_end/."""
import os
import unittest

from corvid_harness import DemoSession, SystemUi, screenshot_dir, wait_until

MAYA = 1001


def row_items(node, out=None):
    """Row index -> the item node of each row shown in a list's tree."""
    out = {} if out is None else out
    if node.get("row", -1) >= 0:
        out[node["row"]] = node
        return out
    for child in node.get("children", []):
        row_items(child, out)
    return out


class ChatEndFollows(unittest.TestCase):
    def run_theme(self, theme):
        s = DemoSession(theme=theme)
        self.addCleanup(s.cleanup)
        s.start()
        s.open_chat(MAYA, title="Maya Patel")
        t = s.tree
        t.act({"cmd": "settle"})
        shots = screenshot_dir("chat_end")
        # The login's toast would cover the rows in the pictures.
        wait_until(lambda: not [u for u in SystemUi(t).open_uis() if u.get("kind") == "toast"], 15)

        def list_state():
            t.act({"cmd": "settle"})
            tree = t.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]
            return tree, row_items(tree)

        def assert_newest_at_the_bottom(step):
            size = s.size()
            tree, items = list_state()
            self.assertTrue(tree.get("atEnd"), "%s, %s: the list is not at its end" % (theme, step))
            newest = items.get(size - 1)
            self.assertIsNotNone(newest, "%s, %s: the newest row is not shown" % (theme, step))
            bottom = newest["y"] + newest["h"]
            self.assertLessEqual(abs(bottom - (tree["y"] + tree["h"])), 1,
                                 "%s, %s: the newest row ends at %d, the list at %d"
                                 % (theme, step, bottom, tree["y"] + tree["h"]))
            self.assertFalse(t.visible("jump_bottom_btn"), "%s, %s: the jump button shows" % (theme, step))
            return newest

        assert_newest_at_the_bottom("opened")
        heights = {}

        def grow(step, command, arrived):
            before = assert_newest_at_the_bottom("before " + step)["h"]
            s.control.send(command)
            self.assertTrue(wait_until(lambda: arrived(s.row(s.size() - 1)), 15), "%s: %s did not arrive" % (theme, step))
            after = assert_newest_at_the_bottom(step)
            self.assertGreater(after["h"], before, "%s: the %s did not make the row taller" % (theme, step))
            heights[step] = (before, after["h"])
            t.screenshot(os.path.join(shots, "%s_%s.png" % (step.replace(" ", "_"), theme)))

        def next_message_read(step, text):
            mark = s.requests.mark()
            s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "text": text})
            self.assertTrue(wait_until(lambda: s.row(s.size() - 1).get("text") == text, 15), "%s: no message" % step)
            new_id = int(s.row(s.size() - 1)["id"])
            assert_newest_at_the_bottom(step)

            def read():
                return any(new_id in [int(i) for i in r.get("message_ids", [])]
                           for _, r in s.requests.entries()[mark:] if r.get("@type") == "viewMessages")
            self.assertTrue(wait_until(read, 15), "%s, %s: message %d not marked read" % (theme, step, new_id))
            t.screenshot(os.path.join(shots, "%s_%s.png" % (step.replace(" ", "_"), theme)))
            return new_id

        # A newest message without reactions yet.
        newest_id = next_message_read("first message", "Are you coming tonight?")
        grow("reaction", {"cmd": "reaction", "chat_id": MAYA, "message_id": newest_id, "emoji": "\U0001F44D",
                          "count": 2},
             lambda row: bool(row.get("reactions")))
        newest_id = next_message_read("next after the reaction", "Did you see the plan?")

        longer = "Edited: " + " ".join("and this goes on for a while" for _ in range(12))
        grow("edit", {"cmd": "edit_message", "chat_id": MAYA, "message_id": newest_id, "text": longer},
             lambda row: row.get("text") == longer)
        next_message_read("next after the edit", "One more thing")

    def test_dark(self):
        self.run_theme("dark")

    def test_bright(self):
        self.run_theme("bright")


if __name__ == "__main__":
    unittest.main()
