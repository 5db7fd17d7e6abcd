"""Lines held for a backend that is being started again, end to end (demo account, real
wirehost, simulated library), in both themes. The library file is broken as a bad update would
leave it and wirehost killed: every backend started then ends at once (a restart storm). In it
the user edits a message and sends 205 texts; then the library is mended. Each text either
reaches the library (sendMessage, once) or is given back aloud when it is sent (a toast, its
text back in the composer); none is lost in silence. The edit is either sent (editMessageText)
or given back in edit mode ("Edit not sent"), never both.
Pictures go to <build>/screenshots/held_lines/."""
import os
import signal
import sys
import time
import unittest

from corvid_harness import ProbeError, SystemUi, screenshot_dir, started_demo_session, wait_until

MAYA = 1001
TEXTS = 205
LIBRARY = "libtdjson.so.1.8.61"
NO_ROOM = "Not sent: too much is waiting for the backend"


class RestartStorm(unittest.TestCase):
    def shot(self, s, name, theme):
        s.tree.act({"cmd": "settle"})
        path = os.path.join(screenshot_dir("held_lines"), "%s_%s.png" % (name, theme))
        s.tree.screenshot(path)
        self.assertGreater(os.path.getsize(path), 0)

    def composer_text(self, s):
        return s.tree.text_of("composer_text")

    def type_and_send(self, s, text):
        s.tree.act({"cmd": "type", "name": "composer_text", "text": text, "replace": True})
        s.tree.act({"cmd": "tap", "name": "composer_action"})

    def own_settled_row(self, s, text):
        for i, r in enumerate(s.rows()):
            if r.get("text") == text and not r.get("sending_state") and int(r["id"]) > 0:
                return i, int(r["id"])
        return None

    def start_edit(self, s, ui, index):
        s.tap_in_row(index, "msg_bubble")
        menu = ui.dialog("list_dialog", "Message")
        self.assertIn("Edit", menu["items"])
        ui.answer(kind="list_dialog", index=menu["items"].index("Edit"))
        self.assertTrue(wait_until(lambda: s.tree.visible("edit_bar"), 5))

    def storm(self, s, theme):
        t, ui = s.tree, SystemUi(s.tree)
        s.open_chat(MAYA)
        original = "to be edited %s" % theme
        self.type_and_send(s, original)
        self.assertTrue(wait_until(lambda: self.own_settled_row(s, original), 15), s.rows()[-3:])

        library = os.path.join(t.native, LIBRARY)
        os.rename(library, library + ".good")
        with open(library, "wb") as f:
            f.write(b"not a library: an update that broke off\n")
        mark = s.requests.mark()
        backends = t.pids_of("wirehost")
        self.assertEqual(len(backends), 1, backends)
        os.kill(backends[0], signal.SIGKILL)
        self.assertTrue(wait_until(lambda: "backend: ended unexpectedly" in t.log(), 10), t.log()[-1500:])
        # The backends started now end before they open their events file.
        self.assertTrue(wait_until(lambda: t.log().count("backend: ended unexpectedly") >= 2, 10), t.log()[-1500:])

        # The edit, held for a backend that is not there yet.
        index, message_id = self.own_settled_row(s, original)
        self.start_edit(s, ui, index)
        edited = "edited in the storm %s" % theme
        t.act({"cmd": "type", "name": "composer_text", "text": edited, "replace": True})
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: not t.visible("edit_bar"), 5))

        texts = ["storm %s %03d" % (theme, i) for i in range(TEXTS)]
        accepted, given_back = [], []
        for text in texts:
            toasts = len(ui.toasts())
            self.type_and_send(s, text)
            if self.composer_text(s) == text:
                # Given back aloud: told at once, the text still there to send again.
                self.assertTrue(ui.wait_toast(NO_ROOM, toasts, 5), ui.toasts()[toasts:])
                self.assertTrue(ui.wait_toast("Not sent", toasts, 5), ui.toasts()[toasts:])
                given_back.append(text)
                if len(given_back) == 1:
                    self.shot(s, "text_given_back_in_the_storm", theme)
            else:
                self.assertEqual(self.composer_text(s), "")
                accepted.append(text)
        self.assertTrue(given_back, "no text found the held lines full")
        self.assertEqual(len(accepted) + len(given_back), TEXTS)
        # The ones given back are the last: every one sent earlier was taken.
        self.assertEqual(accepted + given_back, texts)
        self.assertNotIn("Edit not sent", ui.toasts())
        self.assertEqual(s.requests.since(mark, "sendMessage"), [])

        # The library mended: the next backend that starts takes the held lines.
        os.replace(library + ".good", library)
        t.probe({"cmd": "shell_send", "line": "state"})

        def sent_texts():
            return [r["input_message_content"]["text"]["text"] for _, r in s.requests.since(mark, "sendMessage")]
        self.assertTrue(wait_until(lambda: len(sent_texts()) >= len(accepted), 60),
                        (len(sent_texts()), len(accepted), t.status(), t.log()[-1500:]))
        time.sleep(1)
        sent = sent_texts()
        self.assertEqual(sorted(sent), sorted(accepted), "each text taken reaches the library once")
        self.assertEqual(sent, accepted, "in the order they were sent")
        self.assertFalse(set(sent) & set(given_back))

        # The edit: sent, and then not given back.
        edits = [r for _, r in s.requests.since(mark, "editMessageText")]
        self.assertEqual(len(edits), 1, edits)
        self.assertEqual(edits[0].get("message_id"), message_id)
        self.assertEqual(edits[0]["input_message_content"]["text"]["text"], edited)
        # The library applied it (the row itself has left the loaded page behind the new texts).
        self.assertTrue(wait_until(lambda: any(e.get("id") == message_id and e.get("text") == edited
                                               for e in t.events("message_update")), 15))
        t.act({"cmd": "settle"})
        self.assertNotIn("Edit not sent", ui.toasts())
        self.assertFalse(t.visible("edit_bar"))
        # The last text given back is still in the composer, to be sent now.
        self.assertEqual(self.composer_text(s), given_back[-1])
        self.assertTrue(wait_until(lambda: any(r.get("text") == accepted[-1] for r in s.rows()), 20))
        for _ in range(5):
            if not t.try_probe({"cmd": "answerDialog", "kind": "toast", "result": "timeout"}).get("ok"):
                break
        self.shot(s, "chat_after_the_storm", theme)

    def road(self, theme):
        s = started_demo_session(theme=theme)
        try:
            self.storm(s, theme)
        finally:
            s.cleanup()

    def test_dark(self):
        self.road("dark")

    def test_bright(self):
        self.road("bright")


if __name__ == "__main__":
    sys.exit(unittest.main(verbosity=2))
