#!/usr/bin/env python3
"""wirehost large-download benchmark against the simulated ZUVov library.

The demo account plus a chat whose one message is a 50 MB document (the scenario's
"document_size" history option). After login the chat's history gives the file id;
then "downloadp <file_id>" runs to the "file" event. The library delivers 32 KiB
every 40 ms (about 0.8 MB/s), so one download takes about a minute; that pace is
the library's, the backend's share is what is measured:
  - wall time from the command to the "file" event;
  - "file_progress" events written, and per second of download (the backend
    throttles them to one per 0.25 s while the percentage moves);
  - the backend's CPU time (main thread, from /proc, 10 ms ticks) for the whole
    download, per ZUVov file update and per second of download; the library
    worker's CPU apart.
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

DOC_GROUP = 950
DOC_CHAT_ID = -1000000000000 - DOC_GROUP
CHUNK = 32 * 1024


def build_scenario(demo_path, out_path, size):
    with open(demo_path, encoding="utf-8") as f:
        s = json.load(f)
    users = [u["id"] for u in s["users"] if u["id"] != s["account"]["user_id"]]
    s["chats"].append({"type": "supergroup", "group_id": DOC_GROUP, "title": "Large files", "status": "member",
                       "members": users[:4],
                       "history": {"count": 1, "outgoing": 0, "mix": {"document": 1}, "document_size": size}})
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(s, f)


def measure(program_dir, scenario, size):
    root = tempfile.mkdtemp(prefix="corvid-bench-files-")
    b = Wirehost(program_dir, root, scenario)
    try:
        b.login()
        b.send("open %d" % DOC_CHAT_ID)
        b.send("history %d 1" % DOC_CHAT_ID)
        _, line = b.wait_event(['{"type":"message","chat_id":%d' % DOC_CHAT_ID, '"media_file_id":'])
        file_id = json.loads(line)["media_file_id"]
        time.sleep(1.0)  # let the start-up answers settle
        b.tail.new_lines()
        cpu0 = b.cpu_seconds()
        t0 = time.monotonic()
        b.send("downloadp %d" % file_id)
        progress = 0
        last_total = 0
        end = t0 + 600
        done = None
        while done is None:
            if time.monotonic() > end:
                raise RuntimeError("download did not finish")
            for ln in b.tail.new_lines():
                if ln.startswith('{"type":"file_progress","id":%d,' % file_id):
                    progress += 1
                    last_total = json.loads(ln)["total"]
                elif ln.startswith('{"type":"file","id":%d,' % file_id):
                    done = (time.monotonic(), json.loads(ln)["path"])
            time.sleep(0.005)
        t1, path = done
        cpu1 = b.cpu_seconds()
        on_disk = os.path.getsize(path)
        return {"file_id": file_id, "wall": t1 - t0, "progress": progress, "total": last_total,
                "on_disk": on_disk, "cpu": cpu1[0] - cpu0[0], "sim_cpu": cpu1[1] - cpu0[1],
                "updates": (size + CHUNK - 1) // CHUNK + 1}
    finally:
        b.stop()
        shutil.rmtree(root, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program-dir", required=True)
    ap.add_argument("--demo-scenario", required=True)
    ap.add_argument("--size-mb", type=int, default=50)
    ap.add_argument("--repeat", type=int, default=1)
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.program_dir, "libtdjson.so.1.8.61")):
        print("simulated ZUVov library not built in", args.program_dir)
        return 1
    size = args.size_mb * 1024 * 1024
    work = tempfile.mkdtemp(prefix="corvid-bench-scenario-")
    scenario = os.path.join(work, "files.json")
    build_scenario(args.demo_scenario, scenario, size)
    print("download of a %d MB document with progress (downloadp)" % args.size_mb)
    print("%-4s %9s %9s %9s %11s %8s %14s %11s %10s %10s" % (
        "run", "wall_s", "MB/s", "progress", "progress/s", "cpu_ms", "cpu_us/update", "cpu_ms/s", "sim_cpu_ms",
        "size_ok"))
    try:
        for run in range(args.repeat):
            r = measure(args.program_dir, scenario, size)
            print("%-4d %9.2f %9.2f %9d %11.2f %8.1f %14.1f %11.2f %10.1f %10s" % (
                run + 1, r["wall"], size / 1e6 / r["wall"], r["progress"], r["progress"] / r["wall"],
                r["cpu"] * 1000, r["cpu"] * 1e6 / r["updates"], r["cpu"] * 1000 / r["wall"], r["sim_cpu"] * 1000,
                "yes" if r["on_disk"] == size and r["total"] == size else "NO (%d)" % r["on_disk"]))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
