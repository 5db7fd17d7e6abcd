"""The Hub summary's count while corvid is closed and the service's backend runs on: a burst of
messages into a few dozen chats, private and group, muted and not, some of them loaded by corvid's
chat list and some not, some with unread messages from before, one or two messages each. The
summary's header counts each new message once (a muted chat's too, though it has no line) and no
unread message from before; the lines are those of the notified private chats."""
import json
import os
import socket
import unittest

from corvid_harness import CorvidTree, SimControl, login_demo, wait_until

PRIVATE_CHATS = 66   # ids 2001 and up; corvid's chat list loads the first 60 chats
GROUPS = 4           # basic groups, ids -700 and down


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def is_muted(chat_id):
    return chat_id % 5 == 0


def unread_before(chat_id):
    return chat_id % 3


def scenario():
    users = [{"id": 2001 + i, "first_name": "Peer", "last_name": str(2001 + i)} for i in range(PRIVATE_CHATS)]
    chats = []
    for i in range(PRIVATE_CHATS):
        chat_id = 2001 + i
        chats.append({"type": "private", "user_id": chat_id, "history": {"count": 4},
                      "unread": unread_before(chat_id), "muted": is_muted(chat_id)})
    for g in range(GROUPS):
        chat_id = -(700 + g)
        chats.append({"type": "basic", "group_id": 700 + g, "title": "Group %d" % (700 + g), "status": "member",
                      "members": [2001, 2002], "history": {"count": 4},
                      "unread": unread_before(-chat_id), "muted": is_muted(-chat_id)})
    return {"account": {"user_id": 1000, "code": "12345"}, "end_date": 1717200000, "phrases": ["Hello"],
            "users": users, "chats": chats}


class HubSummaryCount(unittest.TestCase):
    def setUp(self):
        self.tree = CorvidTree(programs=("corvid", "corvid-service", "wirehost", "libtdjson.so.1.8.61", "libz.so.2"))
        self.addCleanup(self.tree.cleanup)
        path = os.path.join(self.tree.root, "many_chats.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(scenario(), f)
        self.control = SimControl(os.path.join(self.tree.root, "sim-control"))
        t = self.tree
        t.start(UI_USE_SERVICE_BACKEND="1", CORVID_SERVICE_PORT=free_udp_port(), ZUVOV_SIM_SCENARIO=path,
                ZUVOV_SIM_CONTROL=self.control.folder, CORVID_SERVICE_TIME_SCALE="0.1")
        self.assertTrue(wait_until(lambda: t.pids_of("corvid-service") and t.pids_of("wirehost"), 20), t.status())
        self.assertTrue(login_demo(t, min_rows=10), t.status())
        self.assertTrue(wait_until(lambda: len(t.events("chat")) >= 60, 30), len(t.events("chat")))
        self.loaded = {e["id"] for e in t.events("chat")}
        self.assertTrue(t.quit())
        self.assertTrue(wait_until(lambda: not t.pids_of("corvid"), 10))
        t.process = None

    def summary(self):
        posts = [e for e in self.tree.trace("notification_post") if e.get("key") == "nimbo_hub_summary"]
        return posts[-1]["body"] if posts else ""

    def stderr(self):
        path = os.path.join(self.tree.root, "corvid.stderr")
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()[-3000:]

    def test_each_new_message_counts_once_muted_chats_too(self):
        private = [2001 + i for i in range(PRIVATE_CHATS)]
        groups = [-(700 + g) for g in range(GROUPS)]
        not_loaded = [c for c in private + groups if c not in self.loaded]
        loaded = [c for c in private + groups if c in self.loaded]
        self.assertTrue(not_loaded, "every chat was loaded")
        # Thirty chats: every group, the chats corvid did not load, and loaded private chats.
        targets = groups + [c for c in not_loaded if c not in groups]
        targets += [c for c in loaded if c not in targets][:30 - len(targets)]
        twice = targets[::2]
        kinds = {(c > 0, is_muted(abs(c)), c in self.loaded, unread_before(abs(c)) > 0) for c in targets}
        for kind in [(True, True), (False, True), (True, False), (False, False)]:
            self.assertTrue(any(k[0] == kind[0] and k[1] == kind[1] for k in kinds), (kind, kinds))
        self.assertTrue(any(k[3] for k in kinds if k[1]), "no muted chat with unread messages from before")
        sequence = targets + twice
        self.control.send({"cmd": "incoming_burst", "count": len(sequence), "chats": sequence, "text": "burst"})

        header = "%d new messages from %d chats" % (len(sequence), len(targets))
        self.assertTrue(wait_until(lambda: self.summary().startswith(header + "\n"), 60),
                        (self.summary(), [e for e in self.tree.events() if e.get("type") in
                                          ("chat_unread", "hub_notify_message")][-80:], self.stderr()))
        body = self.summary()
        lines = body.split("\n")[1:]
        self.assertEqual(len(lines), 15, body)
        notified_private = {"Peer %d" % c for c in targets if c > 0 and not is_muted(c)}
        for line in lines:
            self.assertIn(line.split(":")[0], notified_private, body)


if __name__ == "__main__":
    unittest.main()
