#!/usr/bin/env python3
"""The chat information's photo grid on the whole program: corvid offscreen, the real wirehost
and the simulated library (the 500-photo scenario, sim/scenarios/photos.json, at 0 ms latency),
driven through the test probe (the corvid_harness package of tests/support).

"Photo Album" is opened, its header avatar tapped and the "Photos" tab chosen; the grid is then
scrolled from its start to its end in steps of --step pixels (the probe's "fling": each frame
scrolls, lays out and repaints), waiting at the end of each loaded page for the next one until
all 500 photos are in. Reported: frames, median and slowest frame (goal: slowest under 50 ms).

Downloads: the photos whose file the library had not been asked for before the tab opened are
the missing ones; the library's request log (ZUVOV_SIM_REQUEST_LOG) gives the downloadFile
requests that reached it through wirehost for each of them, once the download queue (one line
per 400 ms) has drained. The grid asks for the cells on screen first and drops the cells
scrolled away before their turn, so most files passed on the way are never asked for. Goal: no
file asked for more than once. Nothing is asserted.
"""
import argparse
import collections
import os
import statistics
import sys
import time

from corvid_harness import DemoSession, wait_until

ALBUM = -1000000000801
GRID = "shared_photo_list"
PHOTOS = 500


def downloads(s, since=0):
    """file id -> number of downloadFile requests the library received (from entry `since`)."""
    counts = collections.Counter()
    for _, r in s.requests.entries()[since:]:
        if r.get("@type") == "downloadFile":
            counts[int(r.get("file_id", 0))] += 1
    return counts


def file_ids(rows):
    out = []
    for r in rows:
        try:
            out.append(int(r.get("media_file_id") or 0))
        except ValueError:
            out.append(0)
    return out


def scroll_grid(s, step):
    """Scrolls the grid from its start to its end, page by page; returns the frame times."""
    t = s.tree
    frames = []
    t.act({"cmd": "scroll", "name": GRID, "position": "beginning"})
    t.act({"cmd": "settle"})
    while True:
        fling = t.probe({"cmd": "fling", "name": GRID, "dy": step}, timeout=600)
        frames.extend(fling.get("frames", []))
        size = s.size(GRID)
        if size >= PHOTOS:
            break
        # At the end of what is loaded: the next page is asked for; go on once it is in.
        if not wait_until(lambda: s.size(GRID) > size, 30):
            print("the grid stopped growing at %d rows" % size)
            break
    return frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--scenario", required=True, help="path of sim/scenarios/photos.json")
    parser.add_argument("--step", type=int, default=120, help="pixels a scroll step")
    parser.add_argument("--drain-timeout", type=float, default=300.0)
    args = parser.parse_args()
    os.environ["CORVID_PROGRAM_DIR"] = args.program_dir
    s = DemoSession(scenario=os.path.abspath(args.scenario))
    s.env["ZUVOV_SIM_LATENCY_MS"] = "0"
    try:
        s.start()
        s.open_chat(ALBUM, title="Photo Album")
        t = s.tree
        t.act({"cmd": "tap", "name": "chat_avatar_button"})
        wait_until(lambda: t.visible("chat_info_tab_photo"), 10)
        before = len(s.requests.entries())
        asked_before = downloads(s)
        t.act({"cmd": "tap", "name": "chat_info_tab_photo"})
        if not wait_until(lambda: s.size(GRID) > 0, 20):
            print("the photo grid stayed empty")
            return
        t.act({"cmd": "settle"})
        began = time.monotonic()
        frames = scroll_grid(s, args.step)
        scrolled = time.monotonic() - began

        ids = [i for i in file_ids(s.rows(GRID)) if i > 0]
        missing = [i for i in ids if asked_before[i] == 0]

        def drained():
            asked = downloads(s, before)
            return all(asked[i] >= 1 for i in missing)
        last = [len(s.requests.entries()), time.monotonic()]

        def quiet():
            n = len(s.requests.entries())
            if n != last[0]:
                last[:] = [n, time.monotonic()]
            return time.monotonic() - last[1] > 5.0
        wait_until(lambda: drained() or quiet(), args.drain_timeout)
        # Anything still on its way for a file already asked for would show as a second line.
        time.sleep(2.0)
        asked = downloads(s, before)
        once = sum(1 for i in missing if asked[i] == 1)
        never = sum(1 for i in missing if asked[i] == 0)
        twice = sum(1 for i in missing if asked[i] > 1)
        extra = sum(asked[i] for i in ids if asked_before[i] > 0)

        print("== photo grid: %d photos, scrolled start to end in %d px steps" % (len(ids), args.step))
        print("rows in the grid             %d  (distinct files %d)" % (len(ids), len(set(ids))))
        print("frames                       %d  in %.1f s (page waits included)" % (len(frames), scrolled))
        if frames:
            print("median frame ms              %.2f" % statistics.median(frames))
            print("slowest frame ms             %.2f  (goal < 50)" % max(frames))
        print("missing files                %d  (no download asked before the tab opened)" % len(missing))
        print("download lines for them      %d  (at most one per missing file: %d)"
              % (sum(asked[i] for i in missing), len(missing)))
        print("  asked once / never / more  %d / %d / %d" % (once, never, twice))
        print("lines for files already asked %d  (goal: 0)" % extra)
        sys.stdout.flush()
    finally:
        s.cleanup()


if __name__ == "__main__":
    main()
