"""Information screens and searches, end to end: corvid offscreen with the real wirehost and the
simulated library on the demo account, over the test probe, with the library's request log.

The user's road: in Corvid Dev the overflow menu's "Search" finds "meet" in the whole history
and a pick shows the message; the header avatar opens the chat information (title, members,
link; the group's full info asked for), "Photos" asks for the chat's photos and shows them or
"No photos"; back, a sender's avatar opens the user's information (name, user name, status;
the user and the full user asked for), and its send button opens the private chat. Besides:
the chat list's search lists local matches first and a public channel outside the list once
after them; the Info pane follows the chat type; the Notifications row mutes and unmutes; of
two quick searches only the second shows. Screenshots of every new screen in both themes go to
build/artifacts/info/ (dialogs, drawn as windows, on a private X server)."""
import os
import sys
import time
import unittest

from corvid_harness import DemoSession, ProbeError, find_node, started_demo_session, wait_until, x_screen

ARTIFACTS = os.path.join(os.path.dirname(os.environ["CORVID_PROGRAM_DIR"].rstrip("/")), "..", "..", "artifacts",
                         "info")

CORVID_DEV = -1000000000601
CORVID_NEWS = -1000000000603
CORVID_PLUGINS = -1000000000607  # a public channel the demo user is not in
FAMILY = -502
MAYA = 1001
# Members of Corvid Dev who have a user name; the last two have no private chat yet, so opening
# theirs creates it.
WITH_USERNAME = {1001, 1002, 1005, 1007, 1015, 1020}
WITHOUT_PRIVATE_CHAT = {1015, 1020}


class Road:
    """Probe helpers for dialogs, toasts and the information screens."""

    def __init__(self, session):
        self.s = session
        self.t = session.tree

    def open_uis(self, kind):
        return [d for d in self.t.try_probe({"cmd": "listDialogs"}).get("open", []) if d.get("kind") == kind]

    def wait_ui(self, kind, title, timeout=15):
        found = []

        def shown():
            found[:] = [d for d in self.open_uis(kind) if d.get("title") == title]
            return bool(found)
        if not wait_until(shown, timeout):
            raise ProbeError("no %s %r; open: %r" % (kind, title, self.open_uis(kind)))
        return found[-1]

    def answer(self, **answer):
        self.t.act(dict(cmd="answerDialog", **answer))

    def toasts(self):
        return [x.get("body") for x in self.t.trace("toast") if x.get("event") == "show"]

    def search(self, query):
        """The search button of the screen showing (the chat list's, or the chat page's
        overflow "Search"), the query typed and confirmed."""
        if self.t.visible("chat_screen"):
            self.t.act({"cmd": "tap", "name": "chat_overflow"})
            menu = self.wait_ui("list_dialog", "Chat")
            self.answer(kind="list_dialog", index=menu["items"].index("Search"))
            title = "Search in chat"
        else:
            self.t.act({"cmd": "tap", "name": "chat_list_search"})
            title = "Search chats"
        prompt = self.wait_ui("prompt", title)
        self.answer(kind="prompt", result="confirm", text=query)
        return prompt

    def text(self, name):
        return self.t.text_of(name)

    def shown(self, name):
        node = find_node(self.t.try_probe({"cmd": "tree", "name": name, "all": True}).get("tree", {}), name)
        return bool(node and node.get("visible"))

    def open_chat_info(self):
        self.t.act({"cmd": "tap", "name": "chat_avatar_button"})
        if not wait_until(lambda: self.t.visible("chat_info_screen"), 10):
            raise ProbeError("the chat information did not open")

    def tab(self, kind):
        self.t.act({"cmd": "tap", "name": "chat_info_tab_" + kind})

    def close_chat_info(self):
        self.t.act({"cmd": "tap", "name": "chat_info_back"})
        if not wait_until(lambda: self.t.visible("chat_screen"), 10):
            raise ProbeError("the chat page did not come back")

    def open_sender_info(self, users=WITH_USERNAME):
        """Taps the avatar of the newest incoming message of one of the users that shows one."""
        rows = self.s.rows()
        for index in range(len(rows) - 1, -1, -1):
            r = rows[index]
            if r.get("outgoing") == "true" or int(r.get("sender_user_id") or 0) not in users:
                continue
            self.s.show_row(index)
            reply = self.t.try_probe({"cmd": "tap", "list": self.s.MESSAGES, "row": index, "name": "msg_avatar"})
            if reply.get("ok") and wait_until(lambda: self.t.visible("user_info_screen"), 3):
                return int(r["sender_user_id"])
        raise ProbeError("no sender avatar opened the user information")


class InfoAndSearch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session()
        cls.r = Road(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def setUp(self):
        self.t = self.s.tree
        # A check that failed half-way may have left an information screen up.
        for screen, back in (("user_info_screen", "user_info_back"), ("chat_info_screen", "chat_info_back")):
            if self.t.visible(screen):
                self.t.try_probe({"cmd": "tap", "name": back})
                wait_until(lambda: not self.t.visible(screen), 5)

    def requests(self, mark, kind, chat_id=None):
        return [r for _, r in self.s.requests.since(mark, kind, chat_id)]

    # -- the user's road -----------------------------------------------------------------------
    def test_1_road_search_info_user(self):
        s, t, r = self.s, self.t, self.r
        s.open_chat(CORVID_DEV, title="Corvid Dev")

        # In-chat search: the whole history on the server, a pick shows the message.
        mark = s.requests.mark()
        r.search("meet")
        self.assertTrue(wait_until(lambda: self.requests(mark, "searchChatMessages", CORVID_DEV), 10))
        self.assertEqual(self.requests(mark, "searchChatMessages", CORVID_DEV)[0].get("query"), "meet")
        results = r.wait_ui("list_dialog", "Search in chat")
        self.assertTrue(results["items"])
        self.assertIn("meet", results["items"][0].lower())
        self.assertGreater(sum("meet" in item.lower() for item in results["items"]), len(results["items"]) // 2)
        r.answer(kind="list_dialog", index=0)

        def target_on_screen():
            rows = s.rows()
            shown = s.rows_on_screen()
            return any("meet" in (rows[i].get("text") or "").lower() for i in shown if i < len(rows))
        self.assertTrue(wait_until(target_on_screen, 20), "the picked message is not on screen")

        # Chat information from the header avatar.
        mark = s.requests.mark()
        r.open_chat_info()
        self.assertTrue(wait_until(lambda: self.requests(mark, "getSupergroupFullInfo"), 10))
        self.assertEqual(r.text("chat_info_title"), "Corvid Dev")
        self.assertTrue(wait_until(lambda: r.text("chat_info_subtitle") == "Supergroup - 214 members", 10),
                        r.text("chat_info_subtitle"))
        self.assertTrue(r.shown("chat_info_link"))
        self.assertEqual(r.text("chat_info_link_value"), "@corvid_dev\nt.me/corvid_dev")
        self.assertEqual(r.text("chat_info_members_value"), "214")
        self.assertFalse(t.visible("chat_screen"))

        # Photos: the chat's photos are asked for; thumbnails or "No photos" follow.
        mark = s.requests.mark()
        r.tab("photo")
        self.assertTrue(wait_until(lambda: any(q.get("filter", {}).get("@type") == "searchMessagesFilterPhoto"
                                               for q in self.requests(mark, "searchChatMessages", CORVID_DEV)), 10))
        self.assertTrue(wait_until(lambda: len(s.rows("shared_photo_list")) > 0 or
                                   (r.shown("shared_photo_empty") and r.text("shared_photo_empty") == "No photos"),
                                   10))
        r.close_chat_info()

        # A sender's avatar: the user's information, then the private chat.
        mark = s.requests.mark()
        user_id = r.open_sender_info(WITHOUT_PRIVATE_CHAT)
        self.assertTrue(wait_until(lambda: self.requests(mark, "getUser") and self.requests(mark, "getUserFullInfo"),
                                   10))
        name = r.text("user_info_name")
        self.assertTrue(name and not name.startswith("User "), name)
        self.assertTrue(wait_until(lambda: r.text("user_info_details").startswith("@"), 10),
                        r.text("user_info_details"))
        self.assertTrue(r.shown("user_info_send"))

        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "user_info_send"})
        self.assertTrue(wait_until(lambda: self.requests(mark, "createPrivateChat"), 10))
        self.assertEqual(self.requests(mark, "createPrivateChat")[0].get("user_id"), user_id)
        self.assertTrue(wait_until(lambda: t.visible("chat_screen") and s.chat_title() == name, 15),
                        "private chat with %r not open (title %r)" % (name, s.chat_title()))
        self.assertFalse(t.visible("user_info_screen"))

    # -- chat-list search ------------------------------------------------------------------------
    def test_2_chat_list_search_local_first_outside_channel_once(self):
        s, t, r = self.s, self.t, self.r
        s.back_to_list()
        local = [row["title"] for row in t.rows("chats_list") if "corvid" in row.get("title", "").lower()]
        mark = s.requests.mark()
        toasts = len(r.toasts())
        r.search("corvid")
        self.assertTrue(wait_until(lambda: self.requests(mark, "searchPublicChats"), 10))
        self.assertEqual(self.requests(mark, "searchPublicChats")[0].get("query"), "corvid")
        self.assertIn("Searching on server…", r.toasts()[toasts:])
        results = r.wait_ui("list_dialog", "Search chats")
        items = results["items"]
        self.assertEqual(items[:len(local)], local)
        self.assertEqual(items.count("Corvid Plugins"), 1)
        self.assertEqual(len(items), len(set(items)), items)
        r.answer(kind="list_dialog", index=items.index("Corvid Plugins"))
        self.assertTrue(wait_until(lambda: t.visible("chat_screen") and s.chat_title() == "Corvid Plugins", 15))
        # Not a member: the information offers "Join" only.
        r.open_chat_info()
        self.assertTrue(wait_until(lambda: r.shown("chat_info_join"), 10))
        self.assertFalse(r.shown("chat_info_leave"))
        self.assertFalse(r.shown("chat_info_clear_history"))
        r.close_chat_info()

    # -- the Info pane by chat type ------------------------------------------------------------
    def test_3_info_pane_by_chat_type(self):
        s, r = self.s, self.r
        cases = [
            (MAYA, "Maya Patel", "Private chat", {"chat_info_clear_history": True, "chat_info_delete_chat": True,
                                                  "chat_info_members": False, "chat_info_leave": False}),
            (CORVID_NEWS, "Corvid News", "Channel - 5312 subscribers",
             {"chat_info_clear_history": False, "chat_info_leave": True, "chat_info_join": False,
              "chat_info_delete_chat": False, "chat_info_members": True}),
            (FAMILY, "Family", "Group", {"chat_info_clear_history": True, "chat_info_leave": True,
                                         "chat_info_delete_chat": False}),
        ]
        for chat_id, title, subtitle, shown in cases:
            with self.subTest(title):
                s.open_chat(chat_id, title=title)
                r.open_chat_info()
                self.assertTrue(wait_until(lambda: r.text("chat_info_subtitle").startswith(subtitle), 10),
                                r.text("chat_info_subtitle"))
                for name, visible in shown.items():
                    self.assertTrue(wait_until(lambda: r.shown(name) == visible, 5), name)
                if chat_id == CORVID_NEWS:
                    self.assertEqual(r.text("chat_info_members_caption"), "Subscribers")
                r.close_chat_info()

    def test_4_notifications_row_mutes_and_unmutes(self):
        s, t, r = self.s, self.t, self.r
        s.open_chat(MAYA, title="Maya Patel")
        r.open_chat_info()
        before = r.text("chat_info_notifications_value")
        self.assertIn(before, ("On", "Muted"))
        after = "Muted" if before == "On" else "On"
        for expected in (after, before):
            mark = s.requests.mark()
            t.act({"cmd": "tap", "name": "chat_info_notifications"})
            self.assertTrue(wait_until(lambda: self.requests(mark, "setChatNotificationSettings", MAYA), 10))
            self.assertTrue(wait_until(lambda: r.text("chat_info_notifications_value") == expected, 10),
                            r.text("chat_info_notifications_value"))
        r.close_chat_info()

    def test_5_two_quick_searches_show_only_the_second(self):
        s, r = self.s, self.r
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        s.control.send({"cmd": "fault", "request": "searchChatMessages", "delay_ms": 2500, "times": 1})
        mark = s.requests.mark()
        r.search("meet")
        r.search("late")
        self.assertTrue(wait_until(lambda: len(self.requests(mark, "searchChatMessages", CORVID_DEV)) >= 2, 10))
        results = r.wait_ui("list_dialog", "Search in chat")
        self.assertTrue(results["items"])
        self.assertTrue(all("late" in item.lower() for item in results["items"][:10]), results["items"][:10])
        # The first search's late answer opens nothing over it.
        time.sleep(3)
        dialogs = r.open_uis("list_dialog")
        self.assertEqual(len(dialogs), 1)
        self.assertEqual(dialogs[0]["items"], results["items"])
        r.answer(kind="list_dialog", result="cancel")


@unittest.skipUnless(x_screen.available(), "needs Xvfb and libX11")
class Screenshots(unittest.TestCase):
    """Every new screen in both themes; the system dialogs are windows, so the program runs on a
    private X server whose whole screen is captured."""

    def shoot(self, server, s, name):
        # Toasts are windows too: the picture shows the screen, not the last notice.
        for _ in range(5):
            if not s.tree.try_probe({"cmd": "answerDialog", "kind": "toast", "result": "timeout"}).get("ok"):
                break
        s.tree.act({"cmd": "settle"})
        time.sleep(0.6)
        server.screenshot(os.path.join(ARTIFACTS, name))

    def test_screens_in_both_themes(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        for theme in ("dark", "light"):
            server = x_screen.XServer()
            s = DemoSession(theme=theme)
            s.env.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": server.display})
            try:
                s.start()
                r = Road(s)
                t = s.tree
                r.search("corvid")
                r.wait_ui("list_dialog", "Search chats")
                self.shoot(server, s, "search_chats_%s.png" % theme)
                r.answer(kind="list_dialog", result="cancel")
                s.open_chat(CORVID_DEV, title="Corvid Dev")
                r.search("meet")
                r.wait_ui("list_dialog", "Search in chat")
                self.shoot(server, s, "search_in_chat_%s.png" % theme)
                r.answer(kind="list_dialog", result="cancel")
                r.open_chat_info()
                wait_until(lambda: r.text("chat_info_subtitle").endswith("members"), 10)
                self.shoot(server, s, "chat_info_info_%s.png" % theme)
                for kind in ("photo", "video", "file", "link"):
                    r.tab(kind)
                    wait_until(lambda: len(s.rows("shared_%s_list" % kind)) > 0 or
                               r.text("shared_%s_empty" % kind).startswith("No "), 10)
                    self.shoot(server, s, "chat_info_%s_%s.png" % (kind, theme))
                r.close_chat_info()
                r.open_sender_info()
                wait_until(lambda: r.text("user_info_details").startswith("@"), 10)
                self.shoot(server, s, "user_info_%s.png" % theme)
            finally:
                s.tree.quit()
                s.cleanup()
                server.stop()


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
