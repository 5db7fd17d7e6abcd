"""The login's "Resend code" at its code step, end to end: corvid offscreen with the real wirehost
and the simulated library (whose first code comes by SMS and whose next comes by a call), over
the test probe, in both themes.

The first code is told ("Code sent via SMS"); a tap on "Resend code" asks the library for a new
one, and the user is told how it comes ("New code sent via Call"). A second tap has no further
way: the library's refusal is shown as it says it. The code then logs in as ever.
Pictures go to <build>/screenshots/login/."""
import os
import sys
import unittest

from corvid_harness import DemoSession, SystemUi, screenshot_dir, wait_until


class ResendCode(unittest.TestCase):
    def run_in_theme(self, theme):
        s = DemoSession(theme=theme)
        self.addCleanup(s.cleanup)
        t = s.tree
        ui = SystemUi(t)
        t.start(**s.env)
        self.assertTrue(wait_until(lambda: t.visible("phone_field"), 15), t.status())
        t.act({"cmd": "type", "name": "phone_field", "text": "+15550001234"})
        t.act({"cmd": "tap", "name": "phone_button"})
        self.assertTrue(ui.wait_toast("Code sent via SMS"), ui.toasts())

        shown = len(ui.toasts())
        t.act({"cmd": "tap", "name": "resend_button"})
        self.assertTrue(ui.wait_toast("New code sent via Call", after=shown), (ui.toasts(), t.log()[-1500:]))
        self.assertEqual(len(s.requests.since(0, "resendAuthenticationCode")), 1)
        self.assertIn("[event] code_info delivery=call", t.log())
        self.assertTrue(t.visible("code_field"))
        t.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("login"), "code_resent_%s.png" % theme)
        t.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)

        shown = len(ui.toasts())
        t.act({"cmd": "tap", "name": "resend_button"})
        self.assertTrue(ui.wait_toast("Authentication code can't be resent", after=shown), ui.toasts())
        self.assertNotIn("New code sent via Call", ui.toasts()[shown:])

        t.act({"cmd": "type", "name": "code_field", "text": "12345"})
        t.act({"cmd": "tap", "name": "code_button"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen") and len(t.rows()) >= 10, 30), t.status())

    def test_dark(self):
        self.run_in_theme("dark")

    def test_bright(self):
        self.run_in_theme("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
