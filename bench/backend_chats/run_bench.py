#!/usr/bin/env python3
"""wirehost chat-list and history benchmark against the simulated ZUVov library.

Builds a scenario of 200 chats from the demo account (half of them groups whose
membership the backend must check), starts wirehost in a temporary package tree,
logs in, and measures for each simulated answer latency:
  - cold chat list: wall time from "chats 200" to chats_end;
  - open: wall time from "open <chat>" to history_end for a 100-message page of
    photos, videos, voice and video messages, documents and reactions;
and the backend's CPU time (user + system, from /proc, 10 ms ticks) per ZUVov request
answered (the request log of the sim counts them) and per row or message written.
The open phase includes up to one 0.2 s wait of the loop for ZUVov before the
command line is read; "page x10" runs ten more pages back to back for the CPU cost
of the page reader.
Numbers are printed; nothing is asserted.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

from corvid_harness import Wirehost

MEDIA_CHAT_GROUP = 900
MEDIA_CHAT_ID = -1000000000000 - MEDIA_CHAT_GROUP


def build_scenario(demo_path, out_path):
    with open(demo_path, encoding="utf-8") as f:
        s = json.load(f)
    users = [u["id"] for u in s["users"] if u["id"] != s["account"]["user_id"]]
    next_user = max(u["id"] for u in s["users"]) + 1
    chats = list(s["chats"])
    used_groups = {c.get("group_id") for c in chats}
    gid = 700
    while len(chats) < 199:
        if len(chats) % 2 == 0:
            uid = next_user
            next_user += 1
            s["users"].append({"id": uid, "first_name": "Bench", "last_name": str(uid), "username": "",
                               "phone": "1555%07d" % uid, "status": "recently", "photo": False})
            chats.append({"type": "private", "user_id": uid, "history": {"count": 5}})
        else:
            while gid in used_groups:
                gid += 1
            used_groups.add(gid)
            kind = "basic" if gid % 3 else "supergroup"
            chats.append({"type": kind, "group_id": gid, "title": "Bench group %d" % gid,
                          "status": "left" if gid % 10 == 0 else "member", "members": users[:6],
                          "history": {"count": 5}})
    chats.append({"type": "supergroup", "group_id": MEDIA_CHAT_GROUP, "title": "Media heavy", "status": "member",
                  "members": users[:8], "reactions": s.get("reactions", [])[:4],
                  "history": {"count": 150, "reaction_every": 1, "reply_every": 5,
                              "mix": {"photo": 30, "video": 15, "voice": 15, "video_note": 10,
                                      "document": 15, "text": 15}}})
    s["chats"] = chats
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(s, f)
    return len(chats)


def count_rows(events):
    """distinct chats with a row between the first load's begin and end (a chat whose
    update arrives before the getChats answer is also fetched live, so it can have
    two rows)."""
    rows, inside = set(), False
    for line in open(events, encoding="utf-8", errors="replace"):
        if line.startswith('{"type":"chats_begin","gen":1}'):
            inside = True
        elif line.startswith('{"type":"chats_end","gen":1}'):
            break
        elif inside and line.startswith('{"type":"chat",'):
            rows.add(json.loads(line)["id"])
    return len(rows)


def count_messages(events, gen):
    prefix = '{"type":"message","chat_id":%d,"gen":%d,' % (MEDIA_CHAT_ID, gen)
    return sum(1 for line in open(events, encoding="utf-8", errors="replace") if line.startswith(prefix))


def process_cpu_seconds(b):
    """CPU of the whole process: the backend's thread and the library's worker."""
    return sum(b.cpu_seconds())


def wait_event_time(b, prefix):
    return b.wait_event([prefix])[0]


def measure(program_dir, scenario, latency_ms):
    root = tempfile.mkdtemp(prefix="corvid-bench-chats-")
    b = Wirehost(program_dir, root, scenario, latency_ms)
    try:
        b.login()
        time.sleep(0.5)  # let the start-up answers settle

        results = {}
        cpu0, req0 = process_cpu_seconds(b), b.request_count()
        t0 = time.monotonic()
        b.send("chats 200")
        t1 = wait_event_time(b, '{"type":"chats_end","gen":1}')
        cpu1, req1 = process_cpu_seconds(b), b.request_count()
        results["chats"] = (t1 - t0, cpu1 - cpu0, req1 - req0, count_rows(b.events))

        # Open, then the 100-message page; the wall time runs to that page's end.
        t0 = time.monotonic()
        b.send("open %d" % MEDIA_CHAT_ID)
        b.send("history %d 100" % MEDIA_CHAT_ID)
        t1 = wait_event_time(b, '{"type":"history_end","chat_id":%d,"gen":2,' % MEDIA_CHAT_ID)
        cpu2, req2 = process_cpu_seconds(b), b.request_count()
        results["open"] = (t1 - t0, cpu2 - cpu1, req2 - req1, count_messages(b.events, 2))

        # CPU of the page reader alone: ten more 100-message pages in one go.
        for _ in range(10):
            b.send("history %d 100" % MEDIA_CHAT_ID)
        t2 = time.monotonic()
        t3 = wait_event_time(b, '{"type":"history_end","chat_id":%d,"gen":12,' % MEDIA_CHAT_ID)
        cpu3, req3 = process_cpu_seconds(b), b.request_count()
        results["page x10"] = (t3 - t2, cpu3 - cpu2, req3 - req2, 10 * count_messages(b.events, 12))
        return results
    finally:
        b.stop()
        shutil.rmtree(root, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program-dir", required=True)
    ap.add_argument("--demo-scenario", required=True)
    ap.add_argument("--latencies", default="0,5")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.program_dir, "libtdjson.so.1.8.61")):
        print("simulated ZUVov library not built in", args.program_dir)
        return 1
    work = tempfile.mkdtemp(prefix="corvid-bench-scenario-")
    scenario = os.path.join(work, "bench200.json")
    count = build_scenario(args.demo_scenario, scenario)
    print("scenario: %d chats (groups of unknown membership are checked once each)" % count)
    print("%-9s %-6s %10s %10s %9s %12s %7s %13s" % ("phase", "lat_ms", "wall_ms", "cpu_ms", "requests",
                                                   "cpu_us/req", "items", "cpu_us/item"))
    for lat in [int(x) for x in args.latencies.split(",")]:
        for _ in range(args.repeat):
            r = measure(args.program_dir, scenario, lat)
            for phase in ("chats", "open", "page x10"):
                wall, cpu, reqs, items = r[phase]
                print("%-9s %-6d %10.1f %10.1f %9d %12.1f %7d %13.1f" % (
                    phase, lat, wall * 1000, cpu * 1000, reqs, (cpu * 1e6 / reqs) if reqs else 0.0, items,
                    (cpu * 1e6 / items) if items else 0.0))
            sys.stdout.flush()
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
