"""What the user types is never lost nor sent to the wrong chat, what lands on screen is read, and
every pull to the top loads a page: corvid offscreen with the real wirehost and the simulated
library, over the test probe.

- A draft typed in Family is not in Corvid News Chat's composer, and is back in Family's when
  Family opens again.
- A send the library refuses (CHAT_WRITE_FORBIDDEN) brings its text back into the composer with
  one toast; so does a send handed to a backend that was stopped and then killed before it read the
  line. A refused reply comes back with its reply bar, and sending it again answers the same
  message. An edit whose line is over the backend's cap is told ("Edit failed: too long") and
  comes back in edit mode with its text. Pictures of the composer with the returned text, reply
  and edit, in both themes, go to <build>/screenshots/drafts/.
- When the backend's disk fills (its file size limit is lowered with prlimit, SIGXFSZ ignored, so
  its writes fail as on a full disk) while a long message arrives and a text is sent, and then
  has room again, that message, the sent text (sent, no longer pending) and three messages
  arriving after it all show in the open chat, and the events file holds no torn line. Pictures
  of the chat, in both themes, go to <build>/screenshots/drafts/.
- A new incoming message in the open chat at its end is marked read ("viewMessages" names it)
  and the chat keeps no unread count.
- In the bench account's 5,000-message chat, ten pulls to the top, each made as soon as the page
  before landed, each ask for the next older page."""
import json
import os
import resource
import signal
import time
import unittest

from corvid_harness import DemoSession, Picture, SystemUi, find_visible, screenshot_dir, wait_until

MAYA = 1001


def chat_id_titled(session, title):
    for row in session.rows(session.CHATS):
        if row.get("title") == title:
            return int(row["id"])
    raise AssertionError("no chat titled %r" % title)


def composer_text(session):
    return session.tree.text_of("composer_text")


def type_and_send(session, text):
    session.tree.act({"cmd": "type", "name": "composer_text", "text": text})
    session.tree.act({"cmd": "tap", "name": "composer_action"})


def toasts(session):
    return [x.get("body") for x in session.tree.trace("toast") if x.get("event") == "show"]


def ignores_sigxfsz(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("SigIgn:"):
                return bool(int(line.split()[1], 16) & (1 << (signal.SIGXFSZ - 1)))
    return False


def torn_lines(path):
    """Lines of the events file that are not whole JSON objects, and whether it ends a line."""
    with open(path, "rb") as f:
        data = f.read()
    bad = []
    for line in data.split(b"\n")[:-1]:
        try:
            if not isinstance(json.loads(line), dict):
                bad.append(line[:80])
        except ValueError:
            bad.append(line[:80])
    return bad, data.endswith(b"\n")


class DraftsAndSends(unittest.TestCase):
    def session(self, **options):
        s = DemoSession(**options)
        self.addCleanup(s.cleanup)
        s.start()
        return s

    def test_a_draft_stays_with_its_chat(self):
        s = self.session()
        family = chat_id_titled(s, "Family")
        news_chat = chat_id_titled(s, "Corvid News Chat")
        s.open_chat(family)
        s.tree.act({"cmd": "type", "name": "composer_text", "text": "only for the family"})
        s.open_chat(news_chat)
        self.assertEqual(composer_text(s), "")
        s.open_chat(family)
        self.assertEqual(composer_text(s), "only for the family")

    def refused_send(self, theme):
        s = self.session(theme=theme)
        s.open_chat(MAYA)
        s.control.send({"cmd": "fault", "request": "sendMessage", "times": 1,
                        "error": {"code": 403, "message": "CHAT_WRITE_FORBIDDEN"}})
        type_and_send(s, "words the chat refuses")
        self.assertTrue(wait_until(lambda: "Message not sent: CHAT_WRITE_FORBIDDEN" in toasts(s), 10), toasts(s))
        # One toast tells it: the error's own word is not shown besides (both would come from
        # the one "td_error" event, so the second would be in the trace by now).
        self.assertEqual([b for b in toasts(s) if "CHAT_WRITE_FORBIDDEN" in (b or "")],
                         ["Message not sent: CHAT_WRITE_FORBIDDEN"], toasts(s))
        self.assertEqual(composer_text(s), "words the chat refuses")
        self.assertFalse(any(r.get("text") == "words the chat refuses" for r in s.rows()), "no row was made")
        path = os.path.join(screenshot_dir("drafts"), "refused_send_%s.png" % theme)
        s.tree.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)
        ui = SystemUi(s.tree)
        s.tree.act({"cmd": "type", "name": "composer_text", "text": "", "replace": True})
        self.refused_reply(s, ui, theme)
        self.too_long_edit(s, ui, theme)

    def menu_pick(self, s, ui, index, entry):
        self.assertTrue(s.bring_into_view(index))
        s.tap_in_row(index, "msg_bubble")
        menu = ui.dialog("list_dialog", "Message")
        self.assertIn(entry, menu["items"])
        ui.answer(kind="list_dialog", index=menu["items"].index(entry))

    def calm_screenshot(self, s, ui, name):
        # No toast or dialog over the composer in the picture.
        wait_until(lambda: not ui.open_uis(), 15)
        path = os.path.join(screenshot_dir("drafts"), name)
        s.tree.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)

    def refused_reply(self, s, ui, theme):
        rows = s.rows()
        index = next(i for i in reversed(range(len(rows))) if rows[i].get("outgoing") != "true"
                     and rows[i].get("content_type") == "messageText" and 0 < len(rows[i].get("text", "")) <= 90
                     and "\n" not in rows[i]["text"])
        target_id, target_text = int(rows[index]["id"]), rows[index]["text"]
        self.menu_pick(s, ui, index, "Reply")
        self.assertTrue(wait_until(lambda: s.tree.visible("reply_bar"), 5))
        s.control.send({"cmd": "fault", "request": "sendMessage", "times": 1,
                        "error": {"code": 403, "message": "CHAT_WRITE_FORBIDDEN"}})
        told = len(toasts(s))
        type_and_send(s, "a reply the chat refuses")
        self.assertTrue(wait_until(lambda: "Message not sent: CHAT_WRITE_FORBIDDEN" in toasts(s)[told:], 10),
                        toasts(s)[told:])
        self.assertTrue(wait_until(lambda: s.tree.visible("reply_bar"), 5), "the reply bar comes back")
        self.assertEqual(s.tree.text_of("reply_label"), "Reply: " + target_text)
        self.assertEqual(composer_text(s), "a reply the chat refuses")
        self.calm_screenshot(s, ui, "refused_reply_%s.png" % theme)
        mark = s.requests.mark()
        s.tree.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", MAYA), 10), "not sent again")
        request = s.requests.since(mark, "sendMessage", MAYA)[0][1]
        self.assertEqual(request["input_message_content"]["text"]["text"], "a reply the chat refuses")
        self.assertEqual(request.get("reply_to", {}).get("message_id"), target_id, "sent again as the reply")

    def too_long_edit(self, s, ui, theme):
        def own_row():
            rows = s.rows()
            return next((i for i in reversed(range(len(rows))) if rows[i].get("outgoing") == "true"
                         and rows[i].get("content_type") == "messageText" and not rows[i].get("sending_state")
                         and int(rows[i].get("reply_to_message_id") or 0) == 0 and rows[i].get("text")), None)
        self.assertTrue(wait_until(lambda: own_row() is not None, 10), "no own text message")
        index = own_row()
        message_id, text = int(s.rows()[index]["id"]), s.rows()[index]["text"]
        self.menu_pick(s, ui, index, "Edit")
        self.assertTrue(wait_until(lambda: s.tree.visible("edit_bar"), 5))
        # Over the backend's 1 MiB command line once Base64 (about 790,000 characters).
        huge = "an edit far too long for one command line. " * 19000
        mark, told = s.requests.mark(), len(toasts(s))
        s.tree.act({"cmd": "type", "name": "composer_text", "text": huge, "replace": True})
        s.tree.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Edit failed: too long" in toasts(s)[told:], 15), toasts(s)[told:])
        self.assertTrue(wait_until(lambda: s.tree.visible("edit_bar"), 5), "edit mode comes back")
        self.assertEqual(composer_text(s), huge.strip(), "the edited text is back")
        self.assertEqual(s.requests.since(mark, "editMessageText"), [])
        self.assertEqual(s.rows()[s.index_of(message_id)].get("text"), text, "the message keeps its text")
        self.calm_screenshot(s, ui, "too_long_edit_%s.png" % theme)
        s.tree.act({"cmd": "tap", "name": "edit_cancel"})
        self.assertTrue(wait_until(lambda: not s.tree.visible("edit_bar"), 5))

    def test_a_refused_send_gives_the_text_back_dark(self):
        self.refused_send("dark")

    def test_a_refused_send_gives_the_text_back_bright(self):
        self.refused_send("bright")

    def full_disk(self, theme):
        s = self.session(theme=theme, file_size_signal_ignored=True)
        s.open_chat(MAYA)
        out = screenshot_dir("drafts")

        pids = s.tree.pids_of("wirehost")
        self.assertEqual(len(pids), 1, pids)
        self.assertTrue(ignores_sigxfsz(pids[0]), "wirehost would be ended by SIGXFSZ")
        events = os.path.join(s.tree.data, "backend_events.jsonl")
        soft, hard = resource.prlimit(pids[0], resource.RLIMIT_FSIZE)
        long_text = "A long message that arrives while the disk is full." * 60
        mark = s.requests.mark()
        resource.prlimit(pids[0], resource.RLIMIT_FSIZE, (os.path.getsize(events) + 400, hard))
        try:
            s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "sender_user_id": MAYA, "text": long_text})
            self.assertTrue(wait_until(lambda: "EVENTS_WRITE_FAILED" in s.tree.log(), 10), s.tree.status())
            type_and_send(s, "sent while the disk was full")
            self.assertTrue(wait_until(lambda: s.requests.since(mark, "sendMessage", MAYA), 10), "not sent")
            # A line being written may show without its end for a moment (it is cut back when the
            # write stops short); the file settles with whole lines only.
            self.assertTrue(wait_until(lambda: torn_lines(events) == ([], True), 5), torn_lines(events))
        finally:
            resource.prlimit(pids[0], resource.RLIMIT_FSIZE, (soft, hard))
        self.assertTrue(wait_until(lambda: "EVENTS_WRITE_RESUMED" in s.tree.log(), 10), s.tree.status())
        after = ["after the disk had room again %d" % i for i in (1, 2, 3)]
        for text in after:
            s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "sender_user_id": MAYA, "text": text})

        def all_shown():
            texts = [r.get("text") for r in s.rows()]
            return all(t in texts for t in [long_text, "sent while the disk was full"] + after)
        self.assertTrue(wait_until(all_shown, 15), [(r.get("text", "")[:40], len(r.get("text", ""))) for r in s.rows()[-8:]])
        sent = [r for r in s.rows() if r.get("text") == "sent while the disk was full"]
        self.assertTrue(wait_until(lambda: not [r for r in s.rows() if r.get("text") == "sent while the disk was full"
                                                and r.get("sending_state")], 10), sent)
        self.assertTrue(wait_until(lambda: torn_lines(events) == ([], True), 5), torn_lines(events))

        last = max(i for i, r in enumerate(s.rows()) if r.get("text") == after[-1])
        self.assertTrue(s.bring_into_view(last))
        path = os.path.join(out, "after_full_disk_%s.png" % theme)
        # The login's toast has gone, so it covers no row of the picture.
        wait_until(lambda: (s.tree.trace("toast") or [{}])[-1].get("event") != "show", 10)
        s.tree.screenshot(path)
        label = find_visible(s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"], "msg_text", last) or \
            find_visible(s.tree.probe({"cmd": "tree", "name": s.MESSAGES})["tree"], "msg_text_inline", last)
        self.assertIsNotNone(label, "the last message has no text on screen")
        picture = Picture(path)
        background = picture.rgb(label["x"] + label["w"] - 1, label["y"])
        ink = sum(1 for y in range(label["y"], label["y"] + label["h"]) for x in range(label["x"], label["x"] + label["w"])
                  if picture.rgb(x, y) != background)
        self.assertGreater(ink, 100, "the last message's text is not drawn")

    def test_messages_held_by_a_full_disk_all_show_dark(self):
        self.full_disk("dark")

    def test_messages_held_by_a_full_disk_all_show_bright(self):
        self.full_disk("bright")

    def test_a_send_to_a_stopped_then_killed_backend_gives_the_text_back(self):
        s = self.session()
        s.open_chat(MAYA)
        pids = s.tree.pids_of("wirehost")
        self.assertEqual(len(pids), 1, pids)
        mark = s.requests.mark()
        os.kill(pids[0], signal.SIGSTOP)
        try:
            type_and_send(s, "never read by the backend")
            self.assertTrue(wait_until(lambda: composer_text(s) == "", 5), "the send did not go out")
        finally:
            os.kill(pids[0], signal.SIGKILL)
        self.assertTrue(wait_until(lambda: "Message not sent" in toasts(s), 10), toasts(s))
        self.assertEqual(composer_text(s), "never read by the backend")
        self.assertEqual(s.requests.since(mark, "sendMessage"), [])

    def test_an_incoming_message_at_the_end_is_read(self):
        s = self.session()
        s.open_chat(MAYA)
        mark = s.requests.mark()
        s.control.send({"cmd": "incoming_message", "chat_id": MAYA, "sender_user_id": MAYA,
                        "text": "read me where I land"})
        new = []

        def arrived():
            new[:] = [e for e in s.tree.events("message_new") if e.get("text") == "read me where I land"]
            return bool(new)
        self.assertTrue(wait_until(arrived, 10), "no message_new")
        message_id = int(new[0]["id"])

        def marked():
            return any(message_id in [int(i) for i in r.get("message_ids", [])]
                       for _, r in s.requests.since(mark, "viewMessages", MAYA))
        self.assertTrue(wait_until(marked, 10), s.requests.since(mark, "viewMessages"))

        def no_badge():
            row = next((r for r in s.rows(s.CHATS) if int(r["id"]) == MAYA), {})
            return int(row.get("unread_count") or 0) == 0
        self.assertTrue(wait_until(no_badge, 10), "the chat still counts unread messages")

    def test_every_pull_right_after_a_page_asks_for_the_next(self):
        s = self.session(scenario="bench")
        long_history = chat_id_titled(s, "Long History")
        s.open_chat(long_history)
        for pull in range(10):
            count = s.size()
            asked = len(s.requests.since(0, "getChatHistory", long_history))
            s.tree.act({"cmd": "scroll", "name": s.MESSAGES, "position": "beginning"})
            self.assertTrue(wait_until(lambda: len(s.requests.since(0, "getChatHistory", long_history)) > asked, 2.5),
                            "pull %d at %d rows asked for nothing" % (pull + 1, count))
            self.assertTrue(wait_until(lambda: s.size() > count, 10), "pull %d brought no rows" % (pull + 1))
        # The place is kept once the pulls stop: the list does not stay at the top.
        time.sleep(0.5)
        self.assertGreater(s.model().get("firstVisible") or 0, 0)


if __name__ == "__main__":
    unittest.main()
