"""Text fields and the side menu, end to end (demo account, real wirehost, simulated library), at
the Small, automatic, 1.3 and Large interface scales, each in both themes: the login screen's
fields and the composer's field are drawn in the theme (a dark field beside the dark bars, a
white one in the bright theme) with what is typed and the hints readable on them (4.5:1), and
the side menu's entries (the account's picture and lines, the pages' entries) grow and shrink
with the interface as the header bars do. Pictures go to <build>/screenshots/fields_menu/ for
people to look at."""
import os
import sys
import unittest

from corvid_harness import (DemoSession, Picture, ProbeError, contrast, find_node, ground_and_ink, luminance,
                            screenshot_dir, wait_until)

MAYA = 1001
DARK_BAR = 0x1C1C1C
INTERFACE_ENTRY = 2


def field_colours(path, node, inset=5):
    """(field colour, ink colour) of a text field on a screenshot: its most common colour inside
    its frame is the field, the colour that stands out most from that the text's ink."""
    picture = Picture(path)
    x0, y0 = int(node["x"]) + inset, int(node["y"]) + inset
    x1, y1 = min(picture.width, int(node["x"] + node["w"]) - inset), min(picture.height,
                                                                         int(node["y"] + node["h"]) - inset)
    return ground_and_ink(picture, x0, y0, x1, y1)


# The interface scale of each mode on the harness's 720x1280 display, and s, the scale the
# header bars and the side menu use (clamped to 0.35..1.15).
SCALES = {
    "small": {"file": "small", "S": 0.6},
    "auto": {"file": None, "S": 0.68},
    "1.3": {"env": "1.3", "S": 1.3},
    "large": {"file": "large", "S": 1.15},
}


class FieldsAndMenuAtEachScale(unittest.TestCase):
    def setUp(self):
        self.out = screenshot_dir("fields_menu")

    def node(self, t, name):
        return find_node(t.try_probe({"cmd": "tree", "all": True}).get("tree", {}), name)

    def shot(self, t, name):
        path = os.path.join(self.out, name + ".png")
        if os.path.exists(path):
            os.remove(path)
        # A toast dims the window; the picture is of the screen under it.
        for _ in range(5):
            if not [d for d in t.try_probe({"cmd": "listDialogs"}).get("open", []) if d.get("kind") == "toast"]:
                break
            t.try_probe({"cmd": "answerDialog", "kind": "toast"})
        t.act({"cmd": "settle"})
        t.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)
        return path

    def check_field(self, t, path, name, theme):
        node = self.node(t, name)
        self.assertTrue(node and node.get("visible"), name)
        field, ink = field_colours(path, node)
        what = "%s in %s: ink %06x on %06x (%s)" % (name, theme, ink, field, path)
        self.assertGreaterEqual(contrast(ink, field), 4.5, what)
        if theme == "dark":
            self.assertLess(contrast(field, DARK_BAR), 1.5, "a dark field: " + what)
        else:
            self.assertGreater(luminance(field), 0.9, "a white field: " + what)

    def log_in_through_the_fields(self, s, theme, tag):
        """The login screen in the session's first theme: its phone field with a number typed,
        its code field with its hint, then the login through them."""
        t = s.tree
        self.assertTrue(wait_until(lambda: t.visible("phone_field"), 15), t.status())
        t.act({"cmd": "type", "name": "phone_field", "text": "+15550001234"})
        path = self.shot(t, "login_%s" % tag)
        self.check_field(t, path, "phone_field", theme)
        self.check_field(t, path, "code_field", theme)
        t.act({"cmd": "tap", "name": "phone_button"})
        self.assertTrue(wait_until(lambda: "code" in t.status().lower(), 15), t.status())
        t.act({"cmd": "type", "name": "code_field", "text": "12345"})
        t.act({"cmd": "tap", "name": "code_button"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(s.rows(s.CHATS)) >= 2, 30),
                        t.status())

    def open_menu(self, t):
        if not self.node(t, "sidebar").get("visible"):
            t.act({"cmd": "tap", "path": ["chat_list_header", "menu_button"]})
        if not wait_until(lambda: self.node(t, "sidebar").get("visible"), 5):
            raise ProbeError("the side menu did not open")

    def close_menu(self, t):
        t.act({"cmd": "tap", "path": ["chat_list_header", "menu_button"]})
        self.assertTrue(wait_until(lambda: not self.node(t, "sidebar").get("visible"), 5))

    def check_menu(self, t, mode, theme, tag):
        """The open menu's entries at this scale, and a picture of it."""
        self.open_menu(t)
        s = min(1.15, max(0.35, SCALES[mode]["S"]))
        picture = self.node(t, "sidebar_tab_0_image")
        account = self.node(t, "sidebar_tab_0")
        entry = self.node(t, "sidebar_tab_%d" % INTERFACE_ENTRY)
        title = self.node(t, "sidebar_tab_%d_title" % INTERFACE_ENTRY)
        account_title = self.node(t, "sidebar_tab_0_title")
        what = "%s: picture %s, entry %s, title %s" % (tag, picture.get("w"), entry.get("h"), title.get("h"))
        self.assertAlmostEqual(picture["w"], 88 * s, delta=1.5, msg=what)
        self.assertAlmostEqual(picture["h"], 88 * s, delta=1.5, msg=what)
        # The picture and the paddings above and below it.
        self.assertAlmostEqual(entry["h"], 116 * s, delta=3, msg=what)
        # A title line of the 120 % text at this scale (28 px at 100 %): at least the text's size.
        self.assertGreaterEqual(title["h"], 0.33 * 120 * s * 0.9, what)
        self.assertLessEqual(title["h"], entry["h"], what)
        # The account's two lines, whole, beside its picture.
        self.assertEqual(account_title.get("text"), "Alex Morgan\n+15550001234 @alexm")
        self.assertGreaterEqual(account["h"], account_title["h"], what)
        self.assertLessEqual(account_title["x"] + account_title["w"], self.node(t, "sidebar")["w"] + 1, what)
        path = self.shot(t, "menu_%s" % tag)
        self.close_menu(t)
        return path

    def check_composer(self, s, theme, tag):
        t = s.tree
        s.open_chat(MAYA)
        t.act({"cmd": "type", "name": "composer_text", "text": "Sure, see you at noon %s" % theme})
        path = self.shot(t, "composer_%s" % tag)
        self.check_field(t, path, "composer_text", theme)
        # The text stays for the next theme's look; back to the list for the menu.
        s.back_to_list()

    def toggle_theme(self, s):
        t = s.tree
        self.open_menu(t)
        t.act({"cmd": "tap", "name": "sidebar_tab_%d" % INTERFACE_ENTRY})
        self.assertTrue(wait_until(lambda: t.visible("interface_screen"), 5))
        t.act({"cmd": "tap", "name": "theme_button"})
        t.act({"cmd": "tap", "name": "interface_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 5))

    def scale(self, mode, first_theme):
        s = DemoSession(theme=first_theme)
        setting = SCALES[mode]
        if setting.get("file"):
            with open(os.path.join(s.tree.data, "ui_scale.txt"), "w") as f:
                f.write(setting["file"] + "\n")
        if setting.get("env"):
            s.env["CORVID_UI_SCALE"] = setting["env"]
        try:
            s.tree.start(**s.env)
            chosen = ("ui: CORVID_UI_SCALE=%.2f" if setting.get("env") else "ui: display_px=720x1280 ui_scale=%.2f")
            self.assertIn(chosen % setting["S"], s.tree.log())
            second_theme = "bright" if first_theme == "dark" else "dark"
            self.log_in_through_the_fields(s, first_theme, "%s_%s" % (mode, first_theme))
            for theme in (first_theme, second_theme):
                if theme != first_theme:
                    self.toggle_theme(s)
                tag = "%s_%s" % (mode, theme)
                self.check_menu(s.tree, mode, theme, tag)
                self.check_composer(s, theme, tag)
        finally:
            s.cleanup()

    def test_small(self):
        self.scale("small", "dark")

    def test_auto(self):
        self.scale("auto", "bright")

    def test_1_3(self):
        self.scale("1.3", "dark")

    def test_large(self):
        self.scale("large", "bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
