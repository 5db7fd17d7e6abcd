"""Sequential proxy try over 100 list entries (99 unreachable, the last working) against the
simulated library: wall time from the tap on "Try connect (in order)" to the toast
"Proxy connected: %1", beside the design's pace, the sum of the library's answer delays for
the same probes (an unreachable ping answers after 200 ms, a working one after its round trip).
The difference divided by the entries is the interface's and backend's overhead per entry."""
import os
import time

from corvid_harness import CorvidTree, wait_until

SECRET = "dd00112233445566778899aabbccddeeff0011"
GOOD = "good.proxy.example"


def sim_rtt_ms(server):
    h = 0
    for c in server.encode():
        h = (h * 31 + c) & 0xFFFFFFFF
    return 30 + h % 200


def main():
    tree = CorvidTree()
    try:
        tree.start(CORVID_UI_TEST_MODE="1")
        tree.log_in()
        if not wait_until(lambda: tree.visible("chat_list_screen"), 30):
            raise SystemExit("no chat list")
        servers = ["unreachable-%d.example" % i for i in range(99)] + [GOOD]
        folder = os.path.join(tree.root, "device", "accounts", "1000", "shared", "misc", "larkfield")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "public_mtproto_proxies.txt"), "w") as f:
            for s in servers:
                f.write("tg://proxy?server=%s&port=443&secret=%s\n" % (s, SECRET))
        tree.act({"cmd": "menu_slot", "slot": "onOpenProxy"})
        tree.act({"cmd": "reveal", "name": "proxy_load_shared"})
        tree.act({"cmd": "tap", "name": "proxy_load_shared"})
        tree.act({"cmd": "reveal", "name": "proxy_try"})
        want = "Proxy connected: %s:443" % GOOD

        def connected():
            return any(t.get("body") == want for t in tree.trace("toast"))

        start = time.monotonic()
        tree.act({"cmd": "tap", "name": "proxy_try"})
        if not wait_until(connected, 120):
            raise SystemExit("no connection; status %r" % tree.text_of("proxy_status"))
        wall = (time.monotonic() - start) * 1000
        pace = 99 * 200 + sim_rtt_ms(GOOD)
        print("proxy sequential try, 100 entries: tap to connected %.0f ms; library answer delays %d ms; "
              "overhead %.1f ms per entry (goal: under 10 ms)" % (wall, pace, (wall - pace) / 100))
    finally:
        tree.cleanup()


if __name__ == "__main__":
    main()
