#!/usr/bin/env python3
"""Searching and the chat information, measured on the whole program: corvid offscreen, the
real wirehost and the simulated library at 0 ms latency (the demo account), driven through the
test probe (the corvid_harness package of tests/support), polling every 5 ms.
search: in Corvid Dev, the overflow menu's "Search", then the prompt confirmed with "meet"
  (time 0) until the result dialog "Search in chat" is open. Goal: median at most 300 ms.
info: from the chat page, the header avatar tapped (time 0) until the Info pane shows the
  chat's member line ("pane"), then "Photos" tapped until its first page is in the list
  ("photos", from the tab tap). Goal: median pane at most 150 ms.
Each is repeated; median and p95 are printed. Nothing is asserted.
"""
import argparse
import os
import statistics
import time

from corvid_harness import DemoSession, find_node, wait_until

CORVID_DEV = -1000000000601
POLL_S = 0.005


def percentile(values, p):
    ordered = sorted(values)
    k = min(len(ordered) - 1, max(0, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[k]


def poll(predicate, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return time.monotonic()
        time.sleep(POLL_S)
    return None


def dialogs(t, kind, title):
    return [d for d in t.try_probe({"cmd": "listDialogs"}).get("open", [])
            if d.get("kind") == kind and d.get("title") == title]


def visible_text(t, name):
    node = find_node(t.try_probe({"cmd": "tree", "name": name}).get("tree", {}), name)
    return node.get("text", "") if node and node.get("visible") else ""


def bench_search(s, runs):
    t = s.tree
    times = []
    for _ in range(runs):
        t.act({"cmd": "tap", "name": "chat_overflow"})
        wait_until(lambda: dialogs(t, "list_dialog", "Chat"), 5)
        menu = dialogs(t, "list_dialog", "Chat")[-1]
        t.act({"cmd": "answerDialog", "kind": "list_dialog", "index": menu["items"].index("Search")})
        wait_until(lambda: dialogs(t, "prompt", "Search in chat"), 5)
        start = time.monotonic()
        t.act({"cmd": "answerDialog", "kind": "prompt", "result": "confirm", "text": "meet"})
        shown = poll(lambda: dialogs(t, "list_dialog", "Search in chat"))
        if shown:
            times.append((shown - start) * 1000)
        t.act({"cmd": "answerDialog", "kind": "list_dialog", "result": "cancel"})
    return times


def bench_info(s, runs):
    t = s.tree
    pane, photos = [], []
    for _ in range(runs):
        start = time.monotonic()
        t.act({"cmd": "tap", "name": "chat_avatar_button"})
        filled = poll(lambda: visible_text(t, "chat_info_subtitle").endswith("members"))
        if filled:
            pane.append((filled - start) * 1000)
        tab = time.monotonic()
        t.act({"cmd": "tap", "name": "chat_info_tab_photo"})
        drawn = poll(lambda: s.size("shared_photo_list") > 0)
        if drawn:
            photos.append((drawn - tab) * 1000)
        t.act({"cmd": "tap", "name": "chat_info_back"})
        wait_until(lambda: t.visible("chat_screen"), 5)
        # The next opening binds the lists anew only for another chat: leave and come back so
        # that every run loads its first page.
        s.open_chat(-1000000000602)
        s.open_chat(CORVID_DEV)
    return pane, photos


def report(name, values, goal=None):
    if not values:
        print("%-8s no samples" % name)
        return
    line = "%-8s n=%d median %.1f ms  p95 %.1f ms  max %.1f ms" % (
        name, len(values), statistics.median(values), percentile(values, 95), max(values))
    if goal:
        line += "  (goal: median <= %d ms)" % goal
    print(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    os.environ["CORVID_PROGRAM_DIR"] = args.program_dir
    s = DemoSession()
    s.env["ZUVOV_SIM_LATENCY_MS"] = "0"
    try:
        s.start()
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        report("search", bench_search(s, args.runs), 300)
        pane, photos = bench_info(s, args.runs)
        report("pane", pane, 150)
        report("photos", photos)
    finally:
        s.cleanup()


if __name__ == "__main__":
    main()
