"""A large account's chat list through bursts of new messages, end to end (real wirehost,
simulated library), in both themes: the demo account with 400 more small groups, of which the
first load lists only the newest. A first burst writes to 300 groups not listed yet: each gets
its row at the top as its message arrives, so the list grows by 300 rows. A second burst writes
to chats spread down the grown list, moving each of them to the top. After each burst every
chat has one row, the rows stand in the order their order values give, the chats written to sit
right below the pinned ones, each shows its last message and its unread count, and every title
is the chat's own.
Pictures go to <build>/screenshots/chat_list_burst/.
"""
import json
import os
import tempfile
import unittest

from corvid_harness import SystemUi, screenshot_dir, started_demo_session, wait_until

DEMO_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "scenarios", "demo.json")
EXTRA_GROUPS = 400
FIRST_EXTRA_GROUP = 7000
NEW_ROWS = 300
MOVED_ROWS = 50


def extra_group(n):
    """Chat id and title of the n-th extra group; it starts with n % 4 unread messages."""
    return -(FIRST_EXTRA_GROUP + n), "Group %03d" % n


def large_scenario(folder):
    """The demo account with EXTRA_GROUPS small basic groups more."""
    with open(DEMO_SCENARIO, encoding="utf-8") as f:
        scenario = json.load(f)
    members = [u["id"] for u in scenario["users"] if u["id"] != scenario["account"]["user_id"]]
    for n in range(EXTRA_GROUPS):
        scenario["chats"].append({"type": "basic", "group_id": FIRST_EXTRA_GROUP + n, "title": extra_group(n)[1],
                                  "status": "member", "members": members[n % 5:n % 5 + 3], "unread": n % 4,
                                  "history": {"count": 4}})
    path = os.path.join(folder, "large_account.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    return path


def precedes(a, b):
    """The chat list's order: the greater order first; among equal orders the greater id."""
    oa, ob = int(a.get("order") or 0), int(b.get("order") or 0)
    if oa != ob:
        return oa > ob
    if oa == 0:
        da, db = max(0, int(a.get("last_date") or 0)), max(0, int(b.get("last_date") or 0))
        if da != db:
            return da > db
    return int(a["id"]) > int(b["id"])


class ChatListBurstDark(unittest.TestCase):
    theme = "dark"

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.s = started_demo_session(theme=cls.theme, scenario=large_scenario(cls.folder.name))
        cls.ui = SystemUi(cls.s.tree)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()
        cls.folder.cleanup()

    def screenshot(self, name):
        wait_until(lambda: not self.ui.open_uis(), 15)
        path = os.path.join(screenshot_dir("chat_list_burst"), "%s_%s.png" % (name, self.theme))
        self.s.tree.screenshot(path)
        return path

    def rows_by_id(self):
        return {int(r["id"]): r for r in self.s.rows(self.s.CHATS)}

    def burst(self, chats, per_chat, unread_before):
        """Sends per_chat messages to each chat (message i to chats[i % len(chats)]) and waits
        until each chat shows its last one and its unread count grown by per_chat; the rows."""
        count = len(chats) * per_chat
        self.s.control.send({"cmd": "incoming_burst", "count": count, "chats": chats, "text": "Burst"})
        last_text = {chat: "Burst %d" % (count - len(chats) + k + 1) for k, chat in enumerate(chats)}

        def shown():
            rows = self.rows_by_id()
            return all(chat in rows and rows[chat].get("last_text") == last_text[chat] and
                       int(rows[chat].get("unread_count") or 0) == unread_before[chat] + per_chat for chat in chats)
        if not wait_until(shown, 60):
            rows = self.rows_by_id()
            self.fail([(c, rows.get(c, {}).get("last_text"), last_text[c], rows.get(c, {}).get("unread_count"),
                        unread_before[c] + per_chat) for c in chats if rows.get(c, {}).get("last_text") != last_text[c]
                       or int(rows[c].get("unread_count") or 0) != unread_before[c] + per_chat][:5])
        return self.s.rows(self.s.CHATS)

    def check_list(self, rows, titles, written):
        ids = [int(r["id"]) for r in rows]
        self.assertEqual(sorted(ids), sorted(titles), "rows lost, added or doubled")
        for upper, lower in zip(rows, rows[1:]):
            self.assertTrue(precedes(upper, lower), (upper, lower))
        for r in rows:
            self.assertEqual(r.get("title"), titles[int(r["id"])])
        # Right below the demo's three pinned chats, the chats written to (among themselves as
        # the library ordered them: messages of one second may share their order's time part).
        places = sorted(ids.index(chat) for chat in written)
        self.assertEqual(places, list(range(places[0], places[0] + len(written))))
        self.assertLessEqual(places[0], 3)

    def test_bursts_add_and_move_rows_and_the_list_stays_whole_and_in_order(self):
        s = self.s
        listed = self.rows_by_id()
        titles = {chat: r.get("title") for chat, r in listed.items()}
        unseen = [n for n in range(EXTRA_GROUPS) if extra_group(n)[0] not in listed][:NEW_ROWS]
        self.assertEqual(len(unseen), NEW_ROWS, "the first load listed more than expected")

        # 1. Three hundred chats not listed yet: each gets its row at the top.
        new_chats = [extra_group(n)[0] for n in unseen]
        rows = self.burst(new_chats, 2, {extra_group(n)[0]: n % 4 for n in unseen})
        titles.update(dict(extra_group(n) for n in unseen))
        self.check_list(rows, titles, new_chats)
        self.assertEqual(len(rows), len(listed) + NEW_ROWS)
        self.screenshot("new_rows_top")

        # 2. Chats spread down the grown list, the lowest first, each moved to the top.
        movable = [int(r["id"]) for r in rows if r.get("title", "").startswith("Group ")]
        step = len(movable) // MOVED_ROWS
        moved = [movable[-1 - k * step] for k in range(MOVED_ROWS)]
        before = self.rows_by_id()
        rows = self.burst(moved, 3, {chat: int(before[chat].get("unread_count") or 0) for chat in moved})
        self.check_list(rows, titles, moved)
        s.tree.act({"cmd": "scroll", "name": s.CHATS, "position": "beginning"})
        self.assertTrue(wait_until(lambda: 0 in s.rows_on_screen(s.CHATS), 5))
        self.screenshot("moved_rows_top")
        self.assertTrue(s.bring_into_view(len(rows) - 1, name=s.CHATS))
        self.screenshot("list_bottom")


class ChatListBurstBright(ChatListBurstDark):
    theme = "bright"


if __name__ == "__main__":
    unittest.main()
