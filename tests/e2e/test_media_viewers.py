"""The photo and video viewers and the shared tabs on the demo account, in both themes: a photo
opens fitted to the page, whole and in its middle, its pixels on screen; the video page's player gets the window
group and its save icon is 96 x 96; a tap on a link in the Links tab opens it once. Pictures of
the pages go to the screenshot folder (media/)."""
import os
import time
import unittest
from urllib.parse import unquote, urlparse

from corvid_harness import DemoSession, Picture, find_node, image_mismatches, screenshot_dir, wait_until

MAYA = 1001


class ViewersAndLinks(unittest.TestCase):
    THEME = "dark"

    def setUp(self):
        self.s = DemoSession(theme=self.THEME)
        self.t = self.s.tree
        self.s.start()

    def tearDown(self):
        self.s.cleanup()

    def shot(self, name):
        # The login's toast would cover the page in the picture.
        wait_until(lambda: not [d for d in self.t.try_probe({"cmd": "listDialogs"}).get("open", [])
                                if d.get("kind") == "toast"], 10)
        self.t.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("media"), "%s_%s.png" % (name, self.THEME))
        self.t.screenshot(path)
        return path

    def node(self, name):
        return find_node(self.t.try_probe({"cmd": "tree", "name": name}).get("tree", {}), name)

    def open_media(self, media_type, viewer):
        s = self.s
        s.open_chat(MAYA, title="Maya Patel")
        rows = s.page_back(until=lambda rows: any(r.get("media_type") == media_type for r in rows))
        index = [i for i, r in enumerate(rows) if r.get("media_type") == media_type][-1]
        s.tap_in_row(index, "msg_media_img")
        self.assertTrue(wait_until(lambda: self.t.visible(viewer), 20), self.t.log()[-800:])
        return rows[index]

    def test_photo_opens_whole_and_centred(self):
        t = self.t
        self.open_media("photo", "photo_viewer_screen")
        self.assertTrue(wait_until(lambda: not t.visible("photo_viewer_status"), 20), t.log()[-800:])
        self.assertTrue(wait_until(lambda: (self.node("photo_viewer_image") or {}).get("hasImage"), 10))
        t.act({"cmd": "settle"})
        body, image = self.node("photo_viewer_body"), self.node("photo_viewer_image")
        self.assertTrue(body and image, (body, image))
        # Whole: inside the body on every side.
        self.assertGreaterEqual(image["x"], body["x"] - 1, (body, image))
        self.assertGreaterEqual(image["y"], body["y"] - 1, (body, image))
        self.assertLessEqual(image["x"] + image["w"], body["x"] + body["w"] + 1, (body, image))
        self.assertLessEqual(image["y"] + image["h"], body["y"] + body["h"] + 1, (body, image))
        # Fitted: as wide or as high as the body (or smaller than the body at its own size).
        self.assertTrue(abs(image["w"] - body["w"]) <= 1 or abs(image["h"] - body["h"]) <= 1, (body, image))
        # Centred both ways.
        self.assertLessEqual(abs((image["x"] + image["w"] / 2) - (body["x"] + body["w"] / 2)), 1.5, (body, image))
        self.assertLessEqual(abs((image["y"] + image["h"] / 2) - (body["y"] + body["h"] / 2)), 1.5, (body, image))
        path = self.shot("photo_viewer_fitted")
        # What the page shows there is the photo.
        image = self.node("photo_viewer_image")
        samples, off = image_mismatches(Picture(path), image, body, "AspectFit", margin=0.05)
        self.assertGreater(samples, 40, (body, image))
        self.assertLessEqual(len(off), samples // 20, "the viewer does not show %s: %s" % (image["image"], off[:5]))
        t.act({"cmd": "tap", "name": "photo_viewer_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))

    def test_video_page_window_group_and_save_icon(self):
        t = self.t
        before = len(t.trace("media"))
        self.open_media("video", "video_viewer_screen")
        calls = t.trace("media")[before:]
        groups = [c.get("value") for c in calls if c.get("call") == "setWindowGroupId"]
        self.assertTrue(groups and groups[-1], calls[:12])
        order = [c.get("call") for c in calls]
        self.assertLess(order.index("setWindowGroupId"), order.index("setSourceUrl"), order)
        button = find_node(t.try_probe({"cmd": "tree", "name": "video_viewer_save"}).get("tree", {}),
                           "video_viewer_save")
        icon = next((c for c in button.get("children", []) if c.get("class") == "ImageView"), None)
        self.assertTrue(icon, button)
        self.assertEqual((icon["w"], icon["h"]), (96, 96))
        # Centred on the header-high button.
        self.assertLessEqual(abs((icon["x"] + 48) - (button["x"] + button["w"] / 2)), 1, (button, icon))
        self.assertLessEqual(abs((icon["y"] + 48) - (button["y"] + button["h"] / 2)), 1, (button, icon))
        self.shot("video_viewer_save_icon")
        t.act({"cmd": "tap", "name": "video_viewer_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_screen"), 10))

    def open_tab(self, kind):
        t, s = self.t, self.s
        t.act({"cmd": "tap", "name": "chat_info_tab_" + kind})
        self.assertTrue(wait_until(lambda: len(s.rows("shared_%s_list" % kind)) > 0, 15), kind)

    def grid_cells(self):
        """The photo cells wholly inside the grid that show their picture."""
        tree = self.t.try_probe({"cmd": "tree", "name": "shared_photo_list"}).get("tree", {})
        cells = []

        def walk(node):
            if node.get("name") == "shared_thumb" and node.get("visible") and node.get("hasImage") \
                    and node.get("image") and node["y"] >= tree["y"] and node["y"] + node["h"] <= tree["y"] + tree["h"]:
                cells.append(node)
            for child in node.get("children", []):
                walk(child)
        if tree:
            walk(tree)
        return cells

    def check_cells_cropped(self, shot, before):
        """Each square cell shows its 4:3 photo's middle at the photo's own shape: the screen's
        pixels are those of the photo scaled to cover the cell and cropped, not stretched. Only
        the cells that showed the same picture just before and after the screenshot count."""
        grid = self.node("shared_photo_list")
        picture = Picture(shot)
        key = lambda cell: (cell["image"], cell["x"], cell["y"], cell["w"], cell["h"])
        shown_before = {key(cell) for cell in before}
        cells = [cell for cell in self.grid_cells() if key(cell) in shown_before]
        self.assertTrue(cells)
        for cell in cells:
            photo = Picture(unquote(urlparse(cell["image"]).path))
            self.assertNotEqual(photo.width, photo.height, cell["image"])
            self.assertLessEqual(abs(cell["w"] - cell["h"]), 1, cell)
            samples, off = image_mismatches(picture, cell, grid, "AspectFill", margin=0.05)
            self.assertGreater(samples, 40, cell)
            self.assertLessEqual(len(off), samples // 20, "cell %r: %s" % (cell["image"], off[:5]))
            stretched = image_mismatches(picture, cell, grid, "Fill", margin=0.05)[1]
            self.assertGreater(len(stretched), len(off), "the pixels cannot tell a crop from a stretch")

    def test_shared_grid_and_a_link_tap_opens_once(self):
        s, t = self.s, self.t
        s.open_chat(MAYA, title="Maya Patel")
        t.act({"cmd": "tap", "name": "chat_avatar_button"})
        self.assertTrue(wait_until(lambda: t.visible("chat_info_screen"), 10))
        self.open_tab("photo")
        self.assertTrue(wait_until(lambda: self.grid_cells(), 20), "no photo arrived in the grid")
        time.sleep(1.5)
        before = self.grid_cells()
        shot = self.shot("shared_grid_photos")
        self.check_cells_cropped(shot, before)
        self.open_tab("video")
        time.sleep(1.0)
        self.shot("shared_grid_videos")

        self.open_tab("link")
        self.shot("shared_links")
        tree = t.try_probe({"cmd": "tree", "name": "shared_link_list", "all": True}).get("tree", {})
        label = find_node(tree, "shared_link_text")
        self.assertTrue(label and label["w"] > 0 and label["h"] > 0, tree)
        # Taps over the text and over its link line: each one opens exactly one link.
        points = [(label["x"] + label["w"] * fx, label["y"] + label["h"] * fy)
                  for fy in (0.2, 0.5, 0.85) for fx in (0.15, 0.5, 0.85)]
        for x, y in points:
            before = len(t.trace("invoke_sent"))
            t.act({"cmd": "tap", "x": x, "y": y})
            self.assertTrue(wait_until(lambda: len(t.trace("invoke_sent")) > before, 5), (x, y))
            time.sleep(0.4)
            sent = t.trace("invoke_sent")[before:]
            self.assertEqual(len(sent), 1, (x, y, sent))
            self.assertTrue(t.visible("chat_info_screen"))


class ViewersAndLinksBright(ViewersAndLinks):
    THEME = "bright"


if __name__ == "__main__":
    unittest.main(verbosity=2)
