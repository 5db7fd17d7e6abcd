"""Downloads that go wrong recover, end to end: corvid offscreen with the real wirehost and the
simulated library on the demo account, over the test probe, in both themes.

- The backend is killed a second after login, while the chat list's pictures are on their way
  (the library holds every download it is asked for, so none of them comes back from it). A new
  backend starts at once; with a chat opened and left meanwhile, back on the chat list, every
  picture of the first screenful arrives from the new one.
- A document whose download the library gives up: its row stops turning, "Download failed" shows,
  and a second tap downloads it ("File saved").
- A photo tapped while the download its row asked for is on its way, and the library gives that
  download up: the photo page says "Download failed" (and so does a toast) instead of
  "Downloading…" for ever; a tap on the page asks again and the photo shows.
- The file of that photo removed from the device: the row drawn again asks for it and shows it.
Pictures go to <build>/screenshots/downloads/."""
import os
import signal
import sys
import unittest

from corvid_harness import DemoSession, Picture, find_node, screenshot_dir, wait_until
from test_pictures_arrive import avatar_paths, chat_pictures, first_screenful, images

MAYA = 1001
FAMILY = -502


def shown_in_row(session, index, control, list_name=DemoSession.MESSAGES):
    """The control of that name in the row's item when it shows, else None."""
    tree = session.tree.try_probe({"cmd": "tree", "name": list_name}).get("tree", {})
    found = []

    def walk(node, in_row):
        in_row = in_row or node.get("row") == index
        if in_row and node.get("name") == control and node.get("visible"):
            found.append(node)
        for child in node.get("children", []):
            walk(child, in_row)
    walk(tree, False)
    return found[0] if found else None


def spinning(session, index):
    return shown_in_row(session, index, "msg_file_spinner") is not None


def colours_in(path, node):
    """The distinct colours of a grid of points inside the node's rectangle on the screenshot."""
    picture = Picture(path)
    x0, y0, w, h = int(node["x"]), int(node["y"]), int(node["w"]), int(node["h"])
    return {picture.rgb(min(x0 + dx * w // 8, picture.width - 1), min(y0 + dy * h // 8, picture.height - 1))
            for dx in range(1, 8) for dy in range(1, 8)}


class DownloadsRecover(unittest.TestCase):
    def shot(self, session, name, theme):
        session.tree.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("downloads"), "%s_%s.png" % (name, theme))
        session.tree.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)
        return path

    def pictures_after_a_backend_kill(self, s, theme):
        t = s.tree
        # Whatever the first backend is asked for from now on never comes back from it.
        s.control.send({"cmd": "fault", "request": "downloadFile", "drop": True})
        pictures = chat_pictures(s)
        with_picture = [c for c in first_screenful(s) if c in pictures]
        self.assertGreaterEqual(len(with_picture), 3, "the demo's first screenful has chats with pictures")
        pids = t.pids_of("wirehost")
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)
        missing = [c for c in with_picture if not avatar_paths(s).get(c)]
        self.assertTrue(missing, "every picture was here before the kill: nothing to check")

        # A new backend starts at once, logged in from its journal; a chat opened meanwhile stays
        # open through its states before Ready.
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost") != pids, 10), "the backend still runs")
        s.tap_chat(FAMILY)
        self.assertTrue(wait_until(lambda: t.pids_of("wirehost") and t.pids_of("wirehost") != pids, 20),
                        "no new backend")
        s.back_to_list()

        def all_shown():
            paths = avatar_paths(s)
            return all(paths.get(c) and os.path.isfile(paths[c]) for c in with_picture)
        self.assertTrue(wait_until(all_shown, 30),
                        "still letter tiles: %r" % [c for c in with_picture if not avatar_paths(s).get(c)])
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 10), t.status())
        self.assertTrue(wait_until(lambda: images(t, s.CHATS, "avatar_img")[1] >= len(with_picture), 10),
                        images(t, s.CHATS, "avatar_img"))
        shot = self.shot(s, "chat_list_after_backend_kill", theme)
        # On the picture: a chat that was missing its picture shows a picture's many colours, not
        # a letter tile's two.
        height = Picture(shot).height
        tiles = [(chat, shown_in_row(s, s.index_of(chat, name=s.CHATS), "avatar_img", s.CHATS)) for chat in missing]
        tiles = [(chat, tile) for chat, tile in tiles if tile and 0 <= tile["y"] and tile["y"] + tile["h"] <= height]
        self.assertTrue(tiles, "no chat that missed its picture is wholly on screen")
        for chat, tile in tiles:
            self.assertGreater(len(colours_in(shot, tile)), 8, "chat %d at %r" % (chat, tile))

    def a_download_the_library_gives_up(self, s, theme):
        t = s.tree
        s.open_chat(MAYA, title="Maya Patel")
        name = "stops_%s.pdf" % theme
        s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "sender_user_id": MAYA,
                        "document": {"name": name, "mime": "application/pdf", "size": 200000}})

        def row():
            for i, r in reversed(list(enumerate(s.rows()))):
                if r.get("media_name") == name:
                    return i, r
            return None
        self.assertTrue(wait_until(lambda: row() is not None, 15), "no row for %s" % name)
        index, r = row()
        file_id = int(r["media_file_id"])
        # Slow enough to see it turn; it gives up a third of the way.
        s.control.send({"cmd": "download_pace", "step_ms": 150, "chunk": 8192},
                       {"cmd": "fault", "tag_prefix": "download:%d" % file_id, "times": 1,
                        "stop_download_at": 70000})
        toasts_before = len(s_toasts(t))
        s.tap_in_row(index, "msg_file_col")
        self.assertTrue(wait_until(lambda: spinning(s, index), 10), "the row never showed its download")
        self.shot(s, "file_download_running", theme)
        self.assertTrue(wait_until(lambda: "Download failed" in s_toasts(t)[toasts_before:], 20),
                        s_toasts(t)[toasts_before:])
        self.assertTrue(wait_until(lambda: not spinning(s, index), 5), "the row still turns")
        props = t.try_probe({"cmd": "props", "name": s.MESSAGES, "keys": ["file_pending_file_id"]}).get("props", {})
        self.assertEqual(int(props.get("file_pending_file_id") or 0), 0)
        icon = shown_in_row(s, index, "msg_file_icon")
        self.assertIsNotNone(icon, "the file icon is back in the spinner's place")
        shot = self.shot(s, "file_download_failed", theme)
        # Drawn, not a blank box: the icon's rectangle on the picture holds more than one colour.
        self.assertGreater(len(colours_in(shot, icon)), 1)

        # A second tap asks again, and this time the file arrives.
        s.control.send({"cmd": "download_pace", "step_ms": 40, "chunk": 32768})
        toasts_before = len(s_toasts(t))
        s.tap_in_row(index, "msg_file_col")
        self.assertTrue(wait_until(lambda: "File saved: %s" % name in s_toasts(t)[toasts_before:], 20),
                        s_toasts(t)[toasts_before:])
        self.assertFalse(spinning(s, index))
        self.shot(s, "file_download_again", theme)

    def a_photo_the_library_gives_up(self, s, theme):
        t = s.tree
        s.open_chat(MAYA, title="Maya Patel")

        def missing_photos(rows):
            return [i for i, r in enumerate(rows) if r.get("media_type") == "photo" and not r.get("media_path")]
        rows = s.page_back(until=lambda rows: missing_photos(rows))
        # A row not drawn yet: it asks for its photo once it is brought into view.
        unseen = [i for i in missing_photos(s.rows()) if i not in s.rows_on_screen()]
        self.assertTrue(unseen, "no photo that is neither downloaded nor drawn yet")
        rows = s.rows()
        message_id, file_id = rows[unseen[-1]]["id"], int(rows[unseen[-1]]["media_file_id"])
        # Every download from now on is slow and is given up after its first piece.
        s.control.send({"cmd": "download_pace", "step_ms": 3000, "chunk": 4096},
                       {"cmd": "fault", "request": "downloadFile", "stop_download_at": 4096})
        asked = "ui: download media file_id=%d\n" % file_id
        before = t.log().count(asked)
        self.assertTrue(s.bring_into_view(s.index_of(message_id)))
        self.assertTrue(wait_until(lambda: t.log().count(asked) > before, 20), "the row never asked for its photo")
        toasts_before = len(s_toasts(t))
        s.tap_in_row(s.index_of(message_id), "msg_media_img")
        self.assertTrue(wait_until(lambda: t.visible("photo_viewer_screen"), 10))
        self.assertEqual(t.text_of("photo_viewer_status"), "Downloading\u2026")
        self.assertTrue(wait_until(lambda: "Download failed" in s_toasts(t)[toasts_before:], 20),
                        s_toasts(t)[toasts_before:])
        self.assertTrue(wait_until(lambda: t.text_of("photo_viewer_status") == "Download failed. Tap to try again.", 5))
        self.assertEqual(t.log().count(asked), before + 1, "the tap on a photo already asked for asks nothing more")
        self.shot(s, "photo_download_failed", theme)

        s.control.send({"cmd": "clear_faults"}, {"cmd": "download_pace", "step_ms": 40, "chunk": 32768})
        t.act({"cmd": "tap", "name": "photo_viewer_body"})
        self.assertTrue(wait_until(lambda: not t.visible("photo_viewer_status"), 20), t.log()[-600:])
        viewer = lambda: find_node(t.try_probe({"cmd": "tree", "name": "photo_viewer_image"}).get("tree", {}),
                                   "photo_viewer_image") or {}
        self.assertTrue(wait_until(lambda: viewer().get("hasImage"), 10))
        self.shot(s, "photo_download_again", theme)
        t.act({"cmd": "tap", "name": "photo_viewer_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))
        return message_id

    def a_removed_photo_comes_back(self, s, theme, message_id):
        t = s.tree
        index = s.index_of(message_id)
        self.assertTrue(wait_until(lambda: os.path.isfile(s.row(index).get("media_path") or ""), 10), s.row(index))
        path = s.row(index)["media_path"]
        file_id = int(s.row(index)["media_file_id"])
        asked = "ui: download media file_id=%d\n" % file_id
        before = t.log().count(asked)
        os.remove(path)
        # The row scrolled away and back is drawn again: its file is gone, so it asks again.
        t.act({"cmd": "scroll", "name": s.MESSAGES, "position": "end"})
        self.assertTrue(wait_until(lambda: index not in s.rows_on_screen(), 10))
        self.assertTrue(s.bring_into_view(index))
        self.assertTrue(wait_until(lambda: t.log().count(asked) > before, 15), "the removed photo was not asked for")
        self.assertTrue(wait_until(lambda: os.path.isfile(path), 15), "the photo did not come back")

        def drawn():
            image = shown_in_row(s, index, "msg_media_img")
            return image is not None and image.get("hasImage")
        self.assertTrue(wait_until(drawn, 10), shown_in_row(s, index, "msg_media_img"))
        self.shot(s, "removed_photo_back", theme)

    def road(self, theme):
        s = DemoSession(theme=theme)
        try:
            s.start()
            self.pictures_after_a_backend_kill(s, theme)
            self.a_download_the_library_gives_up(s, theme)
            message_id = self.a_photo_the_library_gives_up(s, theme)
            self.a_removed_photo_comes_back(s, theme, message_id)
        finally:
            s.cleanup()

    def test_dark(self):
        self.road("dark")

    def test_bright(self):
        self.road("bright")


def s_toasts(tree):
    return [x.get("body") for x in tree.trace("toast") if x.get("event") == "show"]


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
