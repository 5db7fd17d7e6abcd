"""Files end to end: corvid offscreen with the real wirehost and the simulated library on the
demo account. In the chat with Maya Patel: a document's row tapped while the library's download
pace is slowed (progress, then the copy in downloads/Nimbo and the "File saved" toast), its icon
tapped (the open action), Save as twice (a clash name), a file attached with a caption, a photo
and a video viewed, a broken video handed to the opener, a playing voice stopped by the video
page, a clip made by GStreamer shown with its own pictures, and the files cache page measured and
cleared. Pictures of the new pages in
both themes go to <build>/artifacts/files/."""
import base64
import os
import shutil
import subprocess
import sys
import time
import unittest

from corvid_harness import (DemoSession, Picture, ProbeError, find_node, find_visible, png_pixel,
                             started_demo_session, wait_until)

MAYA = 1001


# The window's colour, which the body of every page shows, in each theme.
PAGE_BODY = {"dark": 0x121212, "light": 0xF8F8F8}


def assert_page_body(test, path, theme):
    """The files cache page's body, below its buttons and notes, in the window's colour."""
    picture = Picture(path)
    page = find_node(test.s.tree.probe({"cmd": "tree", "name": "files_cache_screen"})["tree"], "files_cache_screen")
    test.assertIsNotNone(page)
    for x, y in ((page["x"] + 10, page["y"] + page["h"] - 10), (page["x"] + page["w"] // 2, page["y"] + page["h"] - 40),
                 (page["x"] + page["w"] - 10, page["y"] + page["h"] * 3 // 4)):
        test.assertEqual(picture.rgb(x, y), PAGE_BODY[theme], "the page at (%d, %d) is #%06x (%s)"
                         % (x, y, picture.rgb(x, y), theme))


def document_sent(s, mark):
    """The content of the first document sent to Maya since the request log's mark, or None."""
    for _, r in s.requests.since(mark, "sendMessage", MAYA):
        content = r.get("input_message_content", {})
        if content.get("@type") == "inputMessageDocument":
            return content
    return None


def artifact_dir():
    base = os.environ.get("CORVID_ARTIFACT_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"])))),
        "artifacts")
    path = os.path.join(base, "files")
    os.makedirs(path, exist_ok=True)
    return path


def sum_of_regular_files(folder):
    total = 0
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not os.path.islink(os.path.join(dirpath, d))]
        for name in filenames:
            full = os.path.join(dirpath, name)
            if not name.startswith(".") and os.path.isfile(full) and not os.path.islink(full):
                total += os.path.getsize(full)
    return total


def size_text(n):
    if n < 1024:
        return "%d B" % n
    if n < 1048576:
        return "%.1f KB" % (n / 1024.0)
    if n < 1073741824:
        return "%.1f MB" % (n / 1048576.0)
    return "%.2f GB" % (n / 1073741824.0)


class Files(unittest.TestCase):
    # What a copy killed part-way in an earlier run left in the downloads folder.
    UNFINISHED = ".corvid-copy-999999999-3kq.part"

    @classmethod
    def setUpClass(cls):
        session = DemoSession()
        try:
            nimbo = os.path.join(session.tree.root, "device", "accounts", "1000", "shared", "downloads", "Nimbo")
            os.makedirs(nimbo, exist_ok=True)
            with open(os.path.join(nimbo, cls.UNFINISHED), "wb") as f:
                f.write(b"%PDF-1.4 the first half")
            session.start()
        except Exception:
            session.cleanup()
            raise
        cls.s = session
        cls.shared = os.path.join(cls.s.tree.root, "device", "accounts", "1000", "shared")

    @classmethod
    def tearDownClass(cls):
        cls.s.cleanup()

    # -- helpers ---------------------------------------------------------------------------------
    def toasts(self):
        return [x.get("body") for x in self.s.tree.trace("toast") if x.get("event") == "show"]

    def wait_toast(self, body, after, timeout=20):
        return wait_until(lambda: body in self.toasts()[after:], timeout)

    def props(self, name, *keys):
        return self.s.tree.try_probe({"cmd": "props", "name": name, "keys": list(keys)}).get("props", {})

    def open_maya(self):
        s = self.s
        if s.chat_title() != "Maya Patel" or not s.tree.visible("chat_screen"):
            s.open_chat(MAYA, title="Maya Patel")

    def find_row(self, predicate):
        s = self.s
        rows = s.page_back(until=lambda rows: any(predicate(r) for r in rows))
        for i, r in enumerate(rows):
            if predicate(r):
                return i, r
        self.fail("no such row in the chat")

    def document(self, name):
        """The newest row of a document of that name, injected into the chat when missing."""
        s = self.s
        self.open_maya()

        def newest():
            for i, r in reversed(list(enumerate(s.rows()))):
                if r.get("media_type") in ("file", "document") and r.get("media_name") == name:
                    return i, r
            return None
        if newest() is None:
            s.control.send({"cmd": "incoming_message", "chat_id": MAYA,
                            "document": {"name": name, "mime": "application/pdf", "size": 60000}})
            self.assertTrue(wait_until(lambda: newest() is not None, 15), "no row for %s" % name)
        return newest()

    def picker(self, title, timeout=10):
        found = []

        def shown():
            found[:] = [d for d in self.s.tree.try_probe({"cmd": "listDialogs"}).get("open", [])
                        if d.get("kind") == "picker" and d.get("title") == title]
            return bool(found)
        if not wait_until(shown, timeout):
            raise ProbeError("no picker %r" % title)
        return found[-1]

    def wait_dialog(self, kind, title, timeout=10):
        found = []

        def shown():
            found[:] = [d for d in self.s.tree.try_probe({"cmd": "listDialogs"}).get("open", [])
                        if d.get("kind") == kind and d.get("title") == title]
            return bool(found)
        if not wait_until(shown, timeout):
            raise ProbeError("no %s %r" % (kind, title))
        return found[-1]

    def shot(self, name):
        self.s.tree.act({"cmd": "settle"})
        self.s.tree.screenshot(os.path.join(artifact_dir(), name + "_dark.png"))

    # -- the road --------------------------------------------------------------------------------
    def test_0_an_unfinished_copy_of_an_earlier_run_is_gone_after_the_start(self):
        nimbo = os.path.join(self.shared, "downloads", "Nimbo")
        self.assertFalse(os.path.exists(os.path.join(nimbo, self.UNFINISHED)))
        self.assertIn("ui: removed 1 unfinished copies", self.s.tree.try_probe({"cmd": "shell"}).get("log", ""))

    def test_1_row_tap_downloads_with_progress_and_keeps_a_copy(self):
        s = self.s
        self.open_maya()
        index, row = self.document("report.pdf")
        file_id = int(row["media_file_id"])
        s.control.send({"cmd": "download_pace", "step_ms": 120, "chunk": 2048})
        seen = self.toasts()
        s.tap_in_row(index, "msg_file_col")

        progress = []

        def rising():
            p = self.props("messages_list", "file_pending_file_id", "file_pending_downloaded", "file_pending_total")
            if int(p.get("file_pending_file_id") or 0) == file_id and 0 < int(p.get("file_pending_downloaded") or 0):
                progress.append(int(p["file_pending_downloaded"]))
            return len(set(progress)) >= 2
        self.assertTrue(wait_until(rising, 20), "no rising progress: %r" % progress)
        self.shot("chat_download_progress")
        self.assertTrue(self.wait_toast("File saved: report.pdf", len(seen)), self.toasts()[len(seen):])
        s.control.send({"cmd": "download_pace", "step_ms": 40, "chunk": 32768})

        source = s.rows()[index].get("media_path", "")
        copy = os.path.join(self.shared, "downloads", "Nimbo", "report.pdf")
        with open(source, "rb") as a, open(copy, "rb") as b:
            self.assertEqual(a.read(), b.read())
        downloads = [r for _, r in s.requests.entries() if r.get("@type") == "downloadFile"
                     and r.get("file_id") == file_id]
        self.assertTrue(downloads, "no download of file %d" % file_id)

    def test_2_icon_tap_opens_with_the_pdf_type(self):
        s = self.s
        self.open_maya()
        index, row = self.document("report.pdf")
        before = len(s.tree.trace("invoke_sent"))
        s.tap_in_row(index, "msg_file_icon_box")
        self.assertTrue(wait_until(lambda: len(s.tree.trace("invoke_sent")) > before, 10))
        sent = s.tree.trace("invoke_sent")[before:]
        self.assertEqual(len(sent), 1, sent)
        self.assertEqual(sent[0].get("action"), "bb.action.OPEN")
        self.assertEqual(sent[0].get("mime"), "application/pdf")
        self.assertTrue(sent[0].get("uri", "").endswith("report.pdf"), sent[0])

    def test_3_save_as_twice_gets_a_clash_name(self):
        s = self.s
        self.open_maya()
        index, row = self.document("report.pdf")
        for expected in ("report.pdf", "report (1).pdf"):
            seen = self.toasts()
            # The time of a file's bubble opens the message menu.
            s.tap_in_row(index, "msg_file_time")
            menu = None

            def menu_open():
                nonlocal menu
                for d in s.tree.try_probe({"cmd": "listDialogs"}).get("open", []):
                    if d.get("kind") == "list_dialog" and d.get("title") == "Message":
                        menu = d
                return menu is not None
            wait_until(menu_open, 10)
            self.assertIsNotNone(menu, "no message menu")
            s.tree.act({"cmd": "answerDialog", "kind": "list_dialog", "index": menu["items"].index("Save as\u2026")})
            picker = self.picker("Save as")
            self.assertEqual(picker.get("defaultSaveFileNames"), ["report.pdf"])
            s.tree.act({"cmd": "answerPicker", "paths": ["/accounts/1000/shared/documents/report.pdf"]})
            self.assertTrue(self.wait_toast("File saved: " + expected, len(seen)), self.toasts()[len(seen):])
        self.assertTrue(os.path.isfile(os.path.join(self.shared, "documents", "report (1).pdf")))

    def test_3d_picked_paths_that_climb_out_of_the_device_folders_are_refused(self):
        """Save as and Attach answered with a device path whose ".." parts, cleaned, would name a
        file of this machine outside every device folder: nothing is written or sent."""
        s = self.s
        self.open_maya()
        index, row = self.document("report.pdf")
        outside = os.path.join(s.tree.root, "escaped.txt")
        with open(outside, "w") as f:
            f.write("not to be sent\n")
        climb = "/accounts/1000/shared/misc/../../../.." + os.path.join(s.tree.root, "escaped.txt")
        saved = os.path.join(s.tree.root, "saved.pdf")
        save_climb = "/accounts/1000/shared/misc/../../../.." + saved
        seen = self.toasts()
        s.tap_in_row(index, "msg_file_time")
        menu = self.wait_dialog("list_dialog", "Message")
        s.tree.act({"cmd": "answerDialog", "kind": "list_dialog", "index": menu["items"].index("Save as\u2026")})
        self.picker("Save as")
        s.tree.act({"cmd": "answerPicker", "paths": [save_climb]})
        self.assertTrue(wait_until(lambda: "ui: save_as invalid destination" in s.tree.try_probe(
            {"cmd": "shell"}).get("log", ""), 10))
        mark = s.requests.mark()
        s.tree.act({"cmd": "tap", "name": "composer_attach"})
        self.picker("Select file")
        s.tree.act({"cmd": "answerPicker", "paths": ["file://" + climb]})
        self.assertTrue(wait_until(lambda: "ui: attach selected invalid file" in s.tree.try_probe(
            {"cmd": "shell"}).get("log", ""), 10))
        self.assertFalse(os.path.exists(saved))
        self.assertEqual([t for t in self.toasts()[len(seen):] if t.startswith("File saved")], [])
        self.assertEqual([r for _, r in s.requests.since(mark, "sendMessage", MAYA)
                          if r.get("input_message_content", {}).get("@type") == "inputMessageDocument"], [])

    def test_4_attach_sends_the_file_with_its_caption(self):
        s = self.s
        self.open_maya()
        path = os.path.join(self.shared, "downloads", "a b.txt")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("attached\n")
        s.tree.act({"cmd": "type", "name": "composer_text", "text": "  hi  "})
        mark = s.requests.mark()
        s.tree.act({"cmd": "tap", "name": "composer_attach"})
        picker = self.picker("Select file")
        self.assertEqual(picker.get("mode"), 0)
        s.tree.act({"cmd": "answerPicker", "paths": ["/accounts/1000/shared/downloads/a b.txt"]})

        self.assertTrue(wait_until(lambda: document_sent(s, mark), 15), "no document sent")
        content = document_sent(s, mark)
        self.assertEqual(content["document"].get("path"), path)
        self.assertEqual(content.get("caption", {}).get("text"), "hi")
        self.assertTrue(wait_until(lambda: any(r.get("media_name") == "a b.txt" for r in s.rows()), 15))

    def test_4b_a_name_with_a_line_feed_or_a_tab_is_sent_and_a_pick_of_nothing_is_told(self):
        """The user's own file keeps its name: its path travels encoded, the backend sends it
        under that path; a pick that names no file says so in a toast and sends nothing."""
        s = self.s
        self.open_maya()
        folder = os.path.join(self.shared, "downloads")
        os.makedirs(folder, exist_ok=True)
        for name in ("two\nlines.txt", "a\ttab.txt"):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write("kept by the user\n")
            mark = s.requests.mark()
            seen = self.toasts()
            s.tree.act({"cmd": "tap", "name": "composer_attach"})
            self.picker("Select file")
            s.tree.act({"cmd": "answerPicker", "paths": ["/accounts/1000/shared/downloads/" + name]})
            self.assertTrue(wait_until(lambda: document_sent(s, mark), 15), "no document sent for %r" % name)
            self.assertEqual(document_sent(s, mark)["document"].get("path"), path)
            self.assertEqual(self.toasts()[len(seen):], [])
        # Both rows came back with the names as sent (shown without their control characters).
        self.assertTrue(wait_until(lambda: {"two\nlines.txt", "a\ttab.txt"} <= {r.get("media_name") for r in s.rows()},
                                   15), [r.get("media_name") for r in s.rows()[-3:]])
        mark = s.requests.mark()
        seen = self.toasts()
        s.tree.act({"cmd": "tap", "name": "composer_attach"})
        self.picker("Select file")
        s.tree.act({"cmd": "answerPicker", "paths": ["/accounts/1000/shared/downloads/gone\n.txt"]})
        self.assertTrue(self.wait_toast("File not found", len(seen)), self.toasts()[len(seen):])
        self.assertEqual([r for _, r in s.requests.since(mark, "sendMessage", MAYA)], [])
        self.shot("attach_name_with_line_feed")

    def test_3b_a_name_with_folder_parts_is_copied_under_its_last_part(self):
        s = self.s
        index, row = self.document("../../evil.sh")
        device = os.path.join(s.tree.root, "device")

        def listing():
            out = set()
            for dirpath, _, names in os.walk(device):
                out.update(os.path.join(dirpath, n) for n in names)
            return out
        before = listing()
        seen = self.toasts()
        s.tap_in_row(index, "msg_file_col")
        self.assertTrue(self.wait_toast("File saved: evil.sh", len(seen)), self.toasts()[len(seen):])
        self.assertEqual(listing() - before, {os.path.join(self.shared, "downloads", "Nimbo", "evil.sh")})
        self.assertFalse(os.path.exists(os.path.join(s.tree.root, "evil.sh")))

    def message_menu(self):
        return [d for d in self.s.tree.try_probe({"cmd": "listDialogs"}).get("open", [])
                if d.get("kind") == "list_dialog" and d.get("title") == "Message"]

    def test_3c_the_name_line_keeps_a_copy_and_the_whole_time_line_opens_the_menu(self):
        s = self.s
        index, row = self.document("minutes.pdf")
        seen = self.toasts()
        s.tap_in_row(index, "msg_file_top")
        self.assertTrue(self.wait_toast("File saved: minutes.pdf", len(seen)), self.toasts()[len(seen):])
        self.assertEqual(self.message_menu(), [], "a tap on the name opened the menu")
        self.assertTrue(os.path.isfile(os.path.join(self.shared, "downloads", "Nimbo", "minutes.pdf")))
        # The time line is the menu's area from edge to edge: its empty middle, its left end
        # under the name and the time itself; none of them keeps a copy.
        seen = self.toasts()
        line = find_visible(s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"], "msg_file_time_row", index)
        self.assertIsNotNone(line)
        for tap in ({"cmd": "tap", "list": s.MESSAGES, "row": index, "name": "msg_file_time_row"},
                    {"cmd": "tap", "x": line["x"] + 4, "y": line["y"] + line["h"] // 2},
                    {"cmd": "tap", "list": s.MESSAGES, "row": index, "name": "msg_file_time"}):
            s.tree.act(tap)
            self.assertTrue(wait_until(lambda: self.message_menu() != [], 10), "no menu after %r" % tap)
            s.tree.act({"cmd": "answerDialog", "kind": "list_dialog", "result": "cancel"})
            self.assertTrue(wait_until(lambda: self.message_menu() == [], 10))
        self.assertEqual(self.toasts()[len(seen):], [])

    def test_5_photo_viewer_shows_downloading_then_the_picture(self):
        s = self.s
        self.open_maya()
        index, row = self.find_row(lambda r: r.get("media_type") == "photo" and not r.get("media_path"))
        s.control.send({"cmd": "download_pace", "step_ms": 300, "chunk": 1024})
        s.tap_in_row(index, "msg_media_img")
        self.assertTrue(wait_until(lambda: s.tree.visible("photo_viewer_screen"), 10))
        self.assertEqual(s.tree.text_of("photo_viewer_status"), "Downloading\u2026")
        self.shot("photo_downloading")
        s.control.send({"cmd": "download_pace", "step_ms": 40, "chunk": 32768})
        self.assertTrue(wait_until(lambda: not s.tree.visible("photo_viewer_status"), 20))
        self.shot("photo_viewer")
        s.tree.act({"cmd": "tap", "name": "photo_viewer_back"})
        self.assertTrue(wait_until(lambda: s.tree.visible("chat_screen"), 10))

    def test_5b_video_viewer_plays_and_saves(self):
        s = self.s
        self.open_maya()
        index, row = self.find_row(lambda r: r.get("media_type") == "video")
        seen = self.toasts()
        s.tap_in_row(index, "msg_media_img")
        self.assertTrue(wait_until(lambda: s.tree.visible("video_viewer_screen"), 20), s.tree.log()[-800:])
        self.assertEqual(s.tree.text_of("video_viewer_title"), "Video")
        played = [x for x in s.tree.trace("media") if "file://" in str(x)]
        self.assertTrue(played, "the player got no file URL")
        # The player read the movie's own picture size and length, which are the message's.
        prepared = [x for x in s.tree.trace("media") if x.get("call") == "prepare" and "width" in x]
        self.assertTrue(prepared, "the player prepared no movie")
        self.assertEqual((prepared[-1]["width"], prepared[-1]["height"]), (640, 360))
        self.assertGreater(prepared[-1]["durationMs"], 0)
        self.shot("video_viewer")
        s.tree.act({"cmd": "tap", "name": "video_viewer_save"})
        self.assertTrue(wait_until(lambda: any(t.startswith("File saved: ") for t in self.toasts()[len(seen):]), 10))
        s.tree.act({"cmd": "tap", "name": "video_viewer_back"})
        self.assertTrue(wait_until(lambda: s.tree.visible("chat_screen"), 10))

    def test_5c_a_video_the_player_refuses_goes_to_the_opener(self):
        s = self.s
        self.open_maya()
        index, row = self.find_row(lambda r: r.get("media_type") == "video" and r.get("media_path"))
        path = row["media_path"]
        with open(path, "rb") as f:
            original = f.read()
        try:
            # A movie whose first box claims more bytes than the file has.
            with open(path, "wb") as f:
                f.write(b"\x00\x00\x00\x18ftypmp42\x00\x00\x00\x00mp42isom\x7f\xff\xff\xffmoov")
            sent_before = len(s.tree.trace("invoke_sent"))
            s.tap_in_row(index, "msg_media_img")
            self.assertTrue(wait_until(lambda: len(s.tree.trace("invoke_sent")) > sent_before, 10),
                            s.tree.log()[-800:])
            sent = s.tree.trace("invoke_sent")[sent_before:]
            self.assertTrue(sent[0].get("uri", "").endswith(os.path.basename(path)), sent[0])
            self.assertIn("video: play error=11; fallback to invoke", s.tree.log())
            self.assertFalse(s.tree.visible("video_viewer_screen"))
            self.assertTrue(s.tree.visible("chat_screen"))
        finally:
            with open(path, "wb") as f:
                f.write(original)

    def test_5d_opening_a_video_stops_the_voice_that_plays(self):
        s = self.s
        t = s.tree
        self.open_maya()
        props = lambda: self.props("messages_list", "voice_media_state", "voice_playing_file_id")
        index, row = self.find_row(lambda r: r.get("media_type") == "voice")
        file_id = int(row["media_file_id"])
        video = [i for i, r in enumerate(s.rows()) if r.get("media_type") == "video"]
        self.assertTrue(video, "the chat holds a video")
        # The library's voice files are not speech: the row's file is fetched, then replaced by
        # twenty seconds of Opus, long enough to be playing when the video opens.
        if not row.get("media_path"):
            s.tap_in_row(index, "msg_voice_icon")
            self.assertTrue(wait_until(lambda: s.rows()[index].get("media_path"), 20), s.rows()[index])
        path = s.rows()[index]["media_path"]
        wav = os.path.join(t.root, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", wav,
                        "synth", "20", "sine", "440", "vol", "0.5"], check=True)
        subprocess.run(["opusenc", "--quiet", wav, path], check=True)
        s.tap_in_row(index, "msg_voice_icon")
        if not wait_until(lambda: props().get("voice_media_state") == 2, 10):
            s.tap_in_row(index, "msg_voice_icon")  # the first tap stopped a failed earlier play
        self.assertTrue(wait_until(lambda: props().get("voice_media_state") == 2, 10), (props(), t.log()[-1500:]))
        self.assertEqual(props().get("voice_playing_file_id"), file_id)

        s.tap_in_row(video[-1], "msg_media_img")
        self.assertTrue(wait_until(lambda: t.visible("video_viewer_screen"), 20), t.log()[-800:])
        # Stopped and unloaded: the voice player reports Stopped, then Unprepared.
        self.assertIn(props().get("voice_media_state"), (4, 0), "the voice stopped when the video opened")
        self.assertEqual(props().get("voice_playing_file_id"), 0)
        log = t.log()
        self.assertLess(log.rindex("voice: state=4 (Stopped)"), log.rindex("video: state=2 (Started)"))
        t.act({"cmd": "tap", "name": "video_viewer_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))

    def test_5e_a_real_clip_shows_its_pictures_on_the_video_page(self):
        s = self.s
        t = s.tree
        gst = shutil.which("gst-launch-1.0")
        if not gst:
            self.skipTest("gst-launch-1.0 is not installed (scripts/setup.sh adds it)")
        self.open_maya()
        index, row = self.find_row(lambda r: r.get("media_type") == "video" and r.get("media_path"))
        path = row["media_path"]
        with open(path, "rb") as f:
            original = f.read()
        colour = 0x20A040
        try:
            # Ten seconds of one colour in the message's size, made by GStreamer's test source.
            subprocess.run([gst, "-q", "videotestsrc", "pattern=solid-color", "foreground-color=0xff%06x" % colour,
                            "num-buffers=100", "!", "video/x-raw,width=640,height=360,framerate=10/1", "!",
                            "jpegenc", "!", "qtmux", "!", "filesink", "location=" + path], check=True, timeout=120)
            before = len(t.trace("video_frames"))
            s.tap_in_row(index, "msg_media_img")
            self.assertTrue(wait_until(lambda: t.visible("video_viewer_screen"), 20), t.log()[-800:])
            self.assertTrue(wait_until(lambda: len(t.trace("video_frames")) > before, 20), "no decoded frame")
            first = t.trace("video_frames")[before]
            self.assertEqual((first.get("call"), first.get("width"), first.get("height")), ("decoding", 640, 360),
                             first)
            t.act({"cmd": "settle"})
            shot = os.path.join(artifact_dir(), "video_decoded_dark.png")
            t.screenshot(shot)
            tree = t.try_probe({"cmd": "tree", "name": "video_viewer_surface"}).get("tree", {})
            surface = find_node(tree, "video_viewer_surface")
            self.assertTrue(surface and surface["w"] > 0 and surface["h"] > 0, tree)
            argb = png_pixel(shot, surface["x"] + surface["w"] // 2, surface["y"] + surface["h"] // 2)
            got = [(argb >> k) & 255 for k in (16, 8, 0)]
            want = [(colour >> k) & 255 for k in (16, 8, 0)]
            self.assertLess(sum(abs(a - b) for a, b in zip(got, want)), 60, "#%06x" % (argb & 0xFFFFFF))
            t.act({"cmd": "tap", "name": "video_viewer_back"})
            self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))
        finally:
            with open(path, "wb") as f:
                f.write(original)

    def test_6_files_cache_size_and_clear(self):
        s = self.s
        folder = os.path.join(s.tree.data, "cache", "zuvov-files")
        s.tree.act({"cmd": "signal", "name": "openFilesCache"})
        self.assertTrue(wait_until(lambda: s.tree.visible("files_cache_screen"), 10))
        # Downloads may still be landing: recalculate until the page and the folder agree.
        def agrees():
            s.tree.act({"cmd": "tap", "name": "files_cache_recalc"})
            return s.tree.text_of("files_cache_size") == "Size: " + size_text(sum_of_regular_files(folder))
        self.assertTrue(wait_until(agrees, 20), s.tree.text_of("files_cache_size"))
        self.shot("files_cache")
        assert_page_body(self, os.path.join(artifact_dir(), "files_cache_dark.png"), "dark")
        s.tree.act({"cmd": "tap", "name": "files_cache_clear"})
        self.assertTrue(wait_until(lambda: s.tree.text_of("files_cache_status") == "Cache cleared", 10))
        self.assertEqual(s.tree.text_of("files_cache_size"), "Size: 0 B")
        self.assertTrue(os.path.isdir(folder))

        # The cache folder made a link to a folder elsewhere: the size is measured behind it.
        real = folder + "-real"
        os.rename(folder, real)
        os.symlink(real, folder)
        try:
            with open(os.path.join(real, "behind-the-link.bin"), "wb") as f:
                f.write(b"x" * 3000)
            def measured_behind():
                s.tree.act({"cmd": "tap", "name": "files_cache_recalc"})
                return s.tree.text_of("files_cache_size") == "Size: " + size_text(sum_of_regular_files(real))
            self.assertTrue(wait_until(measured_behind, 10), s.tree.text_of("files_cache_size"))
            self.assertNotEqual(s.tree.text_of("files_cache_size"), "Size: 0 B")
            self.shot("files_cache_linked")
        finally:
            os.unlink(folder)
            os.rename(real, folder)


class LightPictures(unittest.TestCase):
    """The new pages in the light theme."""

    def test_pages_in_the_light_theme(self):
        s = DemoSession(theme="light")
        try:
            s.start()
            s.open_chat(MAYA, title="Maya Patel")
            out = artifact_dir()
            rows = s.page_back(until=lambda rows: any(r.get("media_type") == "photo" for r in rows))
            photo = [i for i, r in enumerate(rows) if r.get("media_type") == "photo"][-1]
            s.tap_in_row(photo, "msg_media_img")
            self.assertTrue(wait_until(lambda: s.tree.visible("photo_viewer_screen"), 10))
            wait_until(lambda: not s.tree.visible("photo_viewer_status"), 15)
            s.tree.act({"cmd": "settle"})
            s.tree.screenshot(os.path.join(out, "photo_viewer_light.png"))
            s.tree.act({"cmd": "tap", "name": "photo_viewer_back"})
            rows = s.page_back(until=lambda rows: any(r.get("media_type") == "video" for r in rows))
            video = [i for i, r in enumerate(rows) if r.get("media_type") == "video"][-1]
            s.tap_in_row(video, "msg_media_img")
            self.assertTrue(wait_until(lambda: s.tree.visible("video_viewer_screen"), 20))
            s.tree.act({"cmd": "settle"})
            s.tree.screenshot(os.path.join(out, "video_viewer_light.png"))
            s.tree.act({"cmd": "tap", "name": "video_viewer_back"})
            s.tree.act({"cmd": "signal", "name": "openFilesCache"})
            self.assertTrue(wait_until(lambda: s.tree.visible("files_cache_screen"), 10))
            s.tree.act({"cmd": "settle"})
            s.tree.screenshot(os.path.join(out, "files_cache_light.png"))
            self.s = s
            assert_page_body(self, os.path.join(out, "files_cache_light.png"), "light")
        finally:
            s.cleanup()

    def test_shared_tabs_in_both_themes(self):
        """The chat information page's four shared tabs draw their rows with the media grid,
        document and link providers; pictures of each tab in both themes."""
        out = artifact_dir()
        cell_of = {"photo": "shared_thumb", "video": "shared_play", "file": "shared_file_title",
                   "link": "shared_link_text"}
        for theme in ("dark", "light"):
            s = DemoSession(theme=theme)
            try:
                s.start()
                s.open_chat(MAYA, title="Maya Patel")
                t = s.tree
                t.act({"cmd": "tap", "name": "chat_avatar_button"})
                self.assertTrue(wait_until(lambda: t.visible("chat_info_screen"), 10))
                # The login's toast would cover the rows in the pictures.
                wait_until(lambda: not [d for d in t.try_probe({"cmd": "listDialogs"}).get("open", [])
                                        if d.get("kind") == "toast"], 10)
                for kind in ("photo", "video", "file", "link"):
                    t.act({"cmd": "tap", "name": "chat_info_tab_" + kind})
                    wait_until(lambda: len(s.rows("shared_%s_list" % kind)) > 0 or
                               t.text_of("shared_%s_empty" % kind).startswith("No "), 15)
                    if s.rows("shared_%s_list" % kind):
                        tree = t.try_probe({"cmd": "tree", "name": "shared_%s_list" % kind, "all": True}).get("tree", {})
                        self.assertTrue(find_node(tree, cell_of[kind]), kind)
                    if kind == "file" and s.rows("shared_file_list"):
                        # Each document row shows its kind's picture from the package.
                        icon = find_node(tree, "shared_file_icon")
                        source = (icon or {}).get("image", "")
                        self.assertIn("/assets/filetypes/ca_doctype_", source)
                        self.assertTrue(os.path.isfile(source.replace("file://", "", 1)), source)
                    if kind == "photo":
                        self.assertTrue(s.rows("shared_photo_list"), "the demo chat shares photos")
                        wait_until(lambda: "download media" in t.try_probe({"cmd": "shell"}).get("log", ""), 10)
                        time.sleep(1.5)
                    t.act({"cmd": "settle"})
                    t.screenshot(os.path.join(out, "shared_%s_%s.png" % (kind, theme)))
            finally:
                s.cleanup()


if __name__ == "__main__":
    unittest.main(verbosity=2)
