"""Call alert benchmarks (numbers only, nothing asserted):
  foreground: an injected incoming call to the "Incoming call" dialog in corvid's trace, with
              corvid idle on its chat list (idle poll), 20 calls: median and p95;
  service:    the same call to corvid-service's "nimbo_hub_call" post with corvid closed (the
              device locked, so no call starts corvid), 20 calls: median and p95;
  herald:     corvid-service's CPU time in herald mode over --herald-seconds (default 300)
              against a local relay that holds every poll 60 s.
The goal of the first two is the design's pace, one poll or tick (about 1.1 s); of the last,
under 0.5 s of CPU time."""
import argparse
import http.server
import json
import os
import socket
import statistics
import subprocess
import threading
import time

from corvid_harness import CorvidTree, SimControl, wait_until

CALLS = 20
SOFIA = 1005


def now_ms():
    return time.time() * 1000.0


def summary(name, samples):
    samples = sorted(samples)
    p95 = samples[max(0, int(round(0.95 * len(samples))) - 1)]
    print("%-10s n=%d median=%.0f ms p95=%.0f ms max=%.0f ms" % (name, len(samples), statistics.median(samples), p95,
                                                                   samples[-1]))


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def newest(tree, kind, pred, after_ms):
    for e in reversed(tree.trace(kind)):
        if e.get("ts", 0) >= after_ms and pred(e):
            return e
    return None


def bench_foreground():
    tree = CorvidTree()
    control = SimControl(os.path.join(tree.root, "sim-control"))
    try:
        tree.start(ZUVOV_SIM_CONTROL=control.folder)
        tree.log_in()
        wait_until(lambda: tree.visible("chat_list_screen") and len(tree.rows()) >= 10, 30)
        samples = []
        for _ in range(CALLS):
            time.sleep(1.5)  # the poll falls back to its idle pace
            start = now_ms()
            control.send({"cmd": "incoming_call", "user_id": SOFIA})
            shown = []
            wait_until(lambda: shown.append(newest(tree, "dialog", lambda e: e.get("event") == "show" and
                                                   e.get("title") == "Incoming call", start)) or shown[-1], 10)
            if shown and shown[-1]:
                samples.append(shown[-1]["ts"] - start)
            tree.try_probe({"cmd": "answerDialog", "kind": "dialog", "result": "cancel"})
            tree.try_probe({"cmd": "tap", "name": "chat_back"})
        summary("foreground", samples)
    finally:
        tree.cleanup()


def bench_service():
    tree = CorvidTree(programs=("corvid", "corvid-service", "wirehost", "libtdjson.so.1.8.61", "libz.so.2"))
    control = SimControl(os.path.join(tree.root, "sim-control"))
    try:
        tree.start(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=free_udp_port(), ZUVOV_SIM_CONTROL=control.folder)
        wait_until(lambda: tree.pids_of("corvid-service") and tree.pids_of("wirehost"), 20)
        tree.log_in()
        wait_until(lambda: tree.visible("chat_list_screen") and len(tree.rows()) >= 10, 30)
        tree.quit()
        with open(os.path.join(tree.data, "device_lock_state.txt"), "w") as f:
            f.write("1\n")
        samples = []
        for _ in range(CALLS):
            start = now_ms()
            control.send({"cmd": "incoming_call", "user_id": SOFIA})
            posted = []
            wait_until(lambda: posted.append(newest(tree, "notification_post",
                                                    lambda e: e.get("key") == "nimbo_hub_call", start)) or posted[-1],
                       10)
            if posted and posted[-1]:
                samples.append(posted[-1]["ts"] - start)
            call = tree.events("call_update")[-1]["call_id"]
            control.send({"cmd": "call_state", "call_id": call, "state": "discarded"})
            time.sleep(0.5)
        summary("service", samples)
    finally:
        tree.cleanup()


class HoldingRelay(http.server.ThreadingHTTPServer):
    daemon_threads = True


class HoldingHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(60)
        body = b'{"events":[]}'
        try:
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except OSError:
            pass

    def log_message(self, *args):
        pass


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def bench_herald(seconds):
    tree = CorvidTree(programs=("corvid-service",))
    relay = HoldingRelay(("127.0.0.1", 0), HoldingHandler)
    threading.Thread(target=relay.serve_forever, daemon=True).start()
    with open(os.path.join(tree.data, "herald_proxy.env"), "w") as f:
        f.write("HERALD_POLL_URL=http://127.0.0.1:%d/poll\nHERALD_TIMEOUT_MS=60000\n" % relay.server_address[1])
    env = {k: os.environ[k] for k in ("PATH", "HOME", "LANG") if k in os.environ}
    env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": tree.root, "CORVID_DATA_DIR": tree.data,
                "CORVID_DEVICE_ROOT": os.path.join(tree.root, "device"), "CORVID_SERVICE_PORT": "1",
                # Online whatever this machine's links say: the relay is on loopback.
                "CORVID_SERVICE_ONLINE": "1"})
    process = subprocess.Popen([os.path.join(tree.native, "corvid-service")], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        time.sleep(2)
        before = cpu_seconds(process.pid)
        time.sleep(seconds)
        used = cpu_seconds(process.pid) - before
        print("herald     %d s against a 60 s long poll: cpu=%.3f s" % (seconds, used))
    finally:
        process.kill()
        process.wait()
        relay.shutdown()
        tree.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--herald-seconds", type=int, default=300)
    parser.add_argument("--only", choices=("foreground", "service", "herald"))
    args = parser.parse_args()
    os.environ["CORVID_PROGRAM_DIR"] = args.program_dir
    if args.only in (None, "foreground"):
        bench_foreground()
    if args.only in (None, "service"):
        bench_service()
    if args.only in (None, "herald"):
        bench_herald(args.herald_seconds)


if __name__ == "__main__":
    main()
