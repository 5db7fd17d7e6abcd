"""Titles and names with line breaks or direction characters, and a long toast, end to end
(the demo account with three names changed, real wirehost, simulated library), in both themes:
the chat list, the chat header, the chat information and the user information show each name on
one line with its breaks as blanks and without direction or control characters, the chat
search offers it so, and a toast longer than a line wraps whole inside the window. Pictures go
to artifacts/titles in the build folder."""
import json
import os
import tempfile
import unittest

from corvid_harness import SystemUi, find_visible, started_demo_session, wait_until
from corvid_harness.probe import find_node

DEMO_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "scenarios", "demo.json")
FAMILY = -502          # basic group, renamed with a line break
HIKERS = -501          # basic group, renamed with a right-to-left override
NAMED_USER = 1003      # a member of the Family group, renamed with both
TITLES = {
    FAMILY: ("Multi\nLine Name", "Multi Line Name"),
    HIKERS: ("Dev \u202eevil title\u202c ok", "Dev evil title ok"),
}
USER_NAME = ("Multi\nLine", "\u202eName\u202c", "Multi Line Name")
SCALE_TOAST = "UI scale set to Small. Restart app to apply changes."


def artifacts_dir():
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"]))))
    path = os.path.join(build, "artifacts", "titles")
    os.makedirs(path, exist_ok=True)
    return path


def renamed_scenario(folder):
    with open(DEMO_SCENARIO) as f:
        scenario = json.load(f)
    for chat in scenario["chats"]:
        if chat.get("type") == "basic" and -int(chat.get("group_id", 0)) in TITLES:
            chat["title"] = TITLES[-int(chat["group_id"])][0]
    for user in scenario["users"]:
        if user["id"] == NAMED_USER:
            user["first_name"], user["last_name"] = USER_NAME[0], USER_NAME[1]
    path = os.path.join(folder, "renamed.json")
    with open(path, "w") as f:
        json.dump(scenario, f)
    return path


class TitleLooks(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="corvid-titles-")

    def tearDown(self):
        self.folder.cleanup()

    def shot(self, t, name, theme):
        t.act({"cmd": "settle"})
        path = os.path.join(artifacts_dir(), "%s_%s.png" % (name, theme))
        t.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)

    def row_title(self, s, chat_id):
        index = s.index_of(chat_id, name="chats_list")
        self.assertGreaterEqual(index, 0, chat_id)
        s.show_row(index, name="chats_list")
        tree = s.tree.try_probe({"cmd": "tree", "name": "chats_list"}).get("tree", {})
        node = find_visible(tree, "title", row=index)
        return node.get("text") if node else None

    def check(self, theme):
        s = started_demo_session(scenario=renamed_scenario(self.folder.name), theme=theme)
        try:
            t, ui = s.tree, SystemUi(s.tree)
            for chat_id, (_, shown) in TITLES.items():
                with self.subTest("chat list", chat=chat_id):
                    self.assertTrue(wait_until(lambda: self.row_title(s, chat_id) == shown, 15),
                                    self.row_title(s, chat_id))
            self.shot(t, "chat_list", theme)

            # The search dialog's entry.
            t.act({"cmd": "tap", "name": "chat_list_search"})
            ui.dialog("prompt", "Search chats")
            ui.answer(kind="prompt", result="confirm", text="Line")
            found = ui.dialog("list_dialog", "Search chats", timeout=15)
            self.assertIn(TITLES[FAMILY][1], found["items"])
            ui.answer(kind="list_dialog", result="cancel")

            for chat_id, (_, shown) in TITLES.items():
                with self.subTest("chat header and information", chat=chat_id):
                    s.open_chat(chat_id, title=shown)
                    t.act({"cmd": "tap", "name": "chat_avatar_button"})
                    self.assertTrue(wait_until(lambda: t.visible("chat_info_screen"), 10))
                    self.assertEqual(t.text_of("chat_info_title"), shown)
                    self.assertEqual(t.text_of("chat_info_header_title"), shown)
                    # Centred: as much room on either side of the one line.
                    title = find_node(t.probe({"cmd": "tree", "name": "chat_info_title"})["tree"], "chat_info_title")
                    window = t.probe({"cmd": "tree"})["tree"]
                    self.assertLessEqual(abs((title["x"] + title["w"] / 2) - window["w"] / 2), 2, title)
                    self.shot(t, "chat_info_%d" % abs(chat_id), theme)
                    t.act({"cmd": "tap", "name": "chat_info_back"})
                    self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))
                    self.shot(t, "chat_header_%d" % abs(chat_id), theme)

            # A message of the renamed person opens its user information.
            s.open_chat(FAMILY, title=TITLES[FAMILY][1])
            rows = s.rows()
            opened = False
            for index in range(len(rows) - 1, -1, -1):
                if int(rows[index].get("sender_user_id") or 0) != NAMED_USER:
                    continue
                s.show_row(index)
                reply = t.try_probe({"cmd": "tap", "list": s.MESSAGES, "row": index, "name": "msg_avatar"})
                if reply.get("ok") and wait_until(lambda: t.visible("user_info_screen"), 3):
                    opened = True
                    break
            self.assertTrue(opened, "no message of the renamed person opened the user information")
            self.assertEqual(t.text_of("user_info_name"), USER_NAME[2])
            self.shot(t, "user_info", theme)
            t.act({"cmd": "tap", "name": "user_info_back"})
            s.back_to_list()

            # A toast longer than a line wraps inside the window, whole.
            toasts = len(ui.toasts())
            t.act({"cmd": "tap", "path": ["chat_list_header", "menu_button"]})
            self.assertTrue(wait_until(lambda: t.visible("sidebar"), 5))
            t.act({"cmd": "tap", "name": "sidebar_tab_2"})
            self.assertTrue(wait_until(lambda: t.visible("interface_screen"), 5))
            t.act({"cmd": "tap", "name": "interface_scale_small"})
            self.assertTrue(ui.wait_toast(SCALE_TOAST, toasts), ui.toasts()[toasts:])
            self.shot(t, "long_toast", theme)
        finally:
            s.cleanup()

    def test_dark(self):
        self.check("dark")

    def test_bright(self):
        self.check("bright")


if __name__ == "__main__":
    unittest.main()
