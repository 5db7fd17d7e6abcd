"""Pictures reach the screens that wait for them, end to end: corvid offscreen with the real
wirehost and the simulated library on the demo account, over the test probe.

- After login, every chat of the first screenful whose "chat" event names a picture shows it,
  without any chat being opened; after quitting and starting again they show at once, and no
  picture already on disk is downloaded again.
- Maya Patel's photos, then Sofia Rossi's chat (which empties the media queue), then Maya's
  photos again: every cell of the grid fills.
- The user information screen shows a sender's picture as soon as it arrives, without being
  opened again.
- The Photo Album's 500 photos (sim/scenarios/photos.json), scrolled fast to the end of their
  grid: the cells on screen there get their pictures within seconds, and the cells passed on
  the way were mostly never asked for.
Each picture is checked on the screenshot: where the image shows, its file's pixels show.
Pictures of the chat list in both themes go to <build>/screenshots/pictures/."""
import os
import sys
import unittest

from corvid_harness import DemoSession, Picture, find_node, image_mismatches, screenshot_dir, wait_until

MAYA = 1001
SOFIA = 1005
CORVID_DEV = -1000000000601
ALBUM = -1000000000801
ALBUM_PHOTOS = 500
PHOTOS_SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "scenarios",
                               "photos.json")
GRID_CELL = 0x2A2A2A  # a grid cell without its picture


def chat_pictures(session):
    """Chat id -> picture file id, from the "chat" events the backend wrote."""
    out = {}
    for e in session.tree.events("chat"):
        if int(e.get("photo_small_id") or 0) > 0:
            out[int(e["id"])] = int(e["photo_small_id"])
    return out


def first_screenful(session):
    rows = session.rows(session.CHATS)
    return [int(rows[i]["id"]) for i in session.rows_on_screen(session.CHATS) if i < len(rows)]


def avatar_paths(session):
    return {int(r["id"]): r.get("avatar_path", "") for r in session.rows(session.CHATS)}


def images(tree, list_name, control):
    """(shown, with picture) of the named image controls in the list's items on screen."""
    found = []

    def walk(node):
        if node.get("name") == control and node.get("visible"):
            found.append(bool(node.get("hasImage")))
        for child in node.get("children", []):
            walk(child)
    walk(tree.try_probe({"cmd": "tree", "name": list_name}).get("tree", {}))
    return len(found), sum(found)


def in_rows(node, name, row=-1, out=None):
    """Row index -> the visible node of that name in the row's item, from a list's tree."""
    out = {} if out is None else out
    row = node["row"] if node.get("row", -1) >= 0 else row
    if node.get("name") == name and node.get("visible") and row >= 0:
        out.setdefault(row, node)
    for child in node.get("children", []):
        in_rows(child, name, row, out)
    return out


class PicturesArrive(unittest.TestCase):
    def assert_shows_its_file(self, picture, node, frame, label, scaling="AspectFill"):
        """The screenshot shows the image view's file where the view is."""
        samples, off = image_mismatches(picture, node, frame, scaling)
        self.assertGreater(samples, 20, (label, node, frame))
        # A scaled picture is smoothed: a few samples fall on the edges of its steps.
        self.assertLessEqual(len(off), samples // 10, "%s does not show %s: %s" % (label, node["image"], off[:5]))

    def chat_list_pictures(self, theme):
        s = DemoSession(theme=theme)
        try:
            s.start()
            pictures = chat_pictures(s)
            with_picture = [c for c in first_screenful(s) if c in pictures]
            self.assertGreaterEqual(len(with_picture), 3, "the demo's first screenful has chats with pictures")

            def all_shown():
                paths = avatar_paths(s)
                return all(paths.get(c) and os.path.isfile(paths[c]) for c in with_picture)
            self.assertTrue(wait_until(all_shown, 30),
                            "no picture: %r" % [c for c in with_picture if not avatar_paths(s).get(c)])
            self.assertFalse(s.tree.visible("chat_screen"), "no chat was opened")
            self.assertTrue(wait_until(lambda: images(s.tree, s.CHATS, "avatar_img")[1] >= len(with_picture), 10),
                            images(s.tree, s.CHATS, "avatar_img"))
            path = os.path.join(screenshot_dir("pictures"), "chat_list_%s.png" % theme)
            s.tree.screenshot(path)
            self.assertGreater(os.path.getsize(path), 0)
            tree = s.tree.probe({"cmd": "tree", "name": s.CHATS})["tree"]
            avatars, ids = in_rows(tree, "avatar_img"), [int(r["id"]) for r in s.rows(s.CHATS)]
            checked = [c for c in with_picture if ids.index(c) in avatars]
            self.assertGreaterEqual(len(checked), 3, (with_picture, sorted(avatars)))
            picture = Picture(path)
            for chat in checked:
                self.assert_shows_its_file(picture, avatars[ids.index(chat)], tree, "chat %d's picture" % chat)

            # A new start: the pictures show with the rows, and none is asked for again.
            shown = avatar_paths(s)
            self.assertTrue(s.tree.quit())
            mark = s.requests.mark()
            s.tree.start(**s.env)
            self.assertTrue(wait_until(lambda: s.tree.visible("chat_list_screen") and len(s.rows(s.CHATS)) >= 10, 20))
            paths = avatar_paths(s)
            self.assertEqual({c: paths.get(c) for c in with_picture}, {c: shown[c] for c in with_picture})
            asked = {int(r.get("file_id", 0)) for _, r in s.requests.since(mark, "downloadFile")}
            self.assertEqual(asked & {pictures[c] for c in with_picture}, set())
            self.assertNotIn("ui: download avatar file_id=%d" % pictures[with_picture[0]], s.tree.log())
        finally:
            s.cleanup()

    def test_chat_list_pictures_dark(self):
        self.chat_list_pictures("dark")

    def test_chat_list_pictures_light(self):
        self.chat_list_pictures("bright")

    def photo_grid(self, theme):
        s = DemoSession(theme=theme)
        try:
            s.start()
            t = s.tree

            def open_photos():
                t.act({"cmd": "tap", "name": "chat_avatar_button"})
                self.assertTrue(wait_until(lambda: t.visible("chat_info_screen"), 10))
                t.act({"cmd": "tap", "name": "chat_info_tab_photo"})
                self.assertTrue(wait_until(lambda: len(s.rows("shared_photo_list")) >= 21, 15),
                                len(s.rows("shared_photo_list")))

            def close_info():
                t.act({"cmd": "tap", "name": "chat_info_back"})
                self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))

            s.open_chat(MAYA)
            open_photos()
            close_info()
            s.back_to_list()
            s.open_chat(SOFIA)
            s.back_to_list()
            s.open_chat(MAYA)
            open_photos()

            # Every cell on screen shows its picture.
            def filled():
                cells, with_picture = images(t, "shared_photo_list", "shared_thumb")
                return cells >= 21 and with_picture == cells
            self.assertTrue(wait_until(filled, 30),
                            "%d of %d cells filled" % images(t, "shared_photo_list", "shared_thumb")[::-1])
            path = os.path.join(screenshot_dir("pictures"), "photo_grid_%s.png" % theme)
            t.screenshot(path)
            self.assertGreater(os.path.getsize(path), 0)
            tree = t.probe({"cmd": "tree", "name": "shared_photo_list"})["tree"]
            cells = in_rows(tree, "shared_thumb")
            self.assertGreaterEqual(len(cells), 21, sorted(cells))
            picture = Picture(path)
            for row, cell in sorted(cells.items()):
                if cell["y"] + cell["h"] * 0.8 <= tree["y"] + tree["h"]:  # its middle is on screen
                    # The grid's cells show their photos' middles in their shape, cropped to a square.
                    self.assert_shows_its_file(picture, cell, tree, "cell %d" % row, "AspectFill")
        finally:
            s.cleanup()

    def test_photo_grid_fills_after_another_chat_emptied_the_queue_dark(self):
        self.photo_grid("dark")

    def test_photo_grid_fills_after_another_chat_emptied_the_queue_light(self):
        self.photo_grid("bright")

    def album_grid_after_fast_scroll(self, theme):
        s = DemoSession(theme=theme, scenario=PHOTOS_SCENARIO)
        grid = "shared_photo_list"
        try:
            s.start()
            t = s.tree
            s.open_chat(ALBUM, title="Photo Album")
            t.act({"cmd": "tap", "name": "chat_avatar_button"})
            self.assertTrue(wait_until(lambda: t.visible("chat_info_screen"), 10))
            mark = s.requests.mark()
            t.act({"cmd": "tap", "name": "chat_info_tab_photo"})
            self.assertTrue(wait_until(lambda: s.size(grid) > 0, 20))
            # As fast as a finger flings, page after page, to the end of all 500.
            while True:
                t.probe({"cmd": "fling", "name": grid, "dy": 900}, timeout=120)
                size = s.size(grid)
                if size >= ALBUM_PHOTOS:
                    break
                self.assertTrue(wait_until(lambda: s.size(grid) > size, 20), "the grid stopped at %d" % size)
            t.act({"cmd": "scroll", "name": grid, "position": "end"})
            on_screen = s.rows_on_screen(grid)
            self.assertIn(ALBUM_PHOTOS - 1, on_screen)

            def filled():
                cells, with_picture = images(t, grid, "shared_thumb")
                return cells >= 12 and with_picture == cells
            self.assertTrue(wait_until(filled, 30),
                            "%d of %d cells at the end filled" % images(t, grid, "shared_thumb")[::-1])
            asked = {int(r.get("file_id", 0)) for _, r in s.requests.since(mark, "downloadFile")}
            # The first screen, the last one and the few whose turn came on the way (about 25).
            self.assertLess(len(asked), 100, "%d files asked for: the cells passed on the way were" % len(asked))
            path = os.path.join(screenshot_dir("pictures"), "album_grid_end_%s.png" % theme)
            t.screenshot(path)
            picture = Picture(path)
            tree = t.try_probe({"cmd": "tree", "name": grid}).get("tree", {})
            cells = []

            def walk(node):
                if node.get("name") == "shared_thumb" and node.get("visible") and node["y"] >= tree["y"] \
                        and node["y"] + node["h"] <= tree["y"] + tree["h"]:
                    cells.append(node)
                for child in node.get("children", []):
                    walk(child)
            walk(tree)
            self.assertGreaterEqual(len(cells), 9)
            grey = [c for c in cells if picture.rgb(c["x"] + c["w"] // 2, c["y"] + c["h"] // 2) == GRID_CELL]
            self.assertEqual(grey, [], "cells drawn without their picture (%s)" % theme)
        finally:
            s.cleanup()

    def test_album_grid_cells_on_screen_fill_after_a_fast_scroll_dark(self):
        self.album_grid_after_fast_scroll("dark")

    def test_album_grid_cells_on_screen_fill_after_a_fast_scroll_light(self):
        self.album_grid_after_fast_scroll("bright")

    def user_information_picture(self, theme):
        s = DemoSession(theme=theme)
        try:
            s.start()
            t = s.tree
            # Downloads take their time, so the screen opens before the picture is here.
            s.control.send({"cmd": "fault", "request": "downloadFile", "delay_ms": 2500})
            s.open_chat(CORVID_DEV, title="Corvid Dev")
            rows = s.rows()
            index = next(i for i in range(len(rows) - 1, -1, -1)
                         if rows[i].get("outgoing") != "true" and int(rows[i].get("sender_photo_small_id") or 0) > 0
                         and not rows[i].get("sender_avatar_path"))
            self.assertTrue(s.bring_into_view(index), index)
            self.assertTrue(t.act({"cmd": "tap", "list": s.MESSAGES, "row": index, "name": "msg_avatar"}))
            self.assertTrue(wait_until(lambda: t.visible("user_info_screen"), 5))
            user = int(rows[index]["sender_user_id"])

            def picture_shown():
                node = find_node(t.try_probe({"cmd": "tree", "name": "user_info_avatar_image", "all": True})
                                 .get("tree", {}), "user_info_avatar_image")
                return bool(node and node.get("visible") and node.get("hasImage"))
            self.assertFalse(picture_shown(), "the picture was here before the screen opened")
            self.assertTrue(wait_until(picture_shown, 20), "user %d's picture never showed" % user)
            self.assertTrue(t.visible("user_info_screen"))
            path = os.path.join(screenshot_dir("pictures"), "user_info_%s.png" % theme)
            t.screenshot(path)
            self.assertGreater(os.path.getsize(path), 0)
            node = find_node(t.probe({"cmd": "tree", "name": "user_info_avatar_image"})["tree"],
                             "user_info_avatar_image")
            self.assert_shows_its_file(Picture(path), node, None, "user %d's picture" % user)
        finally:
            s.cleanup()

    def test_user_information_picture_follows_its_arrival_dark(self):
        self.user_information_picture("dark")

    def test_user_information_picture_follows_its_arrival_light(self):
        self.user_information_picture("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
