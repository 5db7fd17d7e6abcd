"""Voice messages on the real program: corvid offscreen with wirehost and the simulated library,
the stand-in capture library delivering espeak-ng speech in place of the microphone. A held
composer button records, its release sends the voice note, a tap on the row plays it through
the decoded WAV; the player runs silently on time (CORVID_AUDIO_OUTPUT=none)."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from corvid_harness import DemoSession, wait_until
from corvid_harness.probe import find_node

BUILD = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(os.environ["CORVID_PROGRAM_DIR"]))))
FAKE_OPENAL = os.path.join(BUILD, "tests", "media", "libcorvid_fake_openal.so")
ARTIFACTS = os.path.join(BUILD, "artifacts", "voice")
SPEECH = ("Corvids are clever birds. A crow can use tools, remember faces and plan ahead. "
          "This voice message was spoken by a machine.")


def read_wav(path):
    """(channels, rate, samples as a list of ints) of a 16-bit PCM WAV with a 44-byte header."""
    with open(path, "rb") as f:
        data = f.read()
    channels, rate = struct.unpack_from("<HI", data, 22)
    size = struct.unpack_from("<I", data, 40)[0]
    return channels, rate, list(struct.unpack_from("<%dh" % (size // 2), data, 44)), data[:44]


def ogg_packets_and_granule(path):
    """Audio packets (after the two header packets) and the last page's granule position."""
    with open(path, "rb") as f:
        data = f.read()
    at, packets, granule, open_packet = 0, 0, 0, False
    while at + 27 <= len(data):
        assert data[at:at + 4] == b"OggS"
        granule = struct.unpack_from("<q", data, at + 6)[0]
        segments = data[at + 26]
        lacing = data[at + 27:at + 27 + segments]
        for value in lacing:
            open_packet = value == 255
            if not open_packet:
                packets += 1
        at += 27 + segments + sum(lacing)
    return packets - 2, granule


def write_square_mp4(path, side, duration_ms, size):
    """A movie the stand-in camera "records": ftyp, moov (mvhd, one video track side x side),
    and an mdat that pads the file to `size` bytes."""
    def box(kind, body):
        return struct.pack(">I", len(body) + 8) + kind + body
    matrix = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    mvhd = struct.pack(">IIIII", 0, 0, 0, 1000, duration_ms) + struct.pack(">IH10x", 0x10000, 0x100) + matrix + \
        bytes(24) + struct.pack(">I", 2)
    tkhd = struct.pack(">IIIII4xI8xHHH2x", 3, 0, 0, 1, 0, duration_ms, 0, 0, 0) + matrix + \
        struct.pack(">II", side << 16, side << 16)
    head = box(b"ftyp", b"mp42" + bytes(4) + b"mp42isom") + box(b"moov", box(b"mvhd", mvhd) +
                                                              box(b"trak", box(b"tkhd", tkhd)))
    with open(path, "wb") as f:
        f.write(head + struct.pack(">I", size - len(head)) + b"mdat" + bytes(size - len(head) - 8))


def ogg_page(packets, granule, sequence, first=False):
    """One Ogg page of whole packets (each shorter than 255 bytes), with its checksum."""
    lacing = bytes(len(p) for p in packets)
    header = (b"OggS\x00" + bytes([2 if first else 0]) + struct.pack("<qII", granule, 7, sequence) + b"\x00" * 4
              + bytes([len(packets)]) + lacing)
    page = bytearray(header + b"".join(packets))
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    page[22:26] = struct.pack("<I", crc)
    return bytes(page)


def empty_packet_voice(path, packets):
    """An Ogg Opus voice of one-byte packets (60 ms of nothing each): a few hundred bytes that
    stand for packets x 60 ms of audio."""
    head = b"OpusHead" + bytes([1, 1]) + struct.pack("<HIhB", 312, 48000, 0, 0)
    tags = b"OpusTags" + struct.pack("<I", 0) + struct.pack("<I", 0)
    pages = [ogg_page([head], 0, 0, first=True), ogg_page([tags], 0, 1)]
    done = 0
    while done < packets:
        count = min(255, packets - done)
        done += count
        pages.append(ogg_page([b"\x18"] * count, done * 2880, len(pages)))
    with open(path, "wb") as f:
        f.write(b"".join(pages))


def envelope(samples, rate, window_ms=20):
    n = max(1, rate * window_ms // 1000)
    return [sum(abs(s) for s in samples[i:i + n]) / n for i in range(0, len(samples) - n + 1, n)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a) ** 0.5
    vb = sum((y - mb) ** 2 for y in b) ** 0.5
    return cov / (va * vb) if va and vb else 0.0


def best_correlation(a, b, max_lag=10):
    best = -1.0
    for lag in range(-max_lag, max_lag + 1):
        best = max(best, correlation(a[lag:], b) if lag >= 0 else correlation(a, b[-lag:]))
    return best


@unittest.skipUnless(os.path.exists(FAKE_OPENAL) and shutil.which("espeak-ng"),
                     "needs the stand-in capture library and espeak-ng")
class VoiceVideoBase(unittest.TestCase):
    THEME = "dark"
    EXTRA = {}
    FIXTURE_BYTES = 60000
    USE_FIXTURE = True

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="corvid-voice-")
        cls.speech = os.path.join(cls.work, "speech.wav")
        subprocess.run(["espeak-ng", "-s", "150", "-w", cls.speech, SPEECH], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.makedirs(ARTIFACTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.s = DemoSession(theme=self.THEME)
        self.fixture = os.path.join(self.work, "fixture.mp4")
        write_square_mp4(self.fixture, 352, 2000, self.FIXTURE_BYTES)
        self.s.env.update({"CORVID_OPENAL_LIBRARY": FAKE_OPENAL, "FAKE_OPENAL_WAV": self.speech,
                           "FAKE_OPENAL_SPEED": "1", "CORVID_AUDIO_OUTPUT": "none"})
        if self.USE_FIXTURE:
            self.s.env["CORVID_CAMERA_FIXTURE"] = self.fixture
        self.s.env.update(self.EXTRA)
        self.t = self.s.tree
        self.s.start()

    def tearDown(self):
        self.s.cleanup()

    # -- helpers ---------------------------------------------------------------------------
    def open_maya(self):
        rows = self.s.rows(self.s.CHATS)
        chat_id = next(int(r["id"]) for r in rows if r.get("title") == "Maya Patel")
        self.s.open_chat(chat_id, title="Maya Patel")
        return chat_id

    def toasts(self):
        return [e.get("body") for e in self.t.trace("toast") if e.get("event") == "show"]

    def list_props(self):
        return self.t.act({"cmd": "props", "name": "messages_list"}).get("props", {})

    def panel_text(self):
        return self.t.text_of("voice_record_label")

    def shot(self, name):
        self.t.screenshot(os.path.join(ARTIFACTS, "%s_%s.png" % (name, self.THEME)))

    def voice_sent(self, mark):
        return [r for _, r in self.s.requests.since(mark, "sendMessage")
                if r.get("input_message_content", {}).get("@type") == "inputMessageVoiceNote"]

    def check_voice_file(self, request):
        """The file sent: in cache/voice-out, accepted by opusinfo, with the duration the
        recorder's sample count gives (to the nearest second, halves up, never 0)."""
        content = request["input_message_content"]
        path = content["voice_note"]["path"]
        self.assertEqual(os.path.dirname(path), os.path.realpath(os.path.join(self.t.data, "cache", "voice-out")))
        self.assertTrue(os.path.isfile(path), path)
        if shutil.which("opusinfo"):
            self.assertEqual(subprocess.run(["opusinfo", path], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL).returncode, 0)
        packets, granule = ogg_packets_and_granule(path)
        self.assertEqual(granule, packets * 960)
        self.assertEqual(content["duration"], max(1, (granule + 24000) // 48000))
        return path, packets

    def voice_beyond_its_message(self, chat_id):
        """A peer's voice that holds far more audio than its message says is not decoded: the
        user is told, nothing plays and no WAV is left."""
        s, t = self.s, self.t
        path = os.path.join(self.work, "beyond_%s.ogg" % self.THEME)
        empty_packet_voice(path, 200)  # 12 s
        s.control.send({"cmd": "incoming_message", "chat_id": chat_id, "voice": {"path": path, "duration": 2}})
        self.assertTrue(wait_until(lambda: s.rows() and s.rows()[-1].get("media_type") == "voice"
                                   and s.rows()[-1].get("media_duration") == "2", 10), s.rows()[-1:])
        index = len(s.rows()) - 1
        file_id = int(s.rows()[index]["media_file_id"])
        s.tap_in_row(index, "msg_voice_icon")
        text = "Not played: voice longer than stated"
        self.assertTrue(wait_until(lambda: text in self.toasts(), 10), (self.toasts(), t.log()[-1500:]))
        self.shot("voice_beyond_its_message")
        self.assertIn("voice: decode failed: opus: decoded audio too long (over 7 s)", t.log())
        self.assertEqual(self.list_props().get("voice_playing_file_id"), 0)
        wav = os.path.join(t.data, "cache", "zuvov-files", "voice-wav", "%d.wav" % file_id)
        self.assertFalse(os.path.exists(wav))

    def stderr_text(self):
        with open(self.t.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def video_notes_sent(self, mark):
        return [r for _, r in self.s.requests.since(mark, "sendMessage")
                if r.get("input_message_content", {}).get("@type") == "inputMessageVideoNote"]


class VoiceMessageTest(VoiceVideoBase):
    # -- the road --------------------------------------------------------------------------
    def test_1_hold_records_release_sends_tap_plays(self):
        s, t = self.s, self.t
        chat_id = self.open_maya()
        mark = s.requests.mark()
        rows_before = s.rows()

        t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Recording voice\u2026" in self.toasts(), 5), self.toasts())
        self.assertEqual(self.panel_text(), "Recording\u2026 swipe up to lock")
        self.assertTrue(t.visible("voice_record_bar"))
        self.assertTrue(t.visible("voice_lock_box"))
        # The lock box floats above the recording bar, at its right end, not inside it.
        tree = t.probe({"cmd": "tree"})["tree"]
        bar, lock = find_node(tree, "voice_record_bar"), find_node(tree, "voice_lock_box")
        self.assertLessEqual(lock["y"] + lock["h"], bar["y"] - lock["h"] // 2, (lock, bar))
        self.assertGreater(lock["x"], bar["x"] + bar["w"] // 2)
        self.assertLessEqual(lock["x"] + lock["w"], bar["x"] + bar["w"])
        jump = find_node(tree, "jump_bottom_btn")
        if jump and jump.get("visible"):
            self.assertLessEqual(lock["y"] + lock["h"], jump["y"], "the lock box stands above the jump button")
        self.shot("record_panel")
        wait_until(lambda: False, 2.3)
        t.act({"cmd": "release"})
        self.assertTrue(wait_until(lambda: self.voice_sent(mark), 10), "no voice note sent")
        sent = self.voice_sent(mark)
        self.assertEqual(len(sent), 1)
        self.assertEqual(sent[0]["chat_id"], chat_id)
        self.assertIsNone(sent[0].get("reply_to"))
        path, packets = self.check_voice_file(sent[0])
        self.assertFalse(t.visible("voice_record_bar"))
        self.assertIn("ui: send voice chat=%d" % chat_id, t.log())

        # The row appears (its file not yet known to the interface): the first tap asks for the
        # file, which plays when it arrives, decoded once into voice-wav.
        voice_ids_before = {r["id"] for r in rows_before if r.get("media_type") == "voice"}

        def voice_row():
            rows = s.rows()
            found = [i for i, r in enumerate(rows) if r.get("media_type") == "voice" and
                     r["id"] not in voice_ids_before and r.get("outgoing") == "true" and
                     not r.get("sending_state")]
            return found[-1] if found else None
        self.assertTrue(wait_until(lambda: voice_row() is not None, 10),
                        [r for r in s.rows() if r.get("media_type") == "voice"][-2:])
        row = s.rows()[voice_row()]
        file_id = int(row["media_file_id"])
        before = t.log()
        s.tap_in_row(voice_row(), "msg_voice_icon")
        wav = os.path.join(t.data, "cache", "zuvov-files", "voice-wav", "%d.wav" % file_id)
        self.assertTrue(wait_until(lambda: os.path.isfile(wav), 10), t.log()[-2500:])
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_media_state") == 2, 5), self.list_props())
        self.assertEqual(self.list_props().get("voice_playing_file_id"), file_id)
        media = [e for e in t.trace("media") if e.get("call") == "setSourceUrl"]
        self.assertTrue(media and media[-1].get("url", "").endswith("/%d.wav" % file_id), media[-1:])

        # The WAV: the canonical header, 960 x packets - 312 samples, the speech's loudness, and
        # the same samples as opusdec.
        channels, rate, samples, header = read_wav(wav)
        self.assertEqual((channels, rate), (1, 48000))
        self.assertEqual(header[:4] + header[8:16] + header[36:40], b"RIFFWAVEfmt data")
        self.assertEqual(len(samples), 960 * packets - 312)
        _, speech_rate, speech, _ = read_wav(self.speech)
        recorded_ms = len(samples) * 1000 // 48000
        speech = speech[:speech_rate * recorded_ms // 1000]
        self.assertGreater(best_correlation(envelope(samples, 48000), envelope(speech, speech_rate)), 0.85)
        if shutil.which("opusdec"):
            ref = os.path.join(self.work, "opusdec.wav")
            subprocess.run(["opusdec", "--quiet", "--rate", "48000", "--no-dither", path, ref], check=True)
            _, _, theirs, _ = read_wav(ref)
            self.assertTrue(theirs)
            self.assertEqual(samples[:len(theirs)], theirs)

        # A tap on the row's title pauses, one on the icon resumes; at the end nothing plays.
        s.tap_in_row(voice_row(), "msg_voice_label")
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_media_state") == 3, 5), self.list_props())
        s.tap_in_row(voice_row(), "msg_voice_icon")
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_media_state") == 2, 5), self.list_props())
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_playing_file_id") == 0, 10),
                        self.list_props())
        self.assertEqual(t.log().count("voice: decoding opus->wav file_id=%d" % file_id), 1)

    def test_2_slide_up_locks_and_a_tap_sends(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "drag", "name": "composer_action", "hold": 400, "dx": 0, "dy": -200, "steps": 10})
        self.assertTrue(wait_until(lambda: self.panel_text() == "Recording\u2026 locked (tap to send)", 5),
                        self.panel_text())
        self.assertTrue(t.visible("voice_lock_box"))
        self.shot("record_panel_locked")
        self.assertFalse(self.voice_sent(mark))
        wait_until(lambda: False, 1.0)
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: self.voice_sent(mark), 10), "no voice note sent")
        self.check_voice_file(self.voice_sent(mark)[0])
        self.assertFalse(t.visible("voice_record_bar"))


    def test_3_video_note_plays_inline_and_pauses(self):
        s, t = self.s, self.t
        self.open_maya()

        def note_row():
            found = [i for i, r in enumerate(s.rows()) if r.get("media_type") == "video_note"]
            return found[-1] if found else None
        self.assertTrue(wait_until(lambda: note_row() is not None, 10), "no video note in the chat")
        index = note_row()
        file_id = int(s.rows()[index]["media_file_id"])
        message_id = int(s.rows()[index]["id"])
        # Not downloaded: the tap makes it the pending file; it plays inline when it arrives.
        s.tap_in_row(index, "msg_media_box")
        self.assertTrue(wait_until(lambda: self.list_props().get("video_note_media_state") == 2, 10),
                        (self.list_props(), t.log()[-800:]))
        props = self.list_props()
        self.assertEqual(props.get("video_note_playing_file_id"), file_id)
        self.assertEqual(props.get("video_note_playing_message_id"), message_id)
        self.assertEqual(props.get("file_pending_file_id"), 0)
        self.assertIn("ui: video_note download file_id=%d" % file_id, t.log())
        self.assertTrue(t.visible("msg_video_note_play_surface"))
        wait_until(lambda: False, 1.0)
        self.assertGreater(self.list_props().get("video_note_play_pos_ms", 0), 0)
        self.shot("video_note_playing")
        # A tap pauses, another resumes.
        s.tap_in_row(index, "msg_media_box")
        self.assertTrue(wait_until(lambda: self.list_props().get("video_note_media_state") == 3, 5),
                        self.list_props())
        s.tap_in_row(index, "msg_media_box")
        self.assertTrue(wait_until(lambda: self.list_props().get("video_note_media_state") == 2, 5),
                        self.list_props())
        # Leaving for the background ends playback and takes the surface away.
        t.act({"cmd": "signal", "name": "thumbnail"})
        self.assertTrue(wait_until(lambda: self.list_props().get("video_note_playing_file_id") == 0, 5),
                        self.list_props())
        self.assertFalse(t.visible("msg_video_note_play_surface"))


    def test_4_video_mode_hold_captures_and_sends_a_video_note(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Video messages" in self.toasts(), 5), self.toasts())
        t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "ui: video_note camapi captureStarted" in self.stderr_text(), 5),
                        self.stderr_text()[-1500:])
        self.assertIn("ui: video_note camapi chosen=352x352 fps=15.0", self.stderr_text())
        self.assertTrue(wait_until(lambda: self.panel_text() == "Recording video\u2026 swipe up to lock", 5),
                        self.panel_text())
        self.assertTrue(t.visible("video_note_preview_box"))
        self.shot("capture_box")
        wait_until(lambda: False, 1.5)
        t.act({"cmd": "release"})
        self.assertTrue(wait_until(lambda: self.video_notes_sent(mark), 10), "no video note sent")
        sent = self.video_notes_sent(mark)
        self.assertEqual(len(sent), 1)
        path = sent[0]["input_message_content"]["video_note"]["path"]
        folder = os.path.realpath(os.path.join(t.data, "cache", "video-notes"))
        self.assertTrue(path.startswith(folder + "/cap-"), path)
        self.assertRegex(os.path.basename(path), r"^VID_\d+\.mp4$")
        self.assertEqual(os.path.getsize(path), os.path.getsize(self.fixture))
        self.assertFalse(t.visible("video_note_preview_box"))


class DemoVoiceTest(VoiceVideoBase):
    def test_missing_voice_is_pending_the_last_tapped_plays_on_arrival(self):
        """Voices of the chat that are not downloaded yet: the tap marks the voice pending; a tap
        on another one moves the mark, and only that one plays when the files arrive. The file
        the library delivers is an Ogg Opus voice of the message's duration."""
        s, t = self.s, self.t
        self.open_maya()

        def voice_rows():
            return [r for r in s.rows() if r.get("media_type") == "voice"]

        def older_voices():
            # The first page may hold none: going to the top brings older ones.
            if len(voice_rows()) >= 2:
                return True
            s.show_row(0)
            return False
        self.assertTrue(wait_until(older_voices, 30), [(r.get("media_type"), r.get("id")) for r in s.rows()])
        second_row, first_row = voice_rows()[-2:]
        first_id, second_id = int(first_row["media_file_id"]), int(second_row["media_file_id"])
        first = s.index_of(first_row["id"])
        # Slow downloads keep the first voice pending while the second is tapped.
        s.control.send({"cmd": "download_pace", "step_ms": 500, "chunk": 512})
        s.tap_in_row(first, "msg_voice_icon")
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_pending_file_id") == first_id, 5),
                        self.list_props())
        self.assertIn("ui: voice download file_id=%d" % first_id, t.log())
        s.tap_in_row(s.index_of(second_row["id"]), "msg_voice_icon")
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_pending_file_id") == second_id, 5),
                        self.list_props())
        self.assertEqual(self.list_props().get("voice_playing_file_id"), 0)
        s.control.send({"cmd": "download_pace", "step_ms": 40, "chunk": 32768})

        self.assertTrue(wait_until(lambda: self.list_props().get("voice_playing_file_id") == second_id, 15),
                        (self.list_props(), t.log()[-1500:]))
        self.assertEqual(self.list_props().get("voice_pending_file_id"), 0)
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_media_state") == 2, 5), self.list_props())
        files = os.path.join(t.data, "cache", "zuvov-files")
        voice_dir = os.path.join(files, "voice")

        def downloaded(file_id):
            names = [n for n in os.listdir(voice_dir) if n.startswith("%d_" % file_id)] \
                if os.path.isdir(voice_dir) else []
            return os.path.join(voice_dir, names[0]) if names else None
        # The first voice arrives too, and stays silent.
        self.assertTrue(wait_until(lambda: downloaded(first_id), 15), t.log()[-1500:])
        wait_until(lambda: False, 1.0)
        self.assertNotIn("voice: decoding opus->wav file_id=%d" % first_id, t.log())
        self.assertEqual(self.list_props().get("voice_playing_file_id"), second_id)

        # What played: the delivered Ogg Opus voice, as long as its message says.
        path = downloaded(second_id)
        duration = int(second_row["media_duration"])
        packets, granule = ogg_packets_and_granule(path)
        if shutil.which("opusinfo"):
            info = subprocess.run(["opusinfo", path], capture_output=True, text=True)
            self.assertEqual(info.returncode, 0, info.stdout + info.stderr)
            self.assertIn("Playback length: %dm:%02d.000s" % (duration // 60, duration % 60), info.stdout)
        self.assertGreaterEqual(duration, 1)
        self.assertEqual(granule - 312, duration * 48000)
        # The last page's granule ends the audio: the padding of the last frame is not played.
        channels, rate, samples, _ = read_wav(os.path.join(files, "voice-wav", "%d.wav" % second_id))
        self.assertEqual((channels, rate), (1, 48000))
        self.assertEqual(len(samples), granule - 312)
        if shutil.which("opusdec"):
            ref = os.path.join(self.work, "demo_opusdec.wav")
            subprocess.run(["opusdec", "--quiet", "--rate", "48000", "--no-dither", path, ref], check=True)
            _, _, theirs, _ = read_wav(ref)
            self.assertTrue(theirs)
            self.assertEqual(samples, theirs)


class LeavingTest(VoiceVideoBase):
    """Leaving for the background and quitting end a voice recording without sending it, and
    leaving ends voice playback."""

    def voice_out_files(self):
        folder = os.path.join(self.t.data, "cache", "voice-out")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def start_recording(self):
        self.t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: self.panel_text() == "Recording\u2026 swipe up to lock", 5),
                        self.panel_text())
        self.assertTrue(wait_until(lambda: self.voice_out_files(), 5), "no recording file")
        wait_until(lambda: False, 0.8)

    def test_background_ends_recording_and_playback_unsent(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        self.start_recording()
        t.act({"cmd": "signal", "name": "thumbnail"})
        self.assertTrue(wait_until(lambda: not t.visible("voice_record_bar"), 5))
        self.assertEqual(self.voice_out_files(), [])
        t.act({"cmd": "release"})
        t.act({"cmd": "signal", "name": "fullscreen"})
        wait_until(lambda: False, 1.0)
        self.assertFalse(self.voice_sent(mark))
        self.assertFalse([b for b in self.toasts() if b and b.startswith("Voice message")], self.toasts())

        # A voice playing stops too.
        def voice_row():
            rows = [i for i, r in enumerate(s.rows()) if r.get("media_type") == "voice"]
            if rows:
                return rows[-1]
            s.show_row(0)
            return None
        self.assertTrue(wait_until(lambda: voice_row() is not None, 30), "no voice in the chat")
        s.tap_in_row(voice_row(), "msg_voice_icon")
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_media_state") == 2, 15),
                        (self.list_props(), t.log()[-800:]))
        t.act({"cmd": "signal", "name": "thumbnail"})
        self.assertTrue(wait_until(lambda: self.list_props().get("voice_playing_file_id") == 0, 5),
                        self.list_props())
        self.assertNotEqual(self.list_props().get("voice_media_state"), 2)

    def test_quit_ends_recording_unsent(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        self.start_recording()
        t.try_probe({"cmd": "signal", "name": "quit"})
        self.assertTrue(wait_until(lambda: self.voice_out_files() == [], 10), self.voice_out_files())
        wait_until(lambda: False, 1.0)
        self.assertFalse(self.voice_sent(mark))


class LeavingTheChatTest(VoiceVideoBase):
    """A voice recording or a video-message capture belongs to the chat it started in: going
    back from that chat ends a locked one unsent (the camera stops, its file goes, the toast says
    so), and the next chat opened gets no recording panel or capture box and nothing sent by a
    tap on its button."""

    def voice_out_files(self):
        folder = os.path.join(self.t.data, "cache", "voice-out")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def capture_files(self):
        folder = os.path.join(self.t.data, "cache", "video-notes")
        return sorted(os.path.join(d, n) for d, _, names in os.walk(folder) for n in names)

    def camera_calls(self, call):
        return [e for e in self.t.trace("camapi") if e.get("call") == call]

    def test_locked_recording_then_another_chat(self):
        s, t = self.s, self.t
        maya = self.open_maya()
        sofia = next(int(r["id"]) for r in s.rows(s.CHATS) if r.get("title") == "Sofia Rossi")
        mark = s.requests.mark()
        t.act({"cmd": "drag", "name": "composer_action", "hold": 400, "dx": 0, "dy": -200, "steps": 10})
        self.assertTrue(wait_until(lambda: self.panel_text() == "Recording\u2026 locked (tap to send)", 5),
                        self.panel_text())
        self.assertTrue(wait_until(lambda: self.voice_out_files(), 5), "no recording file")
        wait_until(lambda: False, 1.0)
        t.act({"cmd": "tap", "name": "chat_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 10))
        self.assertTrue(wait_until(lambda: "Voice message discarded" in self.toasts(), 5), self.toasts())
        self.assertEqual(self.voice_out_files(), [])
        self.assertIn("ui: voice recording discarded on leaving chat=%d" % maya, t.log())

        s.open_chat(sofia, title="Sofia Rossi")
        self.assertFalse(t.visible("voice_record_bar"))
        self.assertEqual(self.panel_text(), "")
        # A tap on Sofia's empty composer only switches the mode.
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Video messages" in self.toasts(), 5), self.toasts())
        wait_until(lambda: False, 1.5)
        self.assertEqual(self.voice_sent(mark), [])
        self.assertEqual([r for _, r in s.requests.since(mark, "sendMessage") if r.get("chat_id") == sofia], [])
        self.assertNotIn("ui: send voice", t.log())
        self.assertFalse(t.visible("voice_record_bar"))

        # The button is in video mode now: a locked capture in Sofia's chat, then back.
        t.act({"cmd": "drag", "name": "composer_action", "hold": 400, "dx": 0, "dy": -200, "steps": 10})
        self.assertTrue(wait_until(lambda: self.panel_text() == "Recording video\u2026 locked (tap to send)", 5),
                        self.panel_text())
        self.assertTrue(t.visible("video_note_preview_box"))
        self.assertTrue(wait_until(lambda: self.capture_files(), 5), "no capture file")
        wait_until(lambda: False, 1.0)
        self.shot("capture_locked")
        stops, closes = len(self.camera_calls("camera_stop_video")), len(self.camera_calls("camera_close"))
        t.act({"cmd": "tap", "name": "chat_back"})
        self.assertTrue(wait_until(lambda: t.visible("chat_list_screen"), 10))
        self.assertTrue(wait_until(lambda: "Video message discarded" in self.toasts(), 5), self.toasts())
        self.shot("capture_discarded_list")
        self.assertIn("ui: video_note capture discarded on leaving chat=%d" % sofia, t.log())
        self.assertIn("ui: video_note stop requested send=0 recording=1", self.stderr_text())
        self.assertEqual(len(self.camera_calls("camera_stop_video")), stops + 1)
        self.assertEqual(len(self.camera_calls("camera_close")), closes + 1)
        self.assertEqual(self.capture_files(), [])

        # Maya's chat shows nothing of it, and a tap on her button only switches the mode back.
        s.open_chat(maya, title="Maya Patel")
        self.assertFalse(t.visible("voice_record_bar"))
        self.assertFalse(t.visible("video_note_preview_box"))
        self.assertEqual(self.panel_text(), "")
        self.shot("after_capture_discarded")
        t.act({"cmd": "tap", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Voice messages" in self.toasts(), 5), self.toasts())
        wait_until(lambda: False, 1.5)
        self.assertEqual(self.video_notes_sent(mark), [])
        self.assertEqual(s.requests.since(mark, "sendMessage"), [])
        self.assertFalse(t.visible("video_note_preview_box"))

        # Still in Maya's chat, in either theme.
        self.voice_beyond_its_message(maya)


class LeavingTheChatLightTest(LeavingTheChatTest):
    THEME = "bright"


class CameraFailureTest(VoiceVideoBase):
    """Both units of the camera library failing: the user is told, the toolkit camera takes over,
    records and sends; the failed attempt leaves no capture folder."""
    EXTRA = {"CORVID_CAMAPI_FAIL": "open_front,open_rear"}

    def test_both_units_failing(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "composer_action"})
        t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "Camera: can't open" in self.toasts(), 5), self.toasts())
        self.assertTrue(wait_until(lambda: "ui: video_note captureStarted" in self.stderr_text(), 5),
                        self.stderr_text()[-1500:])
        err = self.stderr_text()
        self.assertIn("ui: video_note camapi open(rear) err=", err)
        self.assertIn("ui: video_note camapi failed; falling back to Cascades camera", err)
        self.assertIn("ui: video_note applySettings=1 requested=288x288 applied=288x288 unit=1", err)
        self.assertTrue(t.visible("video_note_preview_box"))
        self.assertTrue(t.visible("video_note_camera"))
        self.shot("capture_box_camera_control")
        wait_until(lambda: False, 1.0)
        t.act({"cmd": "release"})
        self.assertTrue(wait_until(lambda: self.video_notes_sent(mark), 10), self.stderr_text()[-1500:])
        self.assertEqual(len(self.video_notes_sent(mark)), 1)
        self.assertIn("Sending video message\u2026", self.toasts())
        self.assertFalse(t.visible("video_note_preview_box"))
        folder = os.path.join(t.data, "cache", "video-notes")
        caps = [n for n in os.listdir(folder) if n.startswith("cap-")]
        self.assertEqual(len(caps), 1, caps)
        self.assertEqual(len(os.listdir(os.path.join(folder, caps[0]))), 1)


class CaptureEndedByTheSystemTest(VoiceVideoBase):
    """Leaving the foreground while the toolkit camera records ends the capture without sending:
    the recording is deleted, its folder stays, the capture box goes."""
    EXTRA = {"CORVID_CAMAPI_FAIL": "start_video"}

    def test_background_discards_the_recording(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "composer_action"})
        t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "ui: video_note captureStarted" in self.stderr_text(), 5),
                        self.stderr_text()[-1500:])
        self.assertIn("Video message: capture failed", self.toasts())
        wait_until(lambda: False, 0.8)
        t.act({"cmd": "signal", "name": "thumbnail"})
        self.assertTrue(wait_until(lambda: not t.visible("video_note_preview_box"), 5))
        t.act({"cmd": "release"})
        wait_until(lambda: False, 0.5)
        self.assertFalse(self.video_notes_sent(mark))
        self.assertIn("ui: video_note stop requested send=0 recording=1", self.stderr_text())
        folder = os.path.join(t.data, "cache", "video-notes")
        caps = [n for n in os.listdir(folder) if n.startswith("cap-")]
        self.assertEqual(len(caps), 1, caps)
        self.assertEqual(os.listdir(os.path.join(folder, caps[0])), [])
        self.assertFalse(t.visible("voice_record_bar"))


class CameraFailureLightTest(CameraFailureTest):
    THEME = "bright"


class OwnMovieTest(VoiceVideoBase):
    """Without a fixture the cameras write a movie of their own: moov first, the size applied in
    its track header, the recorded time as its duration; the backend reads both from it."""
    USE_FIXTURE = False

    def check_sent_movie(self, mark, side, least_ms):
        sent = self.video_notes_sent(mark)
        self.assertEqual(len(sent), 1)
        content = sent[0]["input_message_content"]
        path = content["video_note"]["path"]
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[4:8], b"ftyp")
        moov = struct.unpack_from(">I", data, 0)[0]
        self.assertEqual(data[moov + 4:moov + 8], b"moov")
        mvhd = data.index(b"mvhd")
        scale, duration = struct.unpack_from(">II", data, mvhd + 16)
        self.assertEqual(scale, 1000)
        self.assertGreaterEqual(duration, least_ms)
        tkhd = data.index(b"tkhd")
        self.assertEqual(struct.unpack_from(">II", data, tkhd + 4 + 76), (side << 16, side << 16))
        self.assertEqual(content["length"], side)
        self.assertEqual(content["duration"], (duration + 500) // 1000)

    def record(self, ms):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "composer_action"})
        t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: "captureStarted" in self.stderr_text(), 5), self.stderr_text()[-1500:])
        wait_until(lambda: False, ms / 1000.0)
        t.act({"cmd": "release"})
        self.assertTrue(wait_until(lambda: self.video_notes_sent(mark), 10), self.stderr_text()[-1500:])
        return mark


class OwnMovieCamApiTest(OwnMovieTest):
    def test_camera_library_movie(self):
        mark = self.record(2200)
        self.check_sent_movie(mark, 352, 2000)


class OwnMovieCameraControlTest(OwnMovieTest):
    EXTRA = {"CORVID_CAMAPI_RESOLUTIONS": "0x480"}

    def test_camera_control_movie(self):
        mark = self.record(2200)
        self.assertIn("ui: video_note camapi no supported resolutions", self.stderr_text())
        self.check_sent_movie(mark, 288, 2000)


class VideoNoteSizeLimitTest(VoiceVideoBase):
    """The camera writes fast: the size poll stops the capture at 12058624 bytes by itself and
    the clip is sent; the stopped file holds the whole recording, so its size decides between a
    video note (up to 12582912 bytes) and a file."""
    EXTRA = {"CORVID_CAMERA_BYTE_RATE": "8000000"}

    def check_limit(self, content_type, toast):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "tap", "name": "composer_action"})
        t.act({"cmd": "press", "name": "composer_action"})
        def sent():
            return [r for _, r in s.requests.since(mark, "sendMessage")
                    if r.get("input_message_content", {}).get("@type") == content_type]
        self.assertTrue(wait_until(sent, 15), self.stderr_text()[-1500:])
        self.assertFalse(t.visible("video_note_preview_box"))
        t.act({"cmd": "release"})
        self.assertEqual(toast, "Video message is too big; sending as file\u2026" in self.toasts())
        self.assertEqual(len(sent()), 1)


class VideoNoteAtTheLimitTest(VideoNoteSizeLimitTest):
    FIXTURE_BYTES = 12582912

    def test_sent_as_video_note(self):
        self.check_limit("inputMessageVideoNote", False)


class VideoNoteAboveTheLimitTest(VideoNoteSizeLimitTest):
    FIXTURE_BYTES = 12582913

    def test_sent_as_file(self):
        self.check_limit("inputMessageDocument", True)


class VoiceMessageLightTest(VoiceMessageTest):
    THEME = "bright"

    # The light theme holds, looks at the panel and sends; playing a voice is checked in the dark
    # one.
    def test_1_hold_records_release_sends_tap_plays(self):
        s, t = self.s, self.t
        self.open_maya()
        mark = s.requests.mark()
        t.act({"cmd": "press", "name": "composer_action"})
        self.assertTrue(wait_until(lambda: self.panel_text() == "Recording\u2026 swipe up to lock", 5),
                        self.panel_text())
        self.shot("record_panel")
        wait_until(lambda: False, 1.5)
        t.act({"cmd": "release"})
        self.assertTrue(wait_until(lambda: self.voice_sent(mark), 10), "no voice note sent")
        self.check_voice_file(self.voice_sent(mark)[0])


if __name__ == "__main__":
    unittest.main()
