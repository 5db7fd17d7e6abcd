"""Proxies and updates over the test probe, with the real wirehost and the simulated library:
an invoked "tg" proxy link asks "Enable proxy", is tested, enabled and shown as the active row
of the proxy page; "Disable proxy" turns it off; "Try connect (in order)" skips an unreachable
server and ends with "No working proxy found" when none answers; no proxy secret reaches a log.
The update check runs against a local HTTPS server whose authority the program trusts through
CORVID_TLS_EXTRA_CA: build 75 is up to date, 76 is offered and its package is kept with the
right digest; a package the HTTPS server no longer has is fetched once more from a plain-HTTP
server and kept only when it matches the digest of the HTTPS manifest. Screenshots of the page and both dialogs in both themes go to
build/artifacts/proxy/."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

from corvid_harness import CorvidTree, login_demo, wait_until

ARTIFACTS = os.path.join(os.path.dirname(os.environ["CORVID_PROGRAM_DIR"].rstrip("/")), "..", "..", "artifacts",
                         "proxy")
ROUTE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "route_server.py")
SECRET = "dd00112233445566778899aabbccddeeff0011"


def link(server, port=443):
    return "tg://proxy?server=%s&port=%d&secret=%s" % (server, port, SECRET)


class UpdateServer:
    """route_server.py over HTTPS with a certificate authority made for this run."""

    def __init__(self, folder, plain=False):
        self.folder = folder
        tls = []
        if not plain:
            self.cert = os.path.join(folder, "ca.pem")
            key = os.path.join(folder, "ca.key")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                            "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", self.cert],
                           check=True, capture_output=True)
            tls = ["--cert", self.cert, "--key", key]
        self.routes = os.path.join(folder, "routes.json")
        self.log = os.path.join(folder, "requests.log")
        self.set_routes({})
        self.process = subprocess.Popen([sys.executable, ROUTE_SERVER, "--routes", self.routes, "--log", self.log]
                                        + (["--plain"] if plain else tls), stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())
        self.process.stdout.close()

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def set_routes(self, routes):
        with open(self.routes + ".tmp", "w") as f:
            json.dump(routes, f)
        os.replace(self.routes + ".tmp", self.routes)

    def stop(self):
        self.process.kill()
        self.process.wait()


class ProxyAndUpdates(unittest.TestCase):
    def setUp(self):
        self.tree = None
        self.server = UpdateServer(tempfile.mkdtemp(prefix="corvid-update-"))
        self.plain = UpdateServer(tempfile.mkdtemp(prefix="corvid-update-http-"), plain=True)
        self.package = os.path.join(self.server.folder, "package.bar")
        with open(self.package, "wb") as f:
            f.write(b"corvid package " * 20000)
        self.other = os.path.join(self.server.folder, "other.bar")
        with open(self.other, "wb") as f:
            f.write(b"not the package " * 18750)

    def tearDown(self):
        if self.tree:
            self.tree.cleanup()
        self.server.stop()
        self.plain.stop()

    # -- helpers --------------------------------------------------------------------------
    def start(self, theme):
        # A fresh package tree per theme: each logs in from the start.
        if self.tree:
            self.tree.cleanup()
        self.tree = CorvidTree(programs=("corvid", "wirehost", "libtdjson.so.1.8.61", "libz.so.2", "corvid-invoke"))
        self.tree.install_assets()
        self.tree.set_theme(theme)
        self.tree.start(CORVID_UI_TEST_MODE="1", CORVID_TLS_EXTRA_CA=self.server.cert,
                        CORVID_UPDATE_HOST="localhost:%d" % self.server.port)
        self.assertTrue(login_demo(self.tree), self.tree.status())

    def toasts(self):
        return [t.get("body") for t in self.tree.trace("toast") if t.get("event") == "show"]

    def wait_toast(self, text, timeout=20):
        ok = wait_until(lambda: text in self.toasts(), timeout)
        self.assertTrue(ok, "no toast %r; toasts %r" % (text, self.toasts()))

    def dialogs(self):
        return [d for d in self.tree.try_probe({"cmd": "listDialogs"}).get("open", []) if d.get("kind") == "dialog"]

    def menu(self, slot):
        self.tree.act({"cmd": "menu_slot", "slot": slot})

    def tap_button(self, name):
        # The page's buttons scroll: bring the button into view first.
        self.tree.act({"cmd": "reveal", "name": name})
        self.tree.act({"cmd": "tap", "name": name})

    def status(self):
        return self.tree.text_of("proxy_status")

    def shared_list(self, servers):
        folder = os.path.join(self.tree.root, "device", "accounts", "1000", "shared", "misc", "larkfield")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "public_mtproto_proxies.txt"), "w") as f:
            f.write("# test list\n" + "".join(link(s) + "\n" for s in servers))
        self.tap_button("proxy_load_shared")
        self.wait_toast("Loaded %d proxies" % len(servers))

    def invoke(self, uri):
        subprocess.run([os.path.join(self.tree.native, "corvid-invoke"), "--target", "com.nimbo.corvid",
                        "--action", "bb.action.OPEN", "--uri", uri],
                       check=True, timeout=20, env=dict(os.environ, XDG_RUNTIME_DIR=self.tree.root))

    def shot(self, name):
        # Toasts dim the picture: wait until the shown ones are gone.
        wait_until(lambda: not any(u.get("kind") == "toast"
                                   for u in self.tree.try_probe({"cmd": "listDialogs"}).get("open", [])), 15)
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.tree.act({"cmd": "screenshot", "path": os.path.abspath(os.path.join(ARTIFACTS, name))})

    # -- the road ---------------------------------------------------------------------------
    def test_proxy_road_and_update_in_both_themes(self):
        for theme in ("dark", "bright"):
            with self.subTest(theme=theme):
                self.road(theme)

    def road(self, theme):
        self.start(theme)
        t = self.tree
        self.menu("onOpenProxy")
        self.assertTrue(wait_until(lambda: t.visible("proxy_screen"), 10))
        self.shot("proxy_page_empty_%s.png" % theme)
        self.assertIn("Shared import: ", self.status())

        # A proxy link from another application: confirm, test, enable.
        self.shared_list(["unreachable-1.example", "good.proxy.example", "other.proxy.example"])
        self.invoke(link("good.proxy.example"))
        self.assertTrue(wait_until(lambda: self.dialogs(), 20), "no Enable proxy dialog")
        dialog = self.dialogs()[-1]
        self.assertEqual(dialog.get("title"), "Enable proxy")
        self.assertEqual(dialog.get("body"), "Server: good.proxy.example\nPort: 443\nSecret: %s\n\n"
                         "Enable this MTProto proxy?" % SECRET)
        self.shot("proxy_enable_dialog_%s.png" % theme)
        t.act({"cmd": "answerDialog", "kind": "dialog", "result": "confirm"})
        for text in ("Testing proxy…", "Enabling proxy…", "Proxy connected: good.proxy.example:443"):
            self.wait_toast(text)
        self.assertTrue(wait_until(lambda: "Proxy: ON" in self.status(), 10), self.status())
        self.assertIn("Active: good.proxy.example:443", self.status())
        rows = t.rows("proxy_list")
        self.assertEqual([r.get("active") for r in rows], [False, True, False])
        self.assertEqual(t.text_of("proxy_servers"), "Servers (3)")
        self.tree.act({"cmd": "reveal", "name": "proxy_status"})
        self.shot("proxy_page_active_%s.png" % theme)

        self.tap_button("proxy_disable")
        self.wait_toast("Proxy disabled")
        self.assertTrue(wait_until(lambda: "Proxy: OFF" in self.status(), 10), self.status())

        if theme == "dark":
            # The sequential try skips the unreachable first entry.
            self.tap_button("proxy_try")
            self.wait_toast("Proxy connected: good.proxy.example:443", 30)
            self.shared_list(["unreachable-1.example", "unreachable-2.example"])
            self.tap_button("proxy_try")
            self.wait_toast("No working proxy found", 30)

            # No secret in the log view or the debug file.
            self.assertNotIn(SECRET, t.log())
            with open(os.path.join(t.data, "ui_debug.log"), encoding="utf-8", errors="replace") as f:
                self.assertNotIn(SECRET, f.read())

        # Updates.
        manifest_path = "/download/latest.json"
        with open(self.package, "rb") as f:
            sha = hashlib.sha256(f.read()).hexdigest()
        size = os.path.getsize(self.package)
        url = "https://localhost:%d/pkg/p.bar" % self.server.port

        def manifest(build, version="2.0", http_url=""):
            return json.dumps({"version_number": version, "build_id": build, "download_url": url,
                               "download_url_http": http_url, "sha256": sha, "size_bytes": size})

        self.menu("onCloseProxy")
        self.server.set_routes({manifest_path: {"status": 200, "body": manifest(75)}})
        self.menu("onCheckUpdates")
        self.wait_toast("You're up to date (build 75)")
        self.server.set_routes({manifest_path: {"status": 200, "body": manifest(76)},
                                "/pkg/p.bar": {"status": 200, "body_file": self.package}})
        self.menu("onCheckUpdates")
        self.assertTrue(wait_until(lambda: self.dialogs(), 20), "no Update available dialog")
        self.assertEqual(self.dialogs()[-1].get("body"), "Version 2.0 (build 76) is available.\nDownload now?")
        self.shot("update_dialog_%s.png" % theme)
        t.act({"cmd": "answerDialog", "kind": "dialog", "result": "confirm"})
        self.wait_toast("Update downloaded: Nimbo_2.0_build76.bar", 30)
        saved = os.path.join(t.root, "device", "accounts", "1000", "shared", "downloads", "Nimbo",
                             "Nimbo_2.0_build76.bar")
        out = subprocess.run(["sha256sum", saved], check=True, capture_output=True, text=True).stdout
        self.assertEqual(out.split()[0], sha)

        # The HTTPS server no longer has the package: one more try over plain HTTP. A package
        # there that does not match the HTTPS manifest is refused; the matching one is kept.
        folder = os.path.dirname(saved)
        http_url = "http://localhost:%d/pkg/p.bar" % self.plain.port
        for version, body, last in (("2.1", self.other, "Update download failed (corrupted file)"),
                                    ("2.2", self.package, "Update downloaded: Nimbo_2.2_build78.bar")):
            build = 77 if version == "2.1" else 78
            self.server.set_routes({manifest_path: {"status": 200, "body": manifest(build, version, http_url)},
                                    "/pkg/p.bar": {"status": 404, "body": "gone"}})
            self.plain.set_routes({"/pkg/p.bar": {"status": 200, "body_file": body}})
            seen = len(self.toasts())
            asked = len(self.plain.requests())
            self.menu("onCheckUpdates")
            self.assertTrue(wait_until(lambda: self.dialogs(), 20), "no Update available dialog")
            t.act({"cmd": "answerDialog", "kind": "dialog", "result": "confirm"})
            self.assertTrue(wait_until(lambda: last in self.toasts()[seen:], 30), self.toasts()[seen:])
            shown = self.toasts()[seen:]
            self.assertEqual(shown[shown.index("Checking for updates…") + 1:],
                             ["Downloading update…", "HTTPS download failed, trying HTTP…", "Downloading update…",
                              last], shown)
            self.assertEqual(self.plain.requests()[asked:], ["GET /pkg/p.bar"])
        self.assertEqual(sorted(os.listdir(folder)), ["Nimbo_2.2_build78.bar"])
        with open(os.path.join(folder, "Nimbo_2.2_build78.bar"), "rb") as got, open(self.package, "rb") as want:
            self.assertEqual(got.read(), want.read())
        # The manifest is never asked over plain HTTP.
        self.assertFalse([r for r in self.plain.requests() if "latest.json" in r])


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
