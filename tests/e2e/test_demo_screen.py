"""The demo script's virtual screen holds the whole 768x1280 window: started without a display,
or under a plain `xvfb-run -a` (whose screen is 1280x1024), it puts corvid on a screen of the
window's size; a screen that is large enough is kept.

The script runs from a copy of the project's scripts with the set-up and the build stood in
for (they are the README's business, not this check's) and a corvid that reports the screen
it was given."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

FAKE_CORVID = """#!/bin/sh
xdpyinfo | awk '/dimensions:/ {print $2; exit}' > "$DEMO_SCREEN_OUT"
"""


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


@unittest.skipUnless(shutil.which("xvfb-run") and shutil.which("xdpyinfo"), "needs xvfb-run and xdpyinfo")
class DemoScreenTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="corvid-demo-")
        self.tree = os.path.join(self.tmp.name, "project")
        os.makedirs(os.path.join(self.tree, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "run-demo.sh"), os.path.join(self.tree, "scripts"))
        write_program(os.path.join(self.tree, "scripts", "setup.sh"), "#!/bin/sh\nexit 0\n")
        write_program(os.path.join(self.tree, "build", "package", "app", "native", "corvid"), FAKE_CORVID)
        self.bin = os.path.join(self.tmp.name, "bin")
        write_program(os.path.join(self.bin, "cmake"), "#!/bin/sh\nexit 0\n")
        self.out = os.path.join(self.tmp.name, "screen.txt")

    def tearDown(self):
        self.tmp.cleanup()

    def run_demo(self, prefix, **env):
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "CORVID_UI_WINDOW_SIZE")}
        base.update(env)
        base["PATH"] = self.bin + os.pathsep + base.get("PATH", "")
        base["DEMO_SCREEN_OUT"] = self.out
        if os.path.exists(self.out):
            os.remove(self.out)
        done = subprocess.run(prefix + ["bash", "scripts/run-demo.sh"], cwd=self.tree, env=base,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
        with open(self.out) as f:
            return f.read().strip(), done.stdout.decode(errors="replace")

    def test_the_screen_holds_the_window(self):
        cases = [
            ("under a plain xvfb-run", ["xvfb-run", "-a"], {}, "768x1280"),
            ("without a display", [], {}, "768x1280"),
            ("under xvfb-run with a screen large enough", ["xvfb-run", "-a", "-s", "-screen 0 1600x1600x24"], {},
             "1600x1600"),
            ("a smaller window on xvfb-run's own screen", ["xvfb-run", "-a"], {"CORVID_UI_WINDOW_SIZE": "480x800"},
             "1280x1024"),
            ("a window of another size", ["xvfb-run", "-a"], {"CORVID_UI_WINDOW_SIZE": "720x1400"}, "720x1400"),
        ]
        for what, prefix, env, expected in cases:
            with self.subTest(what):
                screen, output = self.run_demo(prefix, **env)
                self.assertEqual(screen, expected, output)


if __name__ == "__main__":
    unittest.main()
