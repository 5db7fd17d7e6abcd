"""What fits on the screen at the Small and Large interface scales, in both themes, on the real
program (demo account, real wirehost, simulated library): a long chat title and a long file name
(in its row and in the shared files list) end in an ellipsis apart from the time and size beside
them; the jump-to-newest button stands on an opaque disc over the messages; the call's status
toast hides the messages under it; a 2,000-line text leaves the composer's send button in the
window, and a tap on it sends the text. The automatic scale and 1.3 are in the row looks. The
pictures are kept under <build>/screenshots/screen_fits/ for people to look at."""
import sys
import unittest

from corvid_harness import DemoSession, screenshot_dir
from fit_checks import FitChecks

SCALES = {"small": "0.6", "large": "1.15"}


class ScreenFits(FitChecks, unittest.TestCase):
    def setUp(self):
        self.out = screenshot_dir("screen_fits")

    def fits(self, scale, theme):
        tag = "%s_%s" % (scale, theme)
        s = DemoSession(theme=theme)
        s.env["CORVID_UI_SCALE"] = SCALES[scale]
        try:
            s.start()
            self.check_long_chat_title(s, tag)
            self.check_long_file_name(s, tag)
            self.check_message_texts(s, tag)
            self.check_list_end_under_bars(s, tag)
            self.check_jump_button(s, theme, tag)
            self.check_toast(s, tag)
            self.check_long_composer_text(s, tag)
        finally:
            s.cleanup()

    def test_small_dark(self):
        self.fits("small", "dark")

    def test_small_bright(self):
        self.fits("small", "bright")

    def test_large_dark(self):
        self.fits("large", "dark")

    def test_large_bright(self):
        self.fits("large", "bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
