"""Files shared into corvid by other applications and file names from other people, end to end
(demo account, real wirehost, simulated library): kernel files, devices, pipes and second names of
the account's private files are refused with "Can't access file" and send nothing; ordinary files
in the shared documents are sent, also when named by their device path; a shared file that is gone
when the backend checks it again ends with "Can't access file" after "Sharing…"; a document whose
name holds a direction override shows the name without it, in its row and in the chat list's
preview, and a link holding one reads as the address it opens. Pictures of those rows, of the chat
list and of the refused share in both themes go to the screenshot folder (share_safety/)."""
import os
import shutil
import signal
import subprocess
import unittest

from corvid_harness import (DemoSession, Picture, ProbeError, SystemUi, find_node, screenshot_dir,
                            started_demo_session, wait_until)

MAYA = 1001
SOFIA = 1005
OVERRIDE_NAME = "invoice\u202efdp.exe"
LINK_TEXT = "Have a look at the new page: https://evil.example/\u202emoc.elgoog"
MARKED_TEXT = "Ring\a \u200fnow\u200e \u2066at\u2069 \u202bnoon\u202c"
MARKED_SHOWN = "Ring now at noon"


class Sharing(SystemUi):
    """Share invocations from another application and the chat picked for them."""

    def __init__(self, session):
        super().__init__(session.tree)
        self.s = session
        target = os.path.join(self.t.native, "corvid-invoke")
        if not os.path.exists(target):
            shutil.copy2(os.path.join(os.environ["CORVID_PROGRAM_DIR"], "corvid-invoke"), target)

    def invoke(self, *args):
        env = {k: os.environ[k] for k in ("PATH", "HOME", "LANG") if k in os.environ}
        env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": self.t.root})
        done = subprocess.run([os.path.join(self.t.native, "corvid-invoke"), "--target", "com.nimbo.corvid"] +
                              list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        if done.returncode != 0:
            raise ProbeError("corvid-invoke %r: %s" % (args, done.stderr.decode(errors="replace")))

    def share_to_maya(self, uri):
        """Shares the file URI and picks Maya Patel; the request log's mark and the toast count
        from before."""
        self.s.back_to_list()
        mark, toasts = self.s.requests.mark(), len(self.toasts())
        self.invoke("--action", "bb.action.SHARE", "--uri", uri)
        picker = self.dialog("list_dialog", "Share to")
        self.answer(kind="list_dialog", indices=[picker["items"].index("Maya Patel")], result="confirm")
        return mark, toasts

    def documents(self):
        folder = os.path.join(self.t.root, "device", "accounts", "1000", "shared", "documents")
        os.makedirs(folder, exist_ok=True)
        return folder


def sent_paths(requests):
    paths = []
    for _, r in requests:
        content = r.get("input_message_content") or {}
        paths.append(((content.get("document") or {}).get("path")))
    return paths


def file_label_of_row(session, index, label_name="msg_file_label", list_name=DemoSession.MESSAGES):
    """The text of a label (the file name label) in the list row at index (on screen)."""
    tree = session.tree.try_probe({"cmd": "tree", "name": list_name, "all": True}).get("tree", {})
    found = []

    def walk(node):
        if node.get("row", -1) == index:
            label = find_node(node, label_name)
            if label:
                found.append(label.get("text", ""))
            return
        for child in node.get("children", []):
            walk(child)
    walk(tree)
    return found[0] if found else None


class ShareSafety(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = started_demo_session(theme="dark")
        cls.m = Sharing(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    def test_1_kernel_files_devices_pipes_and_private_files_are_refused(self):
        s, m = self.s, self.m
        root = s.tree.root
        key = os.path.join(s.tree.data, "zuvov-db", "db.key")
        self.assertTrue(wait_until(lambda: os.path.isfile(key), 10), "the backend made no database key")
        pipe = os.path.join(root, "pipe")
        os.mkfifo(pipe)
        key_link = os.path.join(m.documents(), "key.txt")
        os.symlink(key, key_link)
        cases = ["file:///proc/self/environ", "file:///dev/zero", "file://" + pipe, "file://" + key_link]
        # A second name of the key is only told apart on the same file system.
        key_copy = os.path.join(m.documents(), "key-copy.bin")
        try:
            os.link(key, key_copy)
            cases.append("file://" + key_copy)
        except OSError:
            pass
        for uri in cases:
            with self.subTest(uri=uri):
                mark, toasts = m.share_to_maya(uri)
                self.assertTrue(m.wait_toast("Can't access file", toasts), m.toasts()[toasts:])
                self.assertEqual(s.requests.since(mark, "sendMessage"), [])
                log = s.tree.try_probe({"cmd": "shell"}).get("log", "")
                self.assertNotIn("ui: share send file", log[-400:])

    def test_2_an_ordinary_file_in_documents_is_sent(self):
        s, m = self.s, self.m
        plan = os.path.join(m.documents(), "plan.txt")
        with open(plan, "w") as f:
            f.write("the plan\n")
        mark, _ = m.share_to_maya("file://" + plan)
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", MAYA), 10))
        self.assertEqual(sent_paths(s.requests.since(mark, "sendMessage", MAYA)), [os.path.realpath(plan)])

    def test_3_a_share_named_by_its_device_path_is_sent(self):
        s, m = self.s, self.m
        agenda = os.path.join(m.documents(), "agenda.txt")
        with open(agenda, "w") as f:
            f.write("the agenda\n")
        mark, toasts = m.share_to_maya("file:///accounts/1000/shared/documents/agenda.txt")
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", MAYA), 10), m.toasts()[toasts:])
        self.assertEqual(sent_paths(s.requests.since(mark, "sendMessage", MAYA)), [os.path.realpath(agenda)])
        self.assertNotIn("Can't access file", m.toasts()[toasts:])

    def test_4_a_name_with_a_direction_override_shows_without_it(self):
        check_override_row(self, self.s, "dark")

    def test_5_a_file_the_backend_refuses_is_told(self):
        check_refused_share(self, self.s, self.m, "dark")

    def test_6_a_file_the_library_refuses_is_told(self):
        s, m = self.s, self.m
        memo = os.path.join(m.documents(), "memo.txt")
        with open(memo, "w") as f:
            f.write("the memo\n")
        s.control.send({"cmd": "fault", "request": "sendMessage", "tag_prefix": "sendfile:", "times": 1,
                        "error": {"code": 400, "message": "FILE_PARTS_INVALID"}})
        mark, toasts = m.share_to_maya("file://" + memo)
        self.assertTrue(m.wait_toast("FILE_PARTS_INVALID", toasts), m.toasts()[toasts:])
        self.assertEqual(m.toasts()[toasts:].count("Sharing\u2026"), 1, m.toasts()[toasts:])


def check_refused_share(test, s, m, theme):
    """Shares a file that goes away after corvid checked it and before the backend does (the
    backend is held stopped in between): the backend's refusal ends with "Can't access file"
    after "Sharing…", nothing is sent, and a picture of the toast is kept."""
    plan = os.path.join(m.documents(), "vanishing-%s.txt" % theme)
    with open(plan, "w") as f:
        f.write("gone soon\n")
    backends = s.tree.pids_of("wirehost")
    test.assertEqual(len(backends), 1, backends)
    os.kill(backends[0], signal.SIGSTOP)
    try:
        mark, toasts = m.share_to_maya("file://" + plan)
        test.assertTrue(m.wait_toast("Sharing\u2026", toasts), m.toasts()[toasts:])
        os.remove(plan)
    finally:
        os.kill(backends[0], signal.SIGCONT)
    test.assertTrue(m.wait_toast("Can't access file", toasts), m.toasts()[toasts:])
    test.assertEqual(m.toasts()[toasts:], ["Sharing\u2026", "Can't access file"])
    test.assertTrue(wait_until(lambda: "ui: share refused chat=%d name=vanishing-%s.txt reason=no_such_file"
                               % (MAYA, theme) in s.tree.try_probe({"cmd": "shell"}).get("log", ""), 10))
    test.assertEqual(sent_paths(s.requests.since(mark, "sendMessage", MAYA)), [])
    # The picture is taken while the toast shows (it closes after 3 s): the chat's rows come
    # back as soon as the backend runs again.
    test.assertTrue(wait_until(lambda: s.tree.visible("chat_screen") and s.chat_title() == "Maya Patel"
                               and len(s.rows()) > 3, 2))
    s.tree.act({"cmd": "settle"})
    path = os.path.join(screenshot_dir("share_safety"), "refused_share_toast_%s.png" % theme)
    s.tree.screenshot(path)
    # The toast's strip near the bottom: dark grey over either theme's page.
    picture = Picture(path)
    colour = picture.rgb(picture.width // 2, picture.height - picture.height // 6 - 3)
    r, g, b = colour >> 16, (colour >> 8) & 255, colour & 255
    test.assertTrue(r == g == b and 0x28 <= r <= 0x48, hex(colour))


def check_override_row(test, s, theme):
    """Injects a message with a link holding U+202E and then a document named with U+202E into
    Maya's chat: the link reads as the address it opens, the file row shows the name without
    the override, and pictures of both are kept. The chat list's previews are clean too."""
    if s.chat_title() != "Maya Patel" or not s.tree.visible("chat_screen"):
        s.open_chat(MAYA, title="Maya Patel")

    def newest_text():
        for i, r in reversed(list(enumerate(s.rows()))):
            if r.get("text") == LINK_TEXT:
                return i
        return None
    s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "text": LINK_TEXT})
    test.assertTrue(wait_until(lambda: newest_text() is not None, 15), "no row for the link")
    index = newest_text()
    test.assertTrue(s.bring_into_view(index), index)
    test.assertTrue(wait_until(lambda: file_label_of_row(s, index, "msg_text") is not None, 10))
    shown = file_label_of_row(s, index, "msg_text")
    test.assertIn('<a href="https://evil.example/moc.elgoog"', shown)
    test.assertIn("\u202dhttps://evil.example/moc.elgoog\u202c</a>", shown)
    test.assertNotIn("\u202e", shown)
    s.tree.act({"cmd": "settle"})
    s.tree.screenshot(os.path.join(screenshot_dir("share_safety"), "override_link_row_%s.png" % theme))

    def newest():
        for i, r in reversed(list(enumerate(s.rows()))):
            if r.get("media_name") == OVERRIDE_NAME:
                return i
        return None
    s.control.send({"cmd": "incoming_message", "chat_id": MAYA,
                    "document": {"name": OVERRIDE_NAME, "mime": "application/pdf", "size": 48000}})
    test.assertTrue(wait_until(lambda: newest() is not None, 15), "no row for the document")
    index = newest()
    test.assertTrue(s.bring_into_view(index), index)
    test.assertTrue(wait_until(lambda: file_label_of_row(s, index) is not None, 10))
    test.assertEqual(file_label_of_row(s, index), "invoicefdp.exe")
    s.tree.act({"cmd": "settle"})
    s.tree.screenshot(os.path.join(screenshot_dir("share_safety"), "override_name_row_%s.png" % theme))

    # The chat list: Maya's preview is the document's name without the override; Sofia's, of a
    # text with a bell, direction marks and isolates, holds none of them.
    s.back_to_list()
    s.control.send({"cmd": "incoming_message", "chat_id": SOFIA, "text": MARKED_TEXT})

    def preview(chat_id):
        row = s.index_of(chat_id, name=s.CHATS)
        return (s.rows(s.CHATS)[row].get("last_text"),
                file_label_of_row(s, row, "preview", s.CHATS)) if row >= 0 else None
    test.assertTrue(wait_until(lambda: preview(SOFIA) == (MARKED_SHOWN, MARKED_SHOWN), 15), preview(SOFIA))
    test.assertTrue(wait_until(lambda: preview(MAYA) == ("invoicefdp.exe", "invoicefdp.exe"), 15), preview(MAYA))
    s.tree.act({"cmd": "settle"})
    s.tree.screenshot(os.path.join(screenshot_dir("share_safety"), "clean_previews_%s.png" % theme))


class BrightPicture(unittest.TestCase):
    def test_the_override_row_and_the_refused_share_in_the_bright_theme(self):
        s = DemoSession(theme="bright")
        try:
            s.start()
            check_override_row(self, s, "bright")
            check_refused_share(self, s, Sharing(s), "bright")
        finally:
            s.cleanup()


if __name__ == "__main__":
    unittest.main()
