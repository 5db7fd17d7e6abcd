#!/usr/bin/env python3
"""wirehost live-update benchmark against the simulated ZUVov library.

burst: a scenario of 200 chats (one in four muted, the rest notified), logged in in
  the normal mode with the chat list loaded, so every chat's notification settings
  are known and each incoming message gets its Hub decision at once. 10,000
  incoming messages spread round-robin over the 200 chats are dropped into the
  library's control folder in one go (one incoming_burst command; the library
  builds them all, then hands their updates out together). Measured: wall time
  from the command file to the last event (includes the library's 50 ms control
  poll and its building of the messages), event lines written per second from the
  first to the last event line of the burst (span: the backend's own pace), the backend's CPU time per injected message and per ZUVov update it
  read (three updates per message plus the answers to the requests it made),
  and the library worker's CPU apart.
send: on the idle, logged-in backend, "send64 <chat> <base64>" one at a time;
  the time from writing the line to the pending "message_new" event and to
  "message_send_succeeded"; median and 95th percentile. The backend reads its
  command lines between waits of up to 0.2 s for ZUVov, so a line written at a
  random moment ("idle") waits up to that long, and a line written right after an
  event ("back-to-back") waits the whole 0.2 s; the sim confirms a send 40 ms after
  its pending copy.

CPU times come from /proc (10 ms ticks) for the process's main thread, where the
backend runs; the library is a worker thread of the same process.
Numbers are printed; nothing is asserted.
"""
import argparse
import base64
import json
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

from corvid_harness import Wirehost

UPDATES_PER_MESSAGE = 3  # updateNewMessage, updateChatLastMessage, updateChatReadInbox


def chat_id_of(c):
    if "id" in c:
        return c["id"]
    if c.get("type", "private") == "private":
        return c["user_id"]
    if c["type"] == "basic":
        return -c["group_id"]
    return -1000000000000 - c["group_id"]


def build_scenario(demo_path, out_path, chat_count):
    with open(demo_path, encoding="utf-8") as f:
        s = json.load(f)
    users = [u["id"] for u in s["users"] if u["id"] != s["account"]["user_id"]]
    next_user = max(u["id"] for u in s["users"]) + 1
    chats = [c for c in s["chats"] if c.get("in_list", True)][:chat_count]
    used_groups = {c.get("group_id") for c in s["chats"]}
    gid = 700
    while len(chats) < chat_count:
        muted = len(chats) % 4 == 0
        if len(chats) % 2 == 0:
            uid = next_user
            next_user += 1
            s["users"].append({"id": uid, "first_name": "Burst", "last_name": str(uid), "username": "",
                               "phone": "1555%07d" % uid, "status": "recently", "photo": False})
            chats.append({"type": "private", "user_id": uid, "muted": muted, "history": {"count": 3}})
        else:
            while gid in used_groups:
                gid += 1
            used_groups.add(gid)
            chats.append({"type": "basic" if gid % 3 else "supergroup", "group_id": gid,
                          "title": "Burst group %d" % gid, "status": "member", "members": users[:6],
                          "muted": muted, "history": {"count": 3}})
    s["chats"] = chats
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(s, f)
    return [chat_id_of(c) for c in chats], sum(1 for c in chats if c.get("muted"))


def run_burst(b, chat_ids, count, limit):
    b.send("chats %d" % len(chat_ids))
    b.wait_event(['{"type":"chats_end","gen":1}'])
    time.sleep(1.0)  # the chat list's own follow-up requests settle
    b.tail.new_lines()
    cpu0, req0 = b.cpu_seconds(), b.request_count()
    t_drop = time.monotonic()
    b.control([json.dumps({"cmd": "incoming_burst", "count": count, "chats": chat_ids, "text": "burst"})])
    end = t_drop + limit
    first = last = None
    lines = news = hub = 0
    while news < count:
        if time.monotonic() > end:
            raise RuntimeError("burst: only %d of %d messages reached the events file" % (news, count))
        got = b.tail.new_lines()
        if got:
            now = time.monotonic()
            first = first or now
            last = now
            lines += len(got)
            for line in got:
                if line.startswith('{"type":"message_new"') and '"text":"burst' in line:
                    news += 1
                elif line.startswith('{"type":"hub_notify_message"'):
                    hub += 1
        else:
            time.sleep(0.001)
    # Let the backend's follow-ups for the burst (chat and user answers) finish.
    time.sleep(0.5)
    tail_lines = b.tail.new_lines()
    lines += len(tail_lines)
    hub += sum(1 for line in tail_lines if line.startswith('{"type":"hub_notify_message"'))
    cpu1, req1 = b.cpu_seconds(), b.request_count()
    return {"wall": last - t_drop, "span": last - first, "lines": lines, "news": news, "hub": hub,
            "cpu": cpu1[0] - cpu0[0], "sim_cpu": cpu1[1] - cpu0[1], "requests": req1 - req0}


def run_sends(b, chat_id, count, idle_gap, rng):
    """`idle_gap`: sleep a random 0.25-0.45 s before each send, so the line lands at
    any point of the backend's idle wait for ZUVov; otherwise each line is written
    as soon as the previous send's last event is seen."""
    to_pending, to_done = [], []
    for i in range(count):
        if idle_gap:
            time.sleep(rng.uniform(0.25, 0.45))
        b.tail.new_lines()
        text = base64.b64encode(("latency probe %d" % i).encode()).decode()
        t0 = time.monotonic()
        b.send("send64 %d %s" % (chat_id, text))
        t1, _ = b.wait_event(['{"type":"message_new","chat_id":%d' % chat_id, '"sending_state":"pending"',
                              "latency probe %d\"" % i], limit=10)
        t2, _ = b.wait_event(['{"type":"message_send_succeeded","chat_id":%d' % chat_id], limit=10)
        to_pending.append((t1 - t0) * 1000)
        to_done.append((t2 - t0) * 1000)
    return to_pending, to_done


def percentile(values, p):
    s = sorted(values)
    k = max(0, min(len(s) - 1, int(round(p / 100.0 * len(s) + 0.5)) - 1))
    return s[k]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program-dir", required=True)
    ap.add_argument("--demo-scenario", required=True)
    ap.add_argument("--chats", type=int, default=200)
    ap.add_argument("--messages", type=int, default=10000)
    ap.add_argument("--sends", type=int, default=200)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.program_dir, "libtdjson.so.1.8.61")):
        print("simulated ZUVov library not built in", args.program_dir)
        return 1
    work = tempfile.mkdtemp(prefix="corvid-bench-live-")
    scenario = os.path.join(work, "live.json")
    chat_ids, muted = build_scenario(args.demo_scenario, scenario, args.chats)
    print("scenario: %d chats, %d muted; burst of %d incoming messages" % (len(chat_ids), muted, args.messages))
    print()
    print("%-5s %9s %9s %8s %7s %10s %8s %12s %13s %10s" % (
        "run", "wall_ms", "span_ms", "events", "hub", "events/s", "cpu_ms", "cpu_us/msg", "cpu_us/update",
        "sim_cpu_ms"))
    sends = {}
    try:
        for run in range(args.repeat):
            root = os.path.join(work, "run%d" % run)
            b = Wirehost(args.program_dir, root, scenario, control=True)
            try:
                b.login()
                time.sleep(0.5)
                r = run_burst(b, chat_ids, args.messages, limit=300)
                updates = UPDATES_PER_MESSAGE * r["news"] + r["requests"]
                print("%-5d %9.1f %9.1f %8d %7d %10.0f %8.1f %12.1f %13.1f %10.1f" % (
                    run + 1, r["wall"] * 1000, r["span"] * 1000, r["lines"], r["hub"],
                    r["lines"] / r["span"] if r["span"] > 0 else 0.0, r["cpu"] * 1000,
                    r["cpu"] * 1e6 / r["news"], r["cpu"] * 1e6 / updates, r["sim_cpu"] * 1000))
                sys.stdout.flush()
            finally:
                b.stop()
                shutil.rmtree(root, ignore_errors=True)
        root = os.path.join(work, "send")
        b = Wirehost(args.program_dir, root, scenario)
        try:
            b.login()
            b.send("chats %d" % len(chat_ids))
            b.wait_event(['{"type":"chats_end","gen":1}'])
            time.sleep(1.0)
            rng = random.Random(7)
            # A private chat of the demo account.
            for label, idle_gap in (("idle", True), ("back-to-back", False)):
                sends[label] = run_sends(b, 1001, args.sends, idle_gap, rng)
        finally:
            b.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print()
    print("send64 -> event latency, %d sends each (ms; idle: a random pause before each line, "
          "back-to-back: each line right after the previous send's last event)" % args.sends)
    print("%-13s %-24s %8s %8s %8s %8s" % ("mode", "event", "median", "p95", "min", "max"))
    for label, (pending, done) in sends.items():
        for name, values in (("message_new (pending)", pending), ("message_send_succeeded", done)):
            print("%-13s %-24s %8.2f %8.2f %8.2f %8.2f" % (label, name, statistics.median(values),
                                                            percentile(values, 95), min(values), max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
