#!/usr/bin/env python3
"""Reading and writing in a conversation, measured on the whole program: corvid offscreen, the real wirehost
and the simulated library, driven through the test probe (the corvid_harness package of tests/support).

fling: the bench account (ZUVOV_SIM_SCENARIO=bench) has one group of 5,000 messages in the
  demo group's mix. It is opened and paged to its first message through the backend (pulling
  the list to its beginning, one older page of 50 at a time), then scrolled to its end and
  flung to its beginning at 240 px a frame, each frame scrolling, laying out and repainting
  (the probe's "fling"). Reported: paging time, frames, mean / p99 / slowest frame, binds per
  second of wall time, items created. Goal: slowest frame at most 16 ms.
  Memory: corvid's resident set (VmRSS) at the chat list before opening, after paging, after the fling and 10 s after going
  back to the chat list, and the number of files in data/ui-cache after the fling. Goal: at
  most 80 MB with the chat paged in and flung, at most 45 MB 10 s after leaving it, at most a
  few dozen files.
open: the demo account at 0 ms library latency; for each of the first 20 chats of the list,
  from the chat list: tap the row, then poll every 5 ms (UI log, events file, the message
  list's painted frames). Times, all CLOCK_MONOTONIC:
    tap      the probe's tap request is sent
    open     "ui: open chat <id>" is in the log: the "open" line went to sendLine (seen by
             the 5 ms poll, so up to 5 ms late)
    event    the backend's "history_end" of that chat is in the events file (5 ms poll)
    drawn    the first painted frame of the message list showing its last row (stamped in
             the program by the probe's paint watch)
  open-to-drawn = drawn - open, split into backend (event - open) and UI (drawn - event);
  tap-to-drawn = drawn - tap, which holds the 250 ms open debounce. Goal: median
  open-to-drawn at most 150 ms.
send: the demo account at 0 ms library latency, Maya Patel's chat; 50 texts typed and sent
  with the composer's action button, polling every 5 ms (the message list's watch, which
  reads without laying out or painting). Times, all CLOCK_MONOTONIC:
    tap      the probe's tap on the action button is sent
    pending  the first painted frame showing the new row, after the model took it (the
             backend's pending "message_new")
    sent     the first painted frame showing that row after its next change (the backend's
             "message_send_succeeded": final id, sent icon)
  Reported: median and p95 of tap-to-pending and tap-to-sent. Goal: median tap-to-pending at
  most 150 ms.
reaction: the demo account, the Corvid Dev group; the library never answers a reaction
  request (a "drop" fault), so what is measured is the interface alone: 30 picks of 🔥 in the
  reactions picker opened from the message menu, alternately adding and taking it back. Times:
  the dialog's answer is sent (pick), the model's row change (the chip's row taken, stamped
  in the program) and the first painted frame showing the row after it (chip painted).
  Reported: median, p95 and slowest pick-to-painted. Goal: at most 16 ms.
arrivals: the bench account's 5,000-message chat, open at its end, receives 20,000 new messages
  from the library, 100 at a time every second, while the user stays at its end. Between the
  bursts the probe asks the interface for its status every 50 ms. Reported: corvid's resident
  set (VmRSS) with the chat open, every 4,000 messages, once the last one is shown and 10 s
  later; the rows the message list holds at the end; corvid's CPU use over the run; the
  probe's answer times (median, p99, slowest). Goal: at most 80 MB afterwards (the figure of
  the long chat paged in and flung), the interface answering within a second throughout.
photos: the demo account, Maya Patel's chat; eight photos of 4096 x 4096 pixels arrive (each
  one colour, already on disk), and the chat is scrolled through them one by one and back to
  its end. Reported: corvid's resident set (VmRSS) before they arrive, after the scroll and 5 s
  later, and the size each photo is held at. Goal: the photos held at the size their rows
  show, about 30 MB more in all.
Numbers are printed; nothing is asserted.
"""
import argparse
import json
import os
import statistics
import sys
import time

from corvid_harness import DemoSession, log_since, one_colour_png, wait_until

LONG_HISTORY = -1000000000701
MAYA = 1001
CORVID_DEV = -1000000000601
FIRE = "\U0001F525"
POLL_S = 0.005


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    k = min(len(ordered) - 1, max(0, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[k]


def resident_mb(tree):
    """corvid's resident set in MB (NaN when the process cannot be read)."""
    for pid in tree.pids_of("corvid"):
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024.0
        except OSError:
            pass
    return float("nan")


def files_by_kind(folder):
    """Files of a folder, counted by their name's leading words without digits
    ("bubble_bg_100x40_r12_c..." counts as "bubble_bg")."""
    kinds = {}
    try:
        names = [entry.name for entry in os.scandir(folder) if entry.is_file()]
    except OSError:
        names = []
    for name in names:
        words = []
        for word in name.split(".")[0].split("_"):
            if any(ch.isdigit() for ch in word):
                break
            words.append(word)
        kind = "_".join(words) or name
        kinds[kind] = kinds.get(kind, 0) + 1
    return len(names), kinds


def bench_fling(step):
    s = DemoSession(scenario="bench")
    try:
        s.start()
        rss_list = resident_mb(s.tree)
        began = time.monotonic()
        s.open_chat(LONG_HISTORY, title="Long History")
        opened = time.monotonic()
        pages = 0
        while True:
            first = s.row(0)
            if not first or int(first["id"]) <= (1 << 20):
                break
            count = s.size()
            s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "position": "beginning"})
            if not wait_until(lambda: s.size() > count, 30):
                print("paging stopped at %d rows" % count)
                break
            pages += 1
        paged = time.monotonic()
        rss_paged = resident_mb(s.tree)
        total_rows = s.size()
        s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "position": "end"})
        s.tree.act({"cmd": "settle"})
        fling = s.tree.probe({"cmd": "fling", "name": s.MESSAGES, "dy": -step}, timeout=600)
        rss_flung = resident_mb(s.tree)
        ui_cache_files, ui_cache_kinds = files_by_kind(os.path.join(s.tree.data, "ui-cache"))
        s.back_to_list()
        time.sleep(10)
        rss_left = resident_mb(s.tree)
        frames = fling.get("frames", [])
        seconds = fling.get("seconds", 0) or float("nan")
        print("== fling: %d-row chat, paged through the backend, flung end to beginning" % total_rows)
        print("open to first page s   %.2f" % (opened - began))
        print("older pages            %d in %.1f s (%.0f ms a page)"
              % (pages, paged - opened, 1000.0 * (paged - opened) / max(1, pages)))
        print("pixels per frame       %d" % step)
        print("frames                 %d  (reached the beginning: %s)" % (len(frames), fling.get("atBeginning")))
        print("mean frame ms          %.3f" % (statistics.mean(frames) if frames else float("nan")))
        print("p99 frame ms           %.3f" % percentile(frames, 99))
        print("slowest frame ms       %.3f  (goal <= 16)" % (max(frames) if frames else float("nan")))
        first_rows = fling.get("firstRows", [])
        slowest = sorted(range(min(len(frames), len(first_rows))), key=lambda i: -frames[i])[:5]
        print("slowest frames         %s" % ", ".join("%.1f ms at row %d" % (frames[i], first_rows[i]) for i in slowest))
        print("binds                  %d" % fling.get("binds", 0))
        print("binds per second       %.0f  (wall clock, painting included)" % (fling.get("binds", 0) / seconds))
        print("items created          %d" % fling.get("created", 0))
        print("RSS at the chat list   %.1f  (before opening the chat)" % rss_list)
        print("RSS after paging MB    %.1f" % rss_paged)
        print("RSS after fling MB     %.1f  (goal <= 80)" % rss_flung)
        print("RSS 10 s after leaving %.1f  (goal <= 45)" % rss_left)
        print("ui-cache files         %d  (after the fling: %s)"
              % (ui_cache_files, ", ".join("%s %d" % kv for kv in sorted(ui_cache_kinds.items()))))
        sys.stdout.flush()
    finally:
        s.cleanup()


class EventsTail:
    """Reads the backend's events file as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""

    def new_events(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return []
        self.offset += len(data)
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        out = []
        for line in lines:
            try:
                out.append(json.loads(line))
            except ValueError:
                pass
        return out


def measure_open(s, events, chat_id):
    t = s.tree
    s.back_to_list()
    s.watch()
    events.new_events()
    before = t.log()
    opened_line = "ui: open chat %s\n" % chat_id
    t_tap = time.monotonic()
    s.tap_chat(chat_id)
    # The tap has emptied the list by the time the probe answers: frames from then on with
    # rows are the new chat's.
    t_tapped = time.monotonic()
    t_open = t_event = t_drawn = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and t_drawn is None:
        now = time.monotonic()
        if t_open is None and opened_line in (log_since(before, t.log()) or ""):
            t_open = now
        if t_event is None:
            for e in events.new_events():
                if e.get("type") == "history_end" and str(e.get("chat_id")) == str(chat_id):
                    t_event = now
        if t_open is not None and t_event is not None:
            for f in s.watched().get("frames", []):
                size = f.get("size", 0)
                if f["at"] / 1000.0 >= t_tapped and size > 0 and (size - 1) in f.get("rows", []):
                    t_drawn = f["at"] / 1000.0
                    break
        time.sleep(POLL_S)
    if t_open is None or t_event is None or t_drawn is None:
        return None
    return {"tap": t_drawn - t_tap, "open": t_drawn - t_open, "backend": t_event - t_open,
            "ui": t_drawn - t_event}


def bench_open(count):
    s = DemoSession()
    try:
        s.start()
        wait_until(lambda: len(s.rows(s.CHATS)) >= count, 20)
        events = EventsTail(os.path.join(s.tree.data, "backend_events.jsonl"))
        chats = [int(r["id"]) for r in s.rows(s.CHATS)][:count]
        results = []
        for chat in chats:
            r = measure_open(s, events, chat)
            if r is None:
                print("chat %d: not drawn within 20 s" % chat)
                continue
            results.append(r)
        print("== open: open-chat-to-drawn, %d demo chats, library latency 0 ms, 5 ms polling" % len(results))
        for key, label in (("open", "open to drawn"), ("backend", "  backend part"), ("ui", "  interface part"),
                           ("tap", "tap to drawn")):
            values = [1000.0 * r[key] for r in results]
            print("%-22s median %7.1f ms   p95 %7.1f ms   max %7.1f ms"
                  % (label, statistics.median(values), percentile(values, 95), max(values)))
        print("goal: median open to drawn <= 150 ms")
        sys.stdout.flush()
    finally:
        s.cleanup()


def first_frame_showing(frames, row, since):
    for f in frames:
        if f["at"] >= since and row in f.get("rows", []):
            return f["at"]
    return None


def measure_send(s, text):
    """One send from the composer: (tap-to-pending, tap-to-sent) in seconds, None when the row
    was not drawn within 10 s."""
    t = s.tree
    before = s.size()
    t.act({"cmd": "type", "name": "composer_text", "text": text, "replace": True})
    s.watch()
    t_tap = time.monotonic()
    t.act({"cmd": "tap", "name": "composer_action"})
    t_pending = t_sent = None
    row = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and t_sent is None:
        watched = s.watched()
        changes, frames = watched.get("changes", []), watched.get("frames", [])
        if row is None:
            for c in changes:
                if c.get("kind") in ("added", "block") and c.get("size", 0) > before:
                    row, t_added = c.get("size") - 1, c["at"] / 1000.0
                    break
        if row is not None and t_pending is None:
            at = first_frame_showing(frames, row, t_added * 1000.0)
            if at is not None:
                t_pending = at / 1000.0
        if row is not None:
            later = [c for c in changes if c["at"] / 1000.0 > t_added and c.get("index") == row
                     and c.get("kind") in ("updated", "block")]
            if later:
                at = first_frame_showing(frames, row, later[0]["at"])
                if at is not None:
                    t_sent = at / 1000.0
        time.sleep(POLL_S)
    if t_pending is None or t_sent is None:
        return None
    final = s.row(row)
    if final.get("text") != text or final.get("sending_state"):
        print("send %r: row %d holds %r (%r)" % (text, row, final.get("text"), final.get("sending_state")))
    return t_pending - t_tap, t_sent - t_tap


def bench_send(count):
    s = DemoSession()
    try:
        s.start()
        s.open_chat(MAYA, title="Maya Patel")
        results = []
        for i in range(count):
            r = measure_send(s, "bench send %d" % (i + 1))
            if r is None:
                print("send %d: not drawn within 10 s" % (i + 1))
                continue
            results.append(r)
        print("== send: tap on send to drawn, %d sends in a private chat, library latency 0 ms, 5 ms polling"
              % len(results))
        for k, label in ((0, "tap to pending row"), (1, "tap to sent icon")):
            values = [1000.0 * r[k] for r in results]
            print("%-22s median %7.1f ms   p95 %7.1f ms   max %7.1f ms"
                  % (label, statistics.median(values), percentile(values, 95), max(values)))
        print("goal: median tap to pending row <= 150 ms")
        sys.stdout.flush()
    finally:
        s.cleanup()


def open_message_menu(s, index):
    s.tap_in_row(index, "msg_bubble")
    return wait_for_dialog(s, "Message")


def wait_for_dialog(s, title):
    found = []

    def shown():
        found[:] = [d for d in s.tree.try_probe({"cmd": "listDialogs"}).get("open", [])
                    if d.get("kind") == "list_dialog" and d.get("title") == title]
        return bool(found)
    return found[-1] if wait_until(shown, 10) else None


def measure_reaction(s, index):
    """Opens the picker from the message menu and picks 🔥: pick-to-painted in seconds."""
    t = s.tree
    menu = None
    for _ in range(5):
        menu = open_message_menu(s, index)
        if menu and "Reactions\u2026" in menu["items"]:
            break
        t.try_probe({"cmd": "answerDialog", "kind": "list_dialog", "result": "cancel"})
        time.sleep(0.3)
    if not menu or "Reactions\u2026" not in menu["items"]:
        return None
    t.act({"cmd": "answerDialog", "kind": "list_dialog", "index": menu["items"].index("Reactions\u2026")})
    picker = wait_for_dialog(s, "Reactions")
    if not picker:
        return None
    item = next((i for i, label in enumerate(picker["items"]) if label.startswith(FIRE)), -1)
    if item < 0:
        return None
    s.watch()
    t_pick = time.monotonic()
    t.act({"cmd": "answerDialog", "kind": "list_dialog", "index": item})
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        watched = s.watched()
        changed = [c for c in watched.get("changes", []) if c.get("index") == index and c["at"] / 1000.0 >= t_pick]
        if changed:
            at = first_frame_showing(watched.get("frames", []), index, changed[0]["at"])
            if at is not None:
                return at / 1000.0 - t_pick, changed[0]["at"] / 1000.0 - t_pick
        time.sleep(POLL_S)
    return None


def bench_reaction(count):
    s = DemoSession()
    try:
        s.start()
        s.control.send({"cmd": "fault", "request": "addMessageReaction", "drop": True},
                       {"cmd": "fault", "request": "removeMessageReaction", "drop": True})
        s.open_chat(CORVID_DEV, title="Corvid Dev")
        rows = s.rows()
        # A short text without a reply box: the probe taps a bubble in its middle, which must be
        # on the screen and not on a reply box.
        index = max(i for i, r in enumerate(rows) if int(r["id"]) > 0 and not r.get("sending_state")
                    and r.get("content_type") == "messageText" and 0 < len(r.get("text", "")) < 120
                    and int(r.get("reply_to_message_id") or 0) == 0)
        results = []
        for i in range(count):
            r = measure_reaction(s, index)
            if r is None:
                print("pick %d: no chip drawn" % (i + 1))
                continue
            results.append(r)
        print("== reaction: pick in the picker to the chip painted, %d picks, no library answer" % len(results))
        for k, label in ((0, "pick to chip painted"), (1, "  pick to row changed")):
            values = [1000.0 * r[k] for r in results]
            print("%-22s median %7.1f ms   p95 %7.1f ms   max %7.1f ms"
                  % (label, statistics.median(values), percentile(values, 95), max(values)))
        print("goal: pick to chip painted <= 16 ms")
        sys.stdout.flush()
    finally:
        s.cleanup()


def cpu_seconds(tree):
    """corvid's user and system CPU time in seconds (NaN when the process cannot be read)."""
    for pid in tree.pids_of("corvid"):
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))
        except (OSError, IndexError, ValueError):
            pass
    return float("nan")


def bench_arrivals(total, burst, every):
    s = DemoSession(scenario="bench")
    try:
        s.start()
        s.open_chat(LONG_HISTORY, title="Long History")
        s.tree.act({"cmd": "settle"})
        rss_open = resident_mb(s.tree)
        cpu_began = cpu_seconds(s.tree)
        began = time.monotonic()
        answers = []
        rss_along = []
        sent = 0
        next_burst = began
        while sent < total:
            count = min(burst, total - sent)
            s.control.send({"cmd": "incoming_burst", "count": count, "chats": [LONG_HISTORY], "text": "arrival"},
                           patience=60)
            sent += count
            next_burst += every
            while True:
                asked = time.monotonic()
                s.tree.probe({"cmd": "status"}, timeout=120)
                answers.append(time.monotonic() - asked)
                if time.monotonic() >= next_burst:
                    break
                time.sleep(0.05)
            if sent % 4000 == 0:
                rss_along.append((sent, resident_mb(s.tree), s.size()))
        last_text = "arrival %d" % count
        shown = wait_until(lambda: s.row(s.size() - 1).get("text") == last_text, 120)
        s.tree.act({"cmd": "settle"})
        ended = time.monotonic()
        cpu_used = cpu_seconds(s.tree) - cpu_began
        rss_after = resident_mb(s.tree)
        rows_after = s.size()
        at_end = s.tree.probe({"cmd": "tree", "name": s.MESSAGES}).get("tree", {}).get("atEnd")
        time.sleep(10)
        rss_later = resident_mb(s.tree)
        print("== arrivals: %d messages in bursts of %d every %.1f s, the chat open at its end" % (total, burst, every))
        print("last message shown     %s  (the list at its end: %s)" % (shown, at_end))
        print("run s                  %.1f" % (ended - began))
        print("rows in the list       %d" % rows_after)
        print("RSS with the chat open %.1f" % rss_open)
        for arrived, rss, rows in rss_along:
            print("RSS after %6d        %.1f  (%d rows)" % (arrived, rss, rows))
        print("RSS after the last MB  %.1f  (goal <= 80)" % rss_after)
        print("RSS 10 s later MB      %.1f" % rss_later)
        print("corvid CPU             %.1f s, %.1f %% of the run" % (cpu_used, 100.0 * cpu_used / (ended - began)))
        values = [1000.0 * a for a in answers]
        print("probe answers          %d: median %.1f ms   p99 %.1f ms   slowest %.1f ms  (goal < 1000)"
              % (len(values), statistics.median(values), percentile(values, 99), max(values)))
        sys.stdout.flush()
    finally:
        s.cleanup()


def bench_photos(count, side):
    s = DemoSession()
    try:
        s.start()
        s.open_chat(MAYA, title="Maya Patel")
        s.tree.act({"cmd": "settle"})
        rss_before = resident_mb(s.tree)
        paths = []
        for i in range(count):
            path = os.path.join(s.tree.root, "photo_%d.png" % i)
            with open(path, "wb") as f:
                f.write(one_colour_png(side, side, (30 * i, 200 - 20 * i, 90)))
            paths.append(path)
            s.control.send({"cmd": "incoming_message", "chat_id": MAYA,
                            "photo": {"path": path, "width": side, "height": side}})
        wait_until(lambda: sum(1 for r in s.rows() if r.get("media_w") == str(side)) >= count, 30)
        indexes = [i for i, r in enumerate(s.rows()) if r.get("media_w") == str(side)]
        began = time.monotonic()
        held = []
        for index in indexes:
            s.bring_into_view(index)
            wait_until(lambda: s.row(index).get("media_path") in paths, 15)
            s.wait_for_pictures()
            tree = s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"]

            def box(node):
                if node.get("name") == "msg_media_img" and node.get("visible") and node.get("hasImage"):
                    return node
                for child in node.get("children", []):
                    found = box(child)
                    if found:
                        return found
                return None
            shown = box(tree)
            held.append("%dx%d" % (shown["w"], shown["h"]) if shown else "-")
        s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "position": "end"})
        s.tree.act({"cmd": "settle"})
        scrolled = time.monotonic()
        rss_scrolled = resident_mb(s.tree)
        time.sleep(5)
        rss_later = resident_mb(s.tree)
        print("== photos: %d photos of %d x %d arrive and are scrolled through" % (len(indexes), side, side))
        print("scroll through s       %.2f" % (scrolled - began))
        print("boxes shown            %s" % " ".join(held))
        print("RSS MB before          %.1f" % rss_before)
        print("RSS MB after scrolling %.1f  (+%.1f)" % (rss_scrolled, rss_scrolled - rss_before))
        print("RSS MB 5 s later       %.1f  (+%.1f)" % (rss_later, rss_later - rss_before))
    finally:
        s.cleanup()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program-dir", default=os.environ.get("CORVID_PROGRAM_DIR"))
    ap.add_argument("--only", choices=["fling", "open", "send", "reaction", "photos", "arrivals"])
    ap.add_argument("--step", type=int, default=240, help="pixels a fling frame")
    ap.add_argument("--chats", type=int, default=20)
    ap.add_argument("--sends", type=int, default=50)
    ap.add_argument("--picks", type=int, default=30)
    ap.add_argument("--photos", type=int, default=8)
    ap.add_argument("--photo-side", type=int, default=4096)
    ap.add_argument("--arrivals", type=int, default=20000)
    ap.add_argument("--burst", type=int, default=100)
    ap.add_argument("--every", type=float, default=1.0, help="seconds between bursts")
    args = ap.parse_args()
    if not args.program_dir:
        ap.error("--program-dir (or CORVID_PROGRAM_DIR) is needed")
    os.environ["CORVID_PROGRAM_DIR"] = os.path.abspath(args.program_dir)
    if args.only in (None, "fling"):
        bench_fling(args.step)
    if args.only in (None, "open"):
        bench_open(args.chats)
    if args.only in (None, "send"):
        bench_send(args.sends)
    if args.only in (None, "reaction"):
        bench_reaction(args.picks)
    if args.only in (None, "photos"):
        bench_photos(args.photos, args.photo_side)
    if args.only in (None, "arrivals"):
        bench_arrivals(args.arrivals, args.burst, args.every)
    return 0


if __name__ == "__main__":
    sys.exit(main())
