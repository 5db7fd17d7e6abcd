"""A peer's pictures on the demo account (real wirehost, simulated library), in a row and on the
photo page: every "photo" of the table (drawings naming a FIFO, an absolute path, /dev/zero, a
relative path; a data: bomb, an entity bomb, an ordinary drawing; a PNG whose header claims
30000 x 30000) is shown as a picture that cannot be shown, with corvid answering and nothing
opening the FIFO; a WebP photo is drawn in its row and on its page; a video's duration badge
lies on its letterboxed thumbnail. Pictures in both themes at Small, automatic and Large scale
go to the screenshot folder (pictures/)."""
import base64
import errno
import os
import threading
import time
import unittest
import zlib
import struct

from corvid_harness import DemoSession, Picture, find_node, image_mismatches, screenshot_dir, wait_until

CORVID_DEV = -1000000000601
UNREADABLE = "Picture can't be shown"
# A 320 x 200 WebP of one green (40, 170, 90), lossless.
WEBP = base64.b64decode("UklGRiQAAABXRUJQVlA4TBgAAAAvP8ExAAdQ1aJUq/8BAEX6/58i+p/6/2c=")
WEBP_COLOUR = (40, 170, 90)


def png_declaring(w, h):
    """A PNG whose header declares w x h pixels and whose data is one row of one pixel."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def svg(inner, prologue=b""):
    return (prologue + b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            b'width="800" height="600">' + inner + b"</svg>")


def svg_image(href):
    return b'<image xlink:href="' + href + b'" x="0" y="0" width="800" height="600"/>'


def documents(folder, fifo):
    """Name -> bytes of each peer "photo" that must not be drawn (all named .jpg)."""
    laughs = b'<!ENTITY l0 "ha">' + b"".join(
        b'<!ENTITY l%d "%s">' % (i, (b"&l%d;" % (i - 1)) * 10) for i in range(1, 13))
    return {
        "svg-fifo.jpg": svg(svg_image(fifo.encode())),
        "svg-file-url.jpg": svg(svg_image(b"file://" + fifo.encode())),
        "svg-relative.jpg": svg(svg_image(os.path.basename(fifo).encode())),
        "svg-dev-zero.jpg": svg(svg_image(b"/dev/zero")),
        "svg-data-bomb.jpg": svg(svg_image(b"data:image/png;base64," + base64.b64encode(png_declaring(16000, 16000)))),
        "svg-entity-bomb.jpg": svg(b'<text x="10" y="20">&l12;</text>',
                                   b'<?xml version="1.0"?>\n<!DOCTYPE svg [' + laughs + b"]>\n"),
        "svg-drawing.jpg": svg(b'<rect x="10" y="10" width="780" height="580" fill="#ff0000"/>'),
        "png-30000.jpg": png_declaring(30000, 30000),
    }


class FifoWatch:
    """Counts the readers found waiting on the FIFO (which would wait for good) and lets each go
    with an empty stream: opening for writing without waiting succeeds only with a reader."""

    def __init__(self, path):
        self.path, self.opened, self.stop = path, 0, threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
            else:
                self.opened += 1
                os.close(fd)
            time.sleep(0.02)

    def close(self):
        self.stop.set()
        self.thread.join()


class PeerPictures(unittest.TestCase):
    def start(self, theme, scale="auto"):
        s = DemoSession(theme=theme)
        with open(os.path.join(s.tree.data, "ui_scale.txt"), "w") as f:
            f.write(scale + "\n")
        self.addCleanup(s.cleanup)
        s.start()
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        return s

    def node(self, s, name):
        return find_node(s.tree.try_probe({"cmd": "tree", "name": name}).get("tree", {}), name)

    def in_row(self, s, index, name):
        tree = s.tree.probe({"cmd": "tree", "name": s.MESSAGES}, timeout=10)["tree"]
        return find_node(tree, name, row=index)

    def send_photo(self, s, path, w=800, h=600):
        """The peer's photo arrives; its row is brought into view with its file."""
        count = len(s.rows())
        s.control.send({"cmd": "incoming_message", "chat_id": CORVID_DEV, "sender_user_id": 1002,
                        "photo": {"path": path, "width": w, "height": h}})
        self.assertTrue(wait_until(lambda: len(s.rows()) > count and s.rows()[-1].get("media_type") == "photo", 15))
        index = len(s.rows()) - 1
        self.assertTrue(s.bring_into_view(index), path)
        self.assertTrue(wait_until(lambda: s.row(index).get("media_path") == path, 15), s.row(index))
        return index

    def shot(self, s, name):
        wait_until(lambda: not [d for d in s.tree.try_probe({"cmd": "listDialogs"}).get("open", [])
                                if d.get("kind") == "toast"], 10)
        s.tree.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("pictures"), name + ".png")
        s.tree.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0, path)
        return Picture(path)

    def open_page(self, s, index):
        s.tap_in_row(index, "msg_media_img")
        self.assertTrue(wait_until(lambda: s.tree.visible("photo_viewer_screen"), 15), s.tree.log()[-600:])

    def close_page(self, s):
        s.tree.act({"cmd": "tap", "name": "photo_viewer_back"})
        self.assertTrue(wait_until(lambda: not s.tree.visible("photo_viewer_screen"), 10))

    def test_the_table_in_a_row_and_on_the_photo_page(self):
        s = self.start("dark")
        folder = s.tree.root
        fifo = os.path.join(folder, "trap")
        os.mkfifo(fifo)
        for name, data in documents(folder, fifo).items():
            with self.subTest(name):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(data)
                watch = FifoWatch(fifo)
                try:
                    index = self.send_photo(s, path)
                    s.tree.act({"cmd": "settle"})
                    # corvid answers at once: the probe's own time limit, not a measured time.
                    tree = s.tree.try_probe({"cmd": "tree", "name": s.MESSAGES}, timeout=5.0)
                    self.assertTrue(tree.get("tree"), "corvid does not answer with %s on screen" % name)
                    image = self.in_row(s, index, "msg_media_img")
                    sign = self.in_row(s, index, "msg_media_unreadable")
                    text = self.in_row(s, index, "msg_media_unreadable_text")
                    self.assertFalse(image.get("hasImage"), image)
                    self.assertTrue(sign and sign.get("visible"), sign)
                    self.assertEqual(text.get("text"), UNREADABLE)
                    self.open_page(s, index)
                    self.assertTrue(wait_until(lambda: s.tree.text_of("photo_viewer_status") == UNREADABLE, 10),
                                    s.tree.text_of("photo_viewer_status"))
                    self.assertTrue(s.tree.visible("photo_viewer_unreadable_icon"))
                    self.assertFalse((self.node(s, "photo_viewer_image") or {}).get("hasImage"))
                    self.close_page(s)
                    self.assertEqual(watch.opened, 0, "%s made corvid open the FIFO" % name)
                finally:
                    watch.close()

    def looks(self, theme, scale):
        """A refused photo and a WebP photo in their rows and on their pages, and the demo's
        video with its badge on its letterboxed thumbnail."""
        s = self.start(theme, scale)
        tag = "%s_%s" % (theme, scale)
        refused = os.path.join(s.tree.root, "refused.jpg")
        with open(refused, "wb") as f:
            f.write(png_declaring(30000, 30000))
        webp = os.path.join(s.tree.root, "photo.webp.jpg")
        with open(webp, "wb") as f:
            f.write(WEBP)
        index = self.send_photo(s, refused)
        sign = self.in_row(s, index, "msg_media_unreadable")
        box = self.in_row(s, index, "msg_media_box")
        self.assertTrue(sign and sign.get("visible"), sign)
        picture = self.shot(s, "row_unreadable_" + tag)
        # The sign fills the photo's box; its text lies inside it.
        text = self.in_row(s, index, "msg_media_unreadable_text")
        icon = self.in_row(s, index, "msg_media_unreadable_icon")
        for part in (text, icon):
            self.assertTrue(part["x"] >= box["x"] and part["x"] + part["w"] <= box["x"] + box["w"] + 1, (part, box))
            self.assertTrue(part["y"] >= box["y"] and part["y"] + part["h"] <= box["y"] + box["h"] + 1, (part, box))
        middle = picture.rgb(box["x"] + 4, box["y"] + box["h"] // 2)
        expected = 0x1A1A1A if theme == "dark" else 0xE6E6E6
        self.assertTrue(all(abs(((middle >> k) & 255) - ((expected >> k) & 255)) <= 6 for k in (0, 8, 16)),
                        "the sign's box is %06x" % middle)
        self.open_page(s, index)
        self.assertTrue(wait_until(lambda: s.tree.text_of("photo_viewer_status") == UNREADABLE, 10))
        self.shot(s, "page_unreadable_" + tag)
        self.close_page(s)

        index = self.send_photo(s, webp, 320, 200)
        self.assertTrue(wait_until(lambda: (self.in_row(s, index, "msg_media_img") or {}).get("hasImage"), 10))
        self.assertFalse((self.in_row(s, index, "msg_media_unreadable") or {}).get("visible"))
        picture = self.shot(s, "row_webp_" + tag)
        image = self.in_row(s, index, "msg_media_img")
        shown = picture.rgb(image["x"] + image["w"] // 2, image["y"] + image["h"] // 2)
        self.assertTrue(all(abs(((shown >> (16 - 8 * i)) & 255) - c) <= 8 for i, c in enumerate(WEBP_COLOUR)),
                        "the WebP row shows %06x" % shown)
        self.open_page(s, index)
        self.assertTrue(wait_until(lambda: (self.node(s, "photo_viewer_image") or {}).get("hasImage"), 10))
        self.assertFalse(s.tree.visible("photo_viewer_status"))
        picture = self.shot(s, "page_webp_" + tag)
        page = self.node(s, "photo_viewer_image")
        shown = picture.rgb(page["x"] + page["w"] // 2, page["y"] + page["h"] // 2)
        self.assertTrue(all(abs(((shown >> (16 - 8 * i)) & 255) - c) <= 8 for i, c in enumerate(WEBP_COLOUR)),
                        "the WebP page shows %06x" % shown)
        self.close_page(s)

        # The demo's video: its thumbnail has another shape than its box.
        rows = s.page_back(until=lambda rows: any(r.get("media_type") == "video" for r in rows))
        index = [i for i, r in enumerate(rows) if r.get("media_type") == "video"][-1]
        self.assertTrue(s.bring_into_view(index))
        self.assertTrue(wait_until(lambda: (self.in_row(s, index, "msg_media_img") or {}).get("hasImage"), 15))
        s.wait_for_pictures()
        picture = self.shot(s, "video_badge_" + tag)
        image, badge = self.in_row(s, index, "msg_media_img"), self.in_row(s, index, "msg_video_dur_box")
        self.assertTrue(badge and badge.get("visible"), badge)
        from urllib.parse import unquote, urlparse
        thumb = Picture(unquote(urlparse(image["image"]).path))
        scale_by = min(image["w"] / thumb.width, image["h"] / thumb.height)
        w, h = thumb.width * scale_by, thumb.height * scale_by
        left, top = image["x"] + (image["w"] - w) / 2, image["y"] + (image["h"] - h) / 2
        self.assertGreaterEqual(badge["x"], left - 1, (badge, image))
        self.assertLessEqual(badge["x"] + badge["w"], left + w + 1, (badge, image))
        self.assertGreaterEqual(badge["y"], top - 1, (badge, image))
        self.assertLessEqual(badge["y"] + badge["h"], top + h + 1, (badge, image))
        return s

    def test_looks_in_both_themes_at_three_scales(self):
        for theme in ("dark", "bright"):
            for scale in ("small", "auto", "large"):
                with self.subTest(theme=theme, scale=scale):
                    self.looks(theme, scale).cleanup()


if __name__ == "__main__":
    unittest.main()
