"""The side menu, the account and interface pages, the theme, the overflow menu's words, and
links and shares from other applications, end to end (demo account, real wirehost, simulated
library). Pictures of the sidebar, the account, interface, files cache and proxy pages and the
"Share to" picker go to <build>/artifacts/menu/ in both themes."""
import os
import shutil
import subprocess
import sys
import unittest

from corvid_harness import (DemoSession, Picture, ProbeError, SystemUi, contrast, find_node, ground_and_ink, png_pixel,
                            started_demo_session, wait_until, x_screen)

MAYA = 1001
FAMILY = -502
CORVID_NEWS = -1000000000603
ENTRIES = ["Account", "Check updates", "Interface", "Proxy", "Files cache"]
ACCOUNT_TITLE = "Alex Morgan\n+15550001234 @alexm"
SCALE_TOAST = "UI scale set to %s. Restart app to apply changes."


def text_contrast(path, node):
    """(contrast, text colour, background colour) of what a control draws on a screenshot: its
    most common colour is the background, the colour farthest from it the text."""
    picture = Picture(path)
    x0, y0 = max(0, int(node["x"])), max(0, int(node["y"]))
    x1, y1 = min(picture.width, int(node["x"] + node["w"])), min(picture.height, int(node["y"] + node["h"]))
    background, text = ground_and_ink(picture, x0, y0, x1, y1)
    return contrast(text, background), text, background


def shown_nodes(tree, name):
    found = []

    def walk(node):
        if node.get("name") == name and node.get("visible") and node.get("w", 0) > 0:
            found.append(node)
        for child in node.get("children", []):
            walk(child)
    walk(tree)
    return found


def artifacts_dir():
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"]))))
    path = os.path.join(build, "artifacts", "menu")
    os.makedirs(path, exist_ok=True)
    return path


class Menu(SystemUi):
    """Probe helpers for the sidebar, the pages, system dialogs and toasts."""

    def __init__(self, session):
        super().__init__(session.tree)
        self.s = session
        invoke = os.path.join(os.environ["CORVID_PROGRAM_DIR"], "corvid-invoke")
        target = os.path.join(self.t.native, "corvid-invoke")
        if not os.path.exists(target):
            shutil.copy2(invoke, target)

    def tree(self):
        return self.t.try_probe({"cmd": "tree", "all": True}).get("tree", {})

    def node(self, name):
        return find_node(self.tree(), name)

    def sidebar_shown(self):
        node = self.node("sidebar")
        return bool(node and node.get("visible"))

    def entries(self):
        """The sidebar's entries' titles in order."""
        side = self.node("sidebar") or {}
        titles = []
        for row in side.get("children", []):
            labels = [c.get("text", "") for c in row.get("children", []) if c.get("class") == "Label"]
            titles.append(labels[0] if labels else None)
        return titles

    def open_sidebar(self, header="chat_list_header"):
        if not self.sidebar_shown():
            self.t.act({"cmd": "tap", "path": [header, "menu_button"]})
        if not wait_until(self.sidebar_shown, 5):
            raise ProbeError("the sidebar did not open")

    def choose(self, entry):
        self.open_sidebar(self.header())
        self.t.act({"cmd": "tap", "name": "sidebar_tab_%d" % ENTRIES.index(entry)})
        if not wait_until(lambda: not self.sidebar_shown(), 5):
            raise ProbeError("the sidebar stayed open after %r" % entry)

    def header(self):
        return "login_header" if self.t.visible("login_screen") else "chat_list_header"

    def back_to_list(self):
        if self.sidebar_shown():
            # The menu button above the sidebar closes it again.
            self.t.act({"cmd": "tap", "path": [self.header(), "menu_button"]})
        for back in ("account_back", "interface_back"):
            if self.t.visible(back):
                self.t.act({"cmd": "tap", "name": back})
        if not (self.t.visible("chat_list_screen") or self.t.visible("chat_screen")):
            # A page without a back button of its own: the Hub's "chats" request leads back.
            with open(self.data_file("hub_open.env"), "w") as f:
                f.write("HUB_OPEN=chats\n")
            self.invoke("--uri", "corvid://hub")
        self.s.back_to_list()

    def invoke(self, *args):
        env = {k: os.environ[k] for k in ("PATH", "HOME", "LANG") if k in os.environ}
        env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": self.t.root})
        done = subprocess.run([os.path.join(self.t.native, "corvid-invoke"), "--target", "com.nimbo.corvid"] +
                              list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        if done.returncode != 0:
            raise ProbeError("corvid-invoke %r: %s" % (args, done.stderr.decode(errors="replace")))

    def data_file(self, name):
        return os.path.join(self.t.data, name)

    def read(self, name):
        with open(self.data_file(name), "rb") as f:
            return f.read()

    def shot(self, name, theme):
        path = os.path.join(artifacts_dir(), "%s_%s.png" % (name, theme))
        if os.path.exists(path):
            os.remove(path)
        # A toast dims the window; the picture is of the page.
        for _ in range(5):
            if not [d for d in self.open_uis() if d.get("kind") == "toast"]:
                break
            self.t.try_probe({"cmd": "answerDialog", "kind": "toast"})
        self.t.act({"cmd": "settle"})
        self.t.screenshot(path)
        if not os.path.getsize(path) > 0:
            raise ProbeError("empty picture " + path)
        return path


class MenuPages(unittest.TestCase):
    """One logged-in session: the sidebar, the account page, the interface page, the theme and
    the scale, then a restart that shows both settings taking effect."""

    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session(theme="dark")
        cls.m = Menu(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def setUp(self):
        self.m.back_to_list()

    def test_1_sidebar_lists_five_entries_and_account_shows_the_own_user(self):
        m, t = self.m, self.s.tree
        m.open_sidebar()
        titles = m.entries()
        self.assertEqual(titles[1:], ENTRIES[1:])
        self.assertTrue(wait_until(lambda: m.entries()[0] == ACCOUNT_TITLE, 10), m.entries())
        m.choose("Account")
        self.assertTrue(wait_until(lambda: t.visible("account_screen"), 5))
        self.assertFalse(t.visible("chat_list_screen"))
        expected = {"account_name": "Alex Morgan", "account_line2": "@alexm", "account_line3": "+15550001234",
                    "account_version": "Version  (75)", "account_title": "Account"}
        for name, text in expected.items():
            self.assertEqual(t.text_of(name), text, name)
        t.act({"cmd": "tap", "name": "account_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 5))
        self.assertFalse(t.visible("account_screen"))

    def test_1b_the_sidebar_closes_with_its_button_a_tap_outside_or_a_swipe_back(self):
        m, t = self.m, self.s.tree
        m.open_sidebar()
        header, side = m.node("chat_list_header"), m.node("sidebar")
        # Below the header bar, whose menu button stays reachable, over part of the window.
        self.assertEqual(side["y"], header["y"] + header["h"])
        self.assertLess(side["w"], header["w"])
        m.shot("sidebar_open", "dark")
        window = m.tree()
        width, height = window["w"], window["h"]
        ways = [
            ("the menu button", {"cmd": "tap", "path": ["chat_list_header", "menu_button"]}),
            ("a tap beside the menu", {"cmd": "tap", "x": width - 30, "y": height // 2}),
            ("a tap below the entries", {"cmd": "tap", "x": 40, "y": height - 60}),
            ("a swipe back", {"cmd": "drag", "name": "sidebar_tab_2", "dx": -300, "dy": 10}),
        ]
        for what, action in ways:
            with self.subTest(what):
                m.open_sidebar()
                t.act(action)
                self.assertTrue(wait_until(lambda: not m.sidebar_shown(), 5), what)
                # Closed, back on the chat list, no page opened.
                self.assertTrue(t.visible("chat_list_screen"), what)
                for page in ("account_screen", "interface_screen", "proxy_screen", "files_cache_screen"):
                    self.assertFalse(t.visible(page), (what, page))
        # The search button beside the menu button closes the sidebar as it opens the search.
        m.open_sidebar()
        t.act({"cmd": "tap", "name": "chat_list_search"})
        m.dialog("prompt", "Search chats")
        self.assertFalse(m.sidebar_shown())
        m.answer(kind="prompt", result="cancel")

    def test_2_scale_and_theme_are_saved_and_the_theme_switches_at_once(self):
        m, t = self.m, self.s.tree
        m.choose("Interface")
        self.assertTrue(wait_until(lambda: t.visible("interface_screen"), 5))
        self.assertEqual(t.text_of("interface_scale_selected"), "Selected: Auto")
        info = t.text_of("interface_info").split("\n")
        self.assertEqual(info[0], "Display: 720x1280 px")
        self.assertEqual(info[4], "Auto scale: 0.68")

        toasts = len(m.toasts())
        t.act({"cmd": "tap", "name": "interface_scale_small"})
        self.assertEqual(m.read("ui_scale.txt"), b"small\n")
        self.assertTrue(m.wait_toast(SCALE_TOAST % "Small", toasts), m.toasts()[toasts:])
        self.assertEqual(t.text_of("interface_scale_selected"), "Selected: Small")
        self.assertEqual(t.text_of("interface_info").split("\n")[-1], "Selected scale: 0.60")

        self.assertEqual(t.text_of("theme_button"), "Theme: Dark")
        t.act({"cmd": "tap", "name": "theme_button"})
        self.assertEqual(t.text_of("theme_button"), "Theme: Light")
        self.assertEqual(m.read("ui_theme.txt"), b"bright\n")
        header = m.node("interface_header")
        path = m.shot("interface_check", "bright")
        self.assertEqual(png_pixel(path, header["x"] + header["w"] - 4, header["y"] + header["h"] // 2), 0xFFEDEDED)
        t.act({"cmd": "tap", "name": "theme_button"})
        self.assertEqual(m.read("ui_theme.txt"), b"dark\n")
        self.assertEqual(t.text_of("theme_button"), "Theme: Dark")
        t.act({"cmd": "tap", "name": "theme_button"})
        self.assertEqual(m.read("ui_theme.txt"), b"bright\n")

    def test_3_a_restart_starts_light_with_the_small_scale_and_applies_a_hub_request(self):
        s, m, t = self.s, self.m, self.s.tree
        with open(m.data_file("ui_scale.txt"), "w") as f:
            f.write("small\n")
        with open(m.data_file("ui_theme.txt"), "w") as f:
            f.write("bright\n")
        with open(m.data_file("hub_open.env"), "w") as f:
            f.write("HUB_OPEN=chat\nHUB_CHAT_ID=%d\nHUB_REASON=summary\n" % FAMILY)
        self.assertTrue(t.quit(15))
        t.start(**s.env)
        # The library keeps the session; a login is only asked for when it did not.
        wait_until(lambda: t.visible("chat_list_screen") or t.visible("chat_screen") or "WaitPhone" in t.status(),
                   20)
        if "WaitPhone" in t.status():
            t.log_in()
        self.assertTrue(wait_until(lambda: s.chat_title() == "Family" and t.visible("chat_screen"), 30),
                        t.log()[-1500:])
        self.assertFalse(os.path.exists(m.data_file("hub_open.env")))
        s.back_to_list()
        header = m.node("chat_list_header")
        path = m.shot("chat_list_after_restart", "bright")
        self.assertEqual(png_pixel(path, header["x"] + header["w"] // 2, header["y"] + 2), 0xFFEDEDED)
        # The bright list's previews and unread badges read: measured on the picture.
        chats = t.try_probe({"cmd": "tree", "name": s.CHATS}).get("tree", {})
        previews = [n for n in shown_nodes(chats, "preview") if n.get("text")][:4]
        badges = shown_nodes(chats, "badge")[:3]
        self.assertTrue(previews and badges, "no preview or unread badge on the first screen")
        for node in previews:
            ratio, text, back = text_contrast(path, node)
            self.assertGreaterEqual(ratio, 4.5, "preview %06x on %06x" % (text, back))
        for node in badges:
            ratio, number, badge = text_contrast(path, node)
            self.assertGreaterEqual(ratio, 4.5, "unread count %06x on its badge %06x" % (number, badge))
            row_background = png_pixel(path, int(node["x"]) - 3, int(node["y"] + node["h"] / 2)) & 0xFFFFFF
            self.assertGreaterEqual(contrast(badge, row_background), 3.0,
                                    "badge %06x on the row's %06x" % (badge, row_background))
        m.open_sidebar()
        self.assertEqual(m.node("sidebar")["y"], header["y"] + header["h"])
        m.shot("sidebar_open_small", "bright")
        t.act({"cmd": "tap", "path": ["chat_list_header", "menu_button"]})
        self.assertTrue(wait_until(lambda: not m.sidebar_shown(), 5))
        m.choose("Account")
        self.assertTrue(wait_until(lambda: t.visible("account_screen"), 5))
        box = m.node("account_avatar_box")
        self.assertAlmostEqual(box["w"], 168 * 0.6, delta=1.0)
        path = m.shot("account_after_restart", "bright")
        for name in ("account_line2", "account_line3", "account_version"):
            ratio, text, back = text_contrast(path, m.node(name))
            self.assertGreaterEqual(ratio, 4.5, "%s %06x on %06x" % (name, text, back))


class Links(unittest.TestCase):
    """Invocations from other applications: "tg" links (and their injection rows), shares of
    text and files, Hub requests, and the overflow menu's words."""

    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session()
        cls.m = Menu(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def setUp(self):
        self.m.back_to_list()

    def test_1_tg_resolve_opens_the_users_chat(self):
        s, m, t = self.s, self.m, self.s.tree
        mark = s.requests.mark()
        m.invoke("--uri", "tg://resolve?domain=@mayap")
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "searchPublicChat"), 10))
        self.assertEqual(s.requests.since(mark, "searchPublicChat")[0][1].get("username"), "mayap")
        self.assertTrue(wait_until(lambda: t.visible("chat_screen") and s.chat_title() == "Maya Patel", 10))

    def test_2_tg_links_that_could_carry_a_second_command_are_refused(self):
        s, m = self.s, self.m
        rows = ["a%0Adelete_chat%20-501", "a%0Ddelete_chat%20-501", "a%00b", "a%20b", "@@mayap", ""]
        for domain in rows:
            with self.subTest(domain=domain):
                mark, toasts = s.requests.mark(), len(m.toasts())
                m.invoke("--uri", "tg://resolve?domain=" + domain)
                self.assertTrue(m.wait_toast("Invalid tg link", toasts), m.toasts()[toasts:])
                self.assertEqual([r for _, r in s.requests.since(mark)
                                  if r.get("@type") in ("deleteChat", "searchPublicChat")], [])

    def test_3_share_text_offers_the_chats_and_sends_to_the_one_picked(self):
        s, m, t = self.s, self.m, self.s.tree
        mark = s.requests.mark()
        m.invoke("--action", "bb.action.SHARE", "--mime", "text/plain", "--data", "Hello")
        picker = m.dialog("list_dialog", "Share to")
        for title in ("Maya Patel", "Family", "Corvid Dev"):
            self.assertIn(title, picker["items"])
        for theme in ("dark",):
            m.shot("share_to", theme)
        m.answer(kind="list_dialog", indices=[picker["items"].index("Family")], result="confirm")
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", FAMILY), 10))
        sent = s.requests.since(mark, "sendMessage")
        self.assertEqual(len(sent), 1)
        self.assertIn("Hello", str(sent[0][1]))
        self.assertTrue(wait_until(lambda: s.chat_title() == "Family" and t.visible("chat_screen"), 10))

    def test_4_share_files_only_from_outside_the_data_folder_and_cancel_sends_nothing(self):
        s, m = self.s, self.m
        outside = os.path.join(s.tree.root, "notes.txt")
        with open(outside, "w") as f:
            f.write("shared notes\n")
        inside = m.data_file("private.txt")
        with open(inside, "w") as f:
            f.write("secret\n")
        link = os.path.join(s.tree.root, "link-to-data.txt")
        os.symlink(inside, link)
        cases = [("file://" + outside, True), ("file://" + inside, False), ("file://" + link, False),
                 ("file://" + s.tree.root, False)]
        for uri, allowed in cases:
            with self.subTest(uri=uri):
                m.back_to_list()
                mark, toasts = s.requests.mark(), len(m.toasts())
                m.invoke("--action", "bb.action.SHARE", "--uri", uri)
                picker = m.dialog("list_dialog", "Share to")
                m.answer(kind="list_dialog", indices=[picker["items"].index("Maya Patel")], result="confirm")
                if allowed:
                    self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", MAYA), 10))
                    self.assertIn("notes.txt", str(s.requests.since(mark, "sendMessage", MAYA)[0][1]))
                else:
                    self.assertTrue(m.wait_toast("Can't access file", toasts), m.toasts()[toasts:])
                    self.assertEqual(s.requests.since(mark, "sendMessage"), [])
        m.back_to_list()
        mark = s.requests.mark()
        m.invoke("--action", "bb.action.SHARE", "--mime", "text/plain", "--data", "Never sent")
        m.dialog("list_dialog", "Share to")
        m.answer(kind="list_dialog", result="cancel")
        self.assertTrue(wait_until(lambda: not [d for d in m.open_uis() if d.get("title") == "Share to"], 5))
        self.assertEqual(s.requests.since(mark, "sendMessage"), [])

    def test_5_hub_requests(self):
        s, m, t = self.s, self.m, self.s.tree
        cases = [("HUB_OPEN=chat\nHUB_CHAT_ID=%d\n" % MAYA, "Maya Patel"),
                 ("HUB_OPEN=chats\n", None),
                 ("HUB_OPEN=chat\nHUB_CHAT_ID=12ab\n", None),
                 ("HUB_OPEN=chat\nHUB_CHAT_ID=99999999999999999999999\n", None),
                 ("\x00\x01garbage", None)]
        for content, title in cases:
            with self.subTest(content=content):
                s.open_chat(FAMILY, title="Family")
                with open(m.data_file("hub_open.env"), "w") as f:
                    f.write(content)
                m.invoke("--uri", "corvid://hub")
                self.assertTrue(wait_until(lambda: not os.path.exists(m.data_file("hub_open.env")), 10))
                if title:
                    self.assertTrue(wait_until(lambda: s.chat_title() == title and t.visible("chat_screen"), 10))
                elif "HUB_OPEN" in content:
                    self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 10))
                else:
                    self.assertTrue(t.visible("chat_screen"))

    def test_6_overflow_words(self):
        s, m, t = self.s, self.m, self.s.tree
        cases = [(FAMILY, "Family", "Clear history", "Clear history", "Clear history in \"Family\"?"),
                 (FAMILY, "Family", "Leave group", "Leave", "Leave \"Family\"?"),
                 (MAYA, "Maya Patel", "Delete chat", "Delete chat",
                  "Delete \"Maya Patel\" and remove it from the chat list?"),
                 (CORVID_NEWS, "Corvid News", "Leave channel", "Leave", "Leave \"Corvid News\"?")]
        for chat, name, entry, title, body in cases:
            with self.subTest(entry=entry, chat=name):
                if s.chat_title() != name or not t.visible("chat_screen"):
                    s.open_chat(chat, title=name)
                mark = s.requests.mark()
                t.act({"cmd": "tap", "name": "chat_overflow"})
                menu = m.dialog("list_dialog", "Chat")
                m.answer(kind="list_dialog", indices=[menu["items"].index(entry)], result="confirm")
                confirm = m.dialog("dialog", title)
                self.assertEqual(confirm.get("body"), body)
                m.answer(kind="dialog", result="cancel")
                self.assertEqual([r for _, r in s.requests.since(mark)
                                  if r.get("@type") in ("deleteChat", "leaveChat", "deleteChatHistory")], [])
        # "Mute" sends one line; a list closed without a choice runs nothing.
        s.open_chat(FAMILY, title="Family")
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "chat_overflow"})
        menu = m.dialog("list_dialog", "Chat")
        m.answer(kind="list_dialog", indices=[menu["items"].index("Mute")], result="confirm")
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "setChatNotificationSettings"), 10))
        self.assertEqual(len(s.requests.since(mark, "setChatNotificationSettings")), 1)
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "chat_overflow"})
        m.dialog("list_dialog", "Chat")
        m.answer(kind="list_dialog", result="cancel")
        self.assertFalse(wait_until(lambda: [d for d in m.open_uis() if d.get("kind") == "dialog"], 2))
        self.assertEqual(s.requests.since(mark, "setChatNotificationSettings"), [])

    def test_7_other_links_are_told_or_ignored_and_secrets_stay_out_of_the_log(self):
        s, m, t = self.s, self.m, self.s.tree
        secret = "ee0123456789abcdef0123456789abcdef"
        cases = [("tg://proxy?server=1.2.3.4&port=none&secret=" + secret, "Invalid proxy link"),
                 ("tg://unknown?x=1", "Unsupported tg link"),
                 ("ftp://example.org/file", None),
                 ("corvid://nothing", None)]
        for uri, toast in cases:
            with self.subTest(uri=uri):
                mark, toasts, received = s.requests.mark(), len(m.toasts()), len(t.trace("invoke_received"))
                m.invoke("--uri", uri)
                self.assertTrue(wait_until(lambda: len(t.trace("invoke_received")) > received, 10))
                t.act({"cmd": "settle"})
                if toast:
                    self.assertTrue(m.wait_toast(toast, toasts), m.toasts()[toasts:])
                self.assertEqual(s.requests.since(mark, "sendMessage"), [])
                self.assertTrue(t.visible("chat_list_screen"))
        self.assertNotIn(secret, t.log())
        with open(t.stderr_path, "rb") as f:
            self.assertNotIn(secret.encode(), f.read())


class BeforeLogin(unittest.TestCase):
    """A "tg" link that arrives before the login waits for it."""

    def test_resolve_link_waits_for_the_login(self):
        s = DemoSession()
        try:
            t = s.tree
            t.start(**s.env)
            m = Menu(s)
            self.assertTrue(wait_until(lambda: t.visible("phone_field"), 15))
            # The login form shows before the backend's first login state arrives; that state
            # shows the login screen alone, closing any page opened over it, so the steps below
            # wait for it (a loaded machine can take seconds to start the backend).
            self.assertTrue(wait_until(lambda: t.status() == "Need: phone", 30), t.status())
            mark = s.requests.mark()
            m.invoke("--uri", "tg://resolve?domain=mayap")
            self.assertTrue(m.wait_toast("Open @mayap after login"))
            self.assertEqual(s.requests.since(mark, "searchPublicChat"), [])
            # The login page's menu button opens the sidebar too.
            m.open_sidebar("login_header")
            self.assertEqual(m.entries()[0], "Account")
            m.choose("Account")
            self.assertTrue(wait_until(lambda: t.visible("account_back"), 5))
            t.act({"cmd": "tap", "name": "account_back"})
            self.assertTrue(wait_until(lambda: t.visible("login_screen"), 5))
            t.log_in()
            self.assertTrue(wait_until(lambda: t.visible("chat_screen") and s.chat_title() == "Maya Patel", 30),
                            t.log()[-1500:])
        finally:
            s.cleanup()


class DisplayFacts(unittest.TestCase):
    """Without a display set for the run, the Interface page tells the application window's
    size (768x1280) and the scale the formula gives for it, whatever the host's screen is:
    offscreen and in a real window on an X server of another size."""

    def facts(self, **env):
        s = DemoSession(display="")
        s.env.pop("CORVID_DISPLAY", None)
        s.env.update(env)
        try:
            s.start()
            m = Menu(s)
            m.choose("Interface")
            self.assertTrue(wait_until(lambda: s.tree.visible("interface_screen"), 5))
            info = s.tree.text_of("interface_info").split("\n")
            return info[0], info[4]
        finally:
            s.cleanup()

    def test_offscreen(self):
        self.assertEqual(self.facts(), ("Display: 768x1280 px", "Auto scale: 0.83"))

    @unittest.skipUnless(x_screen.available(), "needs Xvfb and libX11")
    def test_in_a_window_on_a_larger_screen(self):
        server = x_screen.XServer(size="1280x1024x24")
        try:
            self.assertEqual(self.facts(QT_QPA_PLATFORM="xcb", DISPLAY=server.display),
                             ("Display: 768x1280 px", "Auto scale: 0.83"))
        finally:
            server.stop()


class Pictures(unittest.TestCase):
    """The sidebar and the menu pages in both themes, for people to look at."""

    def pictures(self, theme):
        s = DemoSession(theme=theme)
        try:
            s.start()
            m = Menu(s)
            t = s.tree
            m.open_sidebar()
            wait_until(lambda: m.entries()[0] == ACCOUNT_TITLE, 10)
            m.shot("sidebar", theme)
            for entry, screen, name in (("Account", "account_screen", "account"),
                                        ("Interface", "interface_screen", "interface"),
                                        ("Files cache", "files_cache_screen", "files_cache"),
                                        ("Proxy", "proxy_screen", "proxy")):
                m.choose(entry)
                self.assertTrue(wait_until(lambda: t.visible(screen), 5), screen)
                m.shot(name, theme)
                m.back_to_list()
            m.invoke("--action", "bb.action.SHARE", "--mime", "text/plain", "--data", "Hello")
            m.dialog("list_dialog", "Share to")
            m.shot("share_to", theme)
            m.answer(kind="list_dialog", result="cancel")
        finally:
            s.cleanup()

    def test_dark(self):
        self.pictures("dark")

    def test_bright(self):
        self.pictures("bright")


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
