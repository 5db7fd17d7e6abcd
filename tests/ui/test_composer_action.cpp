// The action button's icon and hold-to-record gesture against a fake recorder and clock, and
// the emoji panel.
#include "composer_test_support.h"

#include "conversation/composer/composer_area.h"
#include "conversation/composer/composer_metrics.h"
#include "conversation/composer/composer_text.h"
#include "event_link/command_lines.h"
#include "ui_kit/app_fonts.h"
#include "conversation/composer/emoji_lists.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <bb/cascades/color.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/pane.h>
#include <corvid/probe/probe.h>

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QFileInfo>

using namespace composer_test;
using bb::cascades::PropagationPhase;
using bb::cascades::TouchType;

namespace {

using ComposerAction = ComposerFixture;

QString iconName(ComposerController &c) {
    return QFileInfo(c.area().composerActionIcon->property("composer_icon_path").toString()).fileName();
}

// What one press does, from the press to the release, with time stepped in between.
struct Press {
    const char *name;
    QString typed;
    bool videoMode;
    int heldMs;       // before the release or the move
    float moveDy;     // a move this far (0: none) after heldMs
    float releaseDx;  // where the finger is released, from the press
    bool cancel;      // the system takes the touch away instead of a release
    // Expected:
    int voiceStarts, voiceStops;
    int sendvoiceLines;
    bool stillRecording;
    QString toast;  // the last toast ("" when none is expected after the press)
};

TEST_F(ComposerAction, HoldGestureTable) {
    const Press presses[] = {
        {"quick tap toggles to video", "", false, 50, 0, 0, false, 0, 0, 0, false, "Video messages"},
        {"quick tap toggles back", "", true, 50, 0, 0, false, 0, 0, 0, false, "Voice messages"},
        {"199 ms is still a tap", "", false, 199, 0, 0, false, 0, 0, 0, false, "Video messages"},
        {"quick drag away is nothing", "", false, 50, 0, 21, false, 0, 0, 0, false, ""},
        {"hold records, release sends", "", false, 200, 0, 0, false, 1, 1, 1, false, "Recording voice\u2026"},
        {"hold then cancel discards", "", false, 300, 0, 0, true, 1, 1, 0, false, "Recording voice\u2026"},
        {"slide up exactly 80 does not lock", "", false, 300, -80, 0, false, 1, 1, 1, false, "Recording voice\u2026"},
        {"slide up beyond 80 locks", "", false, 300, -81, 0, false, 1, 0, 0, true, "Recording voice\u2026"},
        {"text in the composer never arms", "hi", false, 500, 0, 0, false, 0, 0, 0, false, ""},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.name);
        ComposerRig f;
        f.composer->recording().setVideoNoteMode(p.videoMode);
        f.text().setText(p.typed);
        f.part.lines.clear();
        f.touch(TouchType::Down, 100, 500);
        f.holdTimer->advance(p.heldMs);
        if (p.moveDy != 0) f.touch(TouchType::Move, 100, 500 + p.moveDy);
        if (p.cancel)
            f.touch(TouchType::Cancel, 100 + p.releaseDx, 500 + p.moveDy);
        else
            f.touch(TouchType::Up, 100 + p.releaseDx, 500 + p.moveDy);
        EXPECT_EQ(f.recorder->voiceStarts, p.voiceStarts);
        EXPECT_EQ(f.recorder->voiceStops, p.voiceStops);
        int sendvoice = 0;
        for (const QString &line : f.part.lines) sendvoice += line.startsWith(QStringLiteral("sendvoice64 ")) ? 1 : 0;
        EXPECT_EQ(sendvoice, p.sendvoiceLines);
        EXPECT_EQ(f.composer->voiceRecording(), p.stillRecording);
        if (p.toast.isEmpty())
            EXPECT_TRUE(f.part.toasts.isEmpty()) << f.part.toasts.join(",").toStdString();
        else
            EXPECT_EQ(f.part.toasts.value(f.part.toasts.size() - 1), p.toast);
        EXPECT_FALSE(f.holdTimer->isActive());
        EXPECT_FALSE(f.composer->recording().actionPressed());
    }
}

TEST_F(ComposerAction, LockedRecordingIsSentByTheNextPressWhateverItIs) {
    putPreview(12, QStringLiteral("q"));
    composer->setReplyToMessageId(12);
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(200);
    EXPECT_EQ(composer->area().voiceRecordLabel->text(), QStringLiteral("Recording\u2026 swipe up to lock"));
    EXPECT_FALSE(text().isEditable());
    EXPECT_EQ(iconName(*composer), QStringLiteral("ic_microphone_mute.png"));
    // The panel's lock box shows while recording; its padlock is dimmed until locked.
    const ComposerArea &area = composer->area();
    EXPECT_TRUE(area.voiceLockBox->isVisible());
    EXPECT_FLOAT_EQ(area.voiceLockBox->opacity(), 1.0f);
    EXPECT_FLOAT_EQ(area.voiceLockIcon->opacity(), 0.85f);
    EXPECT_GT(area.voiceLockBox->property("lock_box_size").toFloat(), 0.0f);
    touch(TouchType::Move, 100, 400);
    EXPECT_TRUE(composer->recording().recordLocked());
    EXPECT_EQ(composer->area().voiceRecordLabel->text(), QStringLiteral("Recording\u2026 locked (tap to send)"));
    EXPECT_TRUE(area.voiceLockBox->isVisible());
    EXPECT_FLOAT_EQ(area.voiceLockIcon->opacity(), 1.0f);
    touch(TouchType::Up, 100, 400);
    EXPECT_TRUE(composer->voiceRecording());
    EXPECT_TRUE(composer->area().voiceRecordBar->isVisible());
    // A later press that is cancelled still sends the locked recording.
    touch(TouchType::Down, 10, 10);
    touch(TouchType::Cancel, 300, 300);
    EXPECT_FALSE(composer->voiceRecording());
    ASSERT_EQ(part.lines.size(), 1);
    EXPECT_EQ(part.lines.first(), QStringLiteral("sendvoice64 42 12 ") +
                                      corvid::commandBase64(recorder->voiceClip.path) + QStringLiteral(" 3"));
    EXPECT_EQ(composer->replyToMessageId(), 0);
    EXPECT_FALSE(composer->area().voiceRecordBar->isVisible());
    EXPECT_FALSE(area.voiceLockBox->isVisible());
    EXPECT_TRUE(text().isEditable());
}

// A voice recording belongs to the chat and the reply target of its start: leaving the chat
// ends it unsent (its file goes, the user is told), nothing reaches the next chat, and a reply
// chosen while recording does not move it.
TEST_F(ComposerAction, VoiceRecordingStaysWithTheChatItStartedIn) {
    putPreview(12, QStringLiteral("q"));
    composer->setReplyToMessageId(12);
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(200);
    touch(TouchType::Move, 100, 400);
    touch(TouchType::Up, 100, 400);
    ASSERT_TRUE(composer->recording().recordLocked());
    // Back to the chat list, then another chat.
    composer->resetForChat();
    chat.currentChatId = 0;
    EXPECT_FALSE(composer->voiceRecording());
    EXPECT_EQ(recorder->voiceStops, 1);
    EXPECT_FALSE(composer->area().voiceRecordBar->isVisible());
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Voice message discarded"));
    EXPECT_FALSE(QFile::exists(recorder->voiceClip.path));
    EXPECT_TRUE(text().isEditable());
    chat.currentChatId = 43;
    composer->resetForChat();
    // A tap on the next chat's button only switches the mode.
    touch(TouchType::Down, 100, 500);
    touch(TouchType::Up, 100, 500);
    EXPECT_TRUE(part.lines.isEmpty()) << part.lines.join(",").toStdString();
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Video messages"));
    EXPECT_EQ(recorder->voiceStarts, 1);
    composer->recording().setVideoNoteMode(false);

    // The reply target is the one of the start, also when another is chosen meanwhile.
    part.toasts.clear();
    putPreview(7, QStringLiteral("first"));
    putPreview(8, QStringLiteral("second"));
    composer->setReplyToMessageId(7);
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(200);
    composer->setReplyToMessageId(8);
    touch(TouchType::Up, 100, 500);
    ASSERT_EQ(part.lines.size(), 1);
    EXPECT_EQ(part.lines.first(), QStringLiteral("sendvoice64 43 7 ") +
                                      corvid::commandBase64(recorder->voiceClip.path) + QStringLiteral(" 3"));

    // A press still waiting for its hold when the chat is left starts nothing.
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(100);
    composer->resetForChat();
    holdTimer->advance(200);
    EXPECT_EQ(recorder->voiceStarts, 2);
    EXPECT_FALSE(composer->voiceRecording());
}

// A video-message capture belongs to the chat it started in: leaving that chat (back, another
// chat, a comment thread all reset the composer) ends it unsent whatever stage it is in, the user
// is told, and neither the finger lifting afterwards nor a tap in the next chat sends anything.
TEST_F(ComposerAction, VideoCaptureEndsUnsentWhenItsChatIsLeft) {
    const struct {
        const char *name;
        bool cameraRecording;
        bool locked;
        bool fingerDown;  // the finger still holds the button when the chat is left
    } cases[] = {
        {"locked while recording", true, true, false},
        {"held while recording", true, false, true},
        {"held while the camera opens", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerRig f;
        f.recorder->camera = true;
        f.composer->recording().setVideoNoteMode(true);
        f.touch(TouchType::Down, 100, 500);
        f.holdTimer->advance(200);
        if (c.cameraRecording) {
            f.recorder->cameraRecording = true;
            f.recorder->reportChange();
        }
        if (c.locked) {
            f.touch(TouchType::Move, 100, 400);
            f.touch(TouchType::Up, 100, 400);
            ASSERT_EQ(f.composer->area().voiceRecordLabel->text(),
                      QStringLiteral("Recording video\u2026 locked (tap to send)"));
        }
        ASSERT_TRUE(f.composer->videoNoteCapturing());
        f.part.toasts.clear();

        f.composer->resetForChat();
        f.chat.currentChatId = 0;
        EXPECT_EQ(f.recorder->stopSends, QList<bool>{false});
        EXPECT_FALSE(f.composer->videoNoteCapturing());
        EXPECT_FALSE(f.composer->recording().recordLocked());
        EXPECT_FALSE(f.composer->area().voiceRecordBar->isVisible());
        EXPECT_EQ(f.part.toasts, QStringList{QStringLiteral("Video message discarded")});
        EXPECT_TRUE(f.part.logLines.join(QString()).contains(
            QStringLiteral("ui: video_note capture discarded on leaving chat=42")));
        if (c.fingerDown) f.touch(TouchType::Up, 100, 500);

        // Sofia's chat: a tap on her empty composer only switches the mode.
        f.chat.currentChatId = 43;
        f.composer->resetForChat();
        f.touch(TouchType::Down, 100, 500);
        f.touch(TouchType::Up, 100, 500);
        EXPECT_EQ(f.part.toasts.last(), QStringLiteral("Voice messages"));
        EXPECT_EQ(f.recorder->stopSends, QList<bool>{false});
        EXPECT_EQ(f.recorder->videoStarts, 1);
        EXPECT_TRUE(f.part.lines.isEmpty()) << f.part.lines.join('|').toStdString();
        // A second leave has nothing left to discard.
        f.part.toasts.clear();
        f.composer->resetForChat();
        EXPECT_TRUE(f.part.toasts.isEmpty());
    }
}

// Every packet counts 960 samples (20 ms): the length decides between "too short" and the
// duration sent, rounded to the nearest second with halves up and never 0.
TEST_F(ComposerAction, RecordingLengthGivesTheDurationSent) {
    const struct {
        int packets;  // -1: the length is unknown
        QString error;
        QString sentDuration;  // empty: nothing sent
        QString toast;
    } cases[] = {
        {2, {}, {}, QStringLiteral("Voice message: too short")},
        {3, {}, QStringLiteral("1"), {}},
        {74, {}, QStringLiteral("1"), {}},
        {75, {}, QStringLiteral("2"), {}},
        {500, QStringLiteral("voice_rec: capture failed"), {}, QStringLiteral("Voice message: recording error")},
        {500, QStringLiteral("voice_rec: recorder did not stop"), {}, QStringLiteral("Voice message: recording error")},
        // Too short wins over the recorder's failure: the first packet never made it.
        {0, QStringLiteral("voice_rec: opus_encode failed err=-1"), {}, QStringLiteral("Voice message: too short")},
        {2,
         QStringLiteral("voice_rec: ogg write failed: ogg: write failed"),
         {},
         QStringLiteral("Voice message: too short")},
        // A recorder that did not stop has no known length: its failure is what the user hears of.
        {-1, QStringLiteral("voice_rec: recorder did not stop"), {}, QStringLiteral("Voice message: recording error")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packets);
        part.lines.clear();
        part.toasts.clear();
        part.logLines.clear();
        recorder->voiceClip.sampleCount = c.packets < 0 ? -1 : c.packets * 960;
        recorder->voiceClip.error = c.error;
        touch(TouchType::Down, 100, 500);
        holdTimer->advance(250);
        touch(TouchType::Up, 100, 500);
        if (c.sentDuration.isEmpty()) {
            EXPECT_TRUE(part.lines.isEmpty());
            EXPECT_EQ(part.toasts.value(part.toasts.size() - 1), c.toast);
            EXPECT_FALSE(QFile::exists(recorder->voiceClip.path)) << "a recording not sent is deleted";
        } else {
            ASSERT_EQ(part.lines.size(), 1);
            EXPECT_TRUE(part.lines.first().endsWith(QLatin1Char(' ') + c.sentDuration))
                << part.lines.first().toStdString();
            EXPECT_TRUE(QFile::exists(recorder->voiceClip.path)) << "the sent file stays";
        }
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(part.logLines.contains(c.error + QLatin1Char('\n')));
        }
    }
}

TEST_F(ComposerAction, FailedOrShortRecordingsSendNothing) {
    recorder->voiceClip.sampleCount = 40 * 48;
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(250);
    touch(TouchType::Up, 100, 500);
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Voice message: too short"));

    // A stop without sending (the application leaving the foreground) deletes the file quietly.
    recorder->voiceClip.sampleCount = 3000 * 48;
    part.toasts.clear();
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(250);
    part.toasts.clear();
    composer->stopVoiceRecording(false);
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_TRUE(part.toasts.isEmpty());
    EXPECT_FALSE(QFile::exists(recorder->voiceClip.path));
    touch(TouchType::Up, 100, 500);
    part.toasts.clear();

    // No microphone: the hold starts nothing, and the release counts as a tap.
    recorder->voiceStartOk = false;
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(250);
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Microphone: failed to start recording"));
    touch(TouchType::Up, 100, 500);
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Video messages"));

    // Video messages without a camera.
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(250);
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Camera: unavailable"));
    EXPECT_EQ(recorder->videoStarts, 0);
    touch(TouchType::Up, 100, 500);
    EXPECT_TRUE(part.lines.isEmpty());
}

// Leaving for the background, quitting (which leaves the foreground too) and a low-memory
// warning end a voice recording or a video-message capture, locked or not, without sending it
// and without a toast; a voice recording's file goes.
TEST(ComposerLifecycle, BackgroundQuitAndLowMemoryDiscardRecordingAndCapture) {
    const struct {
        const char *name;
        bool lowMemory;  // else the foreground handlers are told false
        bool video;
        bool locked;
    } cases[] = {
        {"background, voice", false, false, false},        {"background, locked voice", false, false, true},
        {"low memory, voice", true, false, false},         {"low memory, locked voice", true, false, true},
        {"background, video message", false, true, false}, {"low memory, video message", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerRig f;
        f.recorder->camera = true;
        f.composer->recording().setVideoNoteMode(c.video);
        f.touch(TouchType::Down, 100, 500);
        f.holdTimer->advance(200);
        if (c.video) {
            f.recorder->cameraRecording = true;
            f.recorder->reportChange();
        }
        if (c.locked) f.touch(TouchType::Move, 100, 400);
        ASSERT_TRUE(c.video ? f.composer->videoNoteCapturing() : f.composer->voiceRecording());
        ASSERT_EQ(f.composer->recording().recordLocked(), c.locked);
        f.part.toasts.clear();
        if (c.lowMemory) {
            ASSERT_FALSE(f.part.lowMemory.empty());
            f.part.fireLowMemory();
        } else {
            ASSERT_FALSE(f.part.foreground.empty());
            f.part.fireForeground(false);
        }
        EXPECT_FALSE(f.composer->voiceRecording());
        EXPECT_FALSE(f.composer->videoNoteCapturing());
        EXPECT_EQ(f.recorder->voiceStops, c.video ? 0 : 1);
        EXPECT_EQ(f.recorder->stopSends, c.video ? QList<bool>{false} : QList<bool>{});
        if (!c.video) {
            EXPECT_FALSE(QFile::exists(f.recorder->voiceClip.path));
        }
        EXPECT_FALSE(f.composer->area().voiceRecordBar->isVisible());
        // The finger still on the button sends nothing when it lifts.
        f.touch(TouchType::Up, 100, c.locked ? 400 : 500);
        EXPECT_TRUE(f.part.lines.isEmpty()) << f.part.lines.join('|').toStdString();
        EXPECT_TRUE(f.part.toasts.isEmpty()) << f.part.toasts.join('|').toStdString();
    }
}

// The release stops the capture; it asks for the clip only when the camera records by then.
TEST_F(ComposerAction, VideoCaptureReleasedBeforeTheCameraRecordsIsNotSent) {
    recorder->camera = true;
    composer->recording().setVideoNoteMode(true);
    composer->setReplyToMessageId(7);
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(200);
    EXPECT_TRUE(composer->videoNoteCapturing());
    EXPECT_EQ(recorder->videoTarget, qMakePair(qint64(42), qint64(7)));
    EXPECT_EQ(composer->area().voiceRecordLabel->text(), QStringLiteral("Opening camera\u2026"));
    touch(TouchType::Up, 100, 500);
    EXPECT_EQ(recorder->stopSends, QList<bool>{false});
    EXPECT_FALSE(composer->videoNoteCapturing());
    EXPECT_FALSE(composer->area().voiceRecordBar->isVisible());

    touch(TouchType::Down, 100, 500);
    holdTimer->advance(200);
    recorder->cameraRecording = true;
    recorder->reportChange();
    EXPECT_EQ(composer->area().voiceRecordLabel->text(), QStringLiteral("Recording video\u2026 swipe up to lock"));
    touch(TouchType::Up, 100, 500);
    EXPECT_EQ(recorder->stopSends, (QList<bool>{false, true}));
    EXPECT_TRUE(part.lines.isEmpty());  // the clip is sent when the capture hands it over
}

// A capture that ends by itself (a limit) while the button is still held: the release afterwards
// neither stops anything nor switches the mode.
TEST_F(ComposerAction, CaptureEndingDuringTheHoldLeavesTheReleaseIdle) {
    recorder->camera = true;
    composer->recording().setVideoNoteMode(true);
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(200);
    recorder->cameraRecording = true;
    recorder->capturing = false;
    recorder->reportChange();
    EXPECT_FALSE(composer->videoNoteCapturing());
    touch(TouchType::Up, 100, 500);
    EXPECT_TRUE(recorder->stopSends.isEmpty());
    EXPECT_TRUE(composer->recording().videoNoteMode());
    EXPECT_TRUE(part.toasts.isEmpty());
}

// Up to 12582912 bytes a recorded clip is a video note; above it goes as a file, with a toast and
// a log line. The reply target is the one taken at the start; the reply is cleared and the list
// scrolled only when the capturing chat is still open.
TEST_F(ComposerAction, RecordedClipGoesAsVideoNoteOrFile) {
    const struct {
        qint64 bytes;
        qint64 chatId, replyId;
        QString command;
        QString toast;
        bool sameChat;
    } cases[] = {
        {12582912, 42, 0, QStringLiteral("sendvideonote64 42 "), QStringLiteral("Sending video message\u2026"), true},
        {12582912, 42, 9, QStringLiteral("sendvideonote64 42 9 "), QStringLiteral("Sending video message\u2026"), true},
        {12582913, 42, 0, QStringLiteral("sendfile64 42 "),
         QStringLiteral("Video message is too big; sending as file\u2026"), true},
        {12582913, 77, 5, QStringLiteral("sendfile64 77 5 "),
         QStringLiteral("Video message is too big; sending as file\u2026"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        QFile clip(recorder->folder.filePath(QStringLiteral("VID_%1.mp4").arg(c.bytes)));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        ASSERT_TRUE(clip.resize(c.bytes));
        clip.close();
        composer->setReplyToMessageId(3);
        part.lines.clear();
        part.toasts.clear();
        part.logLines.clear();
        scrolls = 0;
        recorder->handOver(c.chatId, c.replyId, QStringLiteral("file://") + clip.fileName());
        EXPECT_EQ(part.lines, QStringList{c.command + corvid::commandBase64(clip.fileName())});
        EXPECT_EQ(part.toasts, QStringList{c.toast});
        EXPECT_EQ(
            part.logLines.join(QString()).contains(QStringLiteral("ui: video_note too big (%1 bytes)").arg(c.bytes)),
            c.bytes > 12582912);
        EXPECT_EQ(composer->replyToMessageId(), c.sameChat ? 0 : 3);
        EXPECT_EQ(scrolls, c.sameChat ? 1 : 0);
    }
    // A clip gone by the time it is sent: nothing goes out, and the user is told.
    part.lines.clear();
    part.toasts.clear();
    recorder->handOver(42, 0, recorder->folder.filePath(QStringLiteral("gone.mp4")));
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Message not sent: file not found")});
    EXPECT_TRUE(part.logLines.last().startsWith(QStringLiteral("ui: video_note missing file: ")));
}

QVariantMap sendRefused(const char *action, qint64 chatId, const QString &path, const char *error) {
    return QVariantMap{
        {"type", "send_refused"}, {"action", action}, {"chat_id", chatId}, {"path", path}, {"error", error}};
}

// A voice or video message whose file the backend finds gone when it reads the line is told
// once, and its reply target comes back; refusals of other sends (another chat, path or command,
// a share) are not these messages'.
TEST_F(ComposerAction, RecordingsTheBackendRefusesAreToldAndTheirReplyComesBack) {
    putPreview(12, QStringLiteral("q"));
    composer->setReplyToMessageId(12);
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(250);
    touch(TouchType::Up, 100, 500);
    ASSERT_EQ(part.lines.size(), 1);
    const QString voice = recorder->voiceClip.path;
    EXPECT_EQ(composer->replyToMessageId(), 0);

    QFile clip(recorder->folder.filePath(QStringLiteral("VID_1.mp4")));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("mp4");
    clip.close();
    recorder->handOver(42, 9, clip.fileName());
    ASSERT_EQ(part.lines.size(), 2);
    part.toasts.clear();

    part.deliver(sendRefused("sendvoice64", 43, voice, "no_such_file"));
    part.deliver(sendRefused("sendvoice64", 42, voice + "x", "no_such_file"));
    part.deliver(sendRefused("sendfile64", 42, voice, "no_such_file"));
    part.deliver(sendRefused("sendvideonote64", 42, voice, "no_such_file"));
    EXPECT_TRUE(part.toasts.isEmpty());

    part.deliver(sendRefused("sendvoice64", 42, voice, "no_such_file"));
    EXPECT_EQ(part.toasts, QStringList{QStringLiteral("Message not sent: file not found")});
    EXPECT_EQ(composer->replyToMessageId(), 12);
    EXPECT_TRUE(part.logLines.contains(QStringLiteral("ui: sendvoice64 refused chat=42 reason=no_such_file\n")));
    part.deliver(sendRefused("sendvoice64", 42, voice, "no_such_file"));
    EXPECT_EQ(part.toasts.size(), 1) << "told once";

    // The reply target chosen since stays.
    part.deliver(sendRefused("sendvideonote64", 42, clip.fileName(), "forbidden_path"));
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Message not sent: file not allowed"));
    EXPECT_EQ(composer->replyToMessageId(), 12);
    composer->clearReply();
    // Not the second time.
    part.deliver(sendRefused("sendvideonote64", 42, clip.fileName(), "forbidden_path"));
    EXPECT_EQ(part.toasts.size(), 2);
    EXPECT_EQ(composer->replyToMessageId(), 0);

    // A voice file gone before the line is made is told as well.
    recorder->voiceClip.path = recorder->folder.filePath(QStringLiteral("no such folder/voice_2.ogg"));
    part.lines.clear();
    touch(TouchType::Down, 100, 500);
    holdTimer->advance(250);
    touch(TouchType::Up, 100, 500);
    EXPECT_TRUE(part.lines.isEmpty());
    EXPECT_EQ(part.toasts.last(), QStringLiteral("Message not sent: file not found"));
}

TEST_F(ComposerAction, TapSendsTextOrEditAndOtherPhasesAreIgnored) {
    text().setText(QStringLiteral(" hi "));
    touch(TouchType::Down, 100, 500, PropagationPhase::Bubbling);
    touch(TouchType::Up, 100, 500, PropagationPhase::Bubbling);
    EXPECT_TRUE(part.lines.isEmpty());
    touch(TouchType::Down, 100, 500);
    touch(TouchType::Up, 120, 480);
    EXPECT_EQ(part.lines, QStringList{QStringLiteral("send64 42 aGk=")});

    // While editing a long press never records and its release sends the edit.
    putRow(ownTextRow(5, QStringLiteral("same")));
    composer->startEditMessage(5);
    touch(TouchType::Down, 100, 500);
    EXPECT_FALSE(holdTimer->isActive());
    touch(TouchType::Up, 100, 500);
    EXPECT_EQ(part.lines.last(), QStringLiteral("edit64 42 5 c2FtZQ=="));
    EXPECT_EQ(recorder->voiceStarts, 0);
}

TEST_F(ComposerAction, IconFollowsRecordingEditTextAndMode) {
    EXPECT_EQ(iconName(*composer), QStringLiteral("ic_microphone_unmute.png"));
    text().setText(QStringLiteral("x"));
    EXPECT_EQ(iconName(*composer), QStringLiteral("send.png"));
    text().setText(QString());
    composer->recording().toggleComposerVideoNoteMode();
    EXPECT_EQ(iconName(*composer), QStringLiteral("ic_video.png"));
    look.setDarkTheme(false);
    composer->recording().toggleComposerVideoNoteMode();
    composer->applyLook(look);
    EXPECT_EQ(iconName(*composer), QStringLiteral("ii_microphone_unmute.png"));
    putRow(ownTextRow(5, QString()));
    composer->startEditMessage(5);
    EXPECT_EQ(iconName(*composer), QStringLiteral("send.png"));
}

// The mean grey of the padlock's own (opaque) pixels, and how many there are.
std::pair<int, int> padlockGrey(const QImage &icon) {
    long sum = 0;
    int n = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb px = icon.pixel(x, y);
            if (qAlpha(px) < 128) continue;
            sum += qGray(px);
            ++n;
        }
    return {n ? int(sum / n) : -1, n};
}

TEST_F(ComposerAction, ThePadlockReadsOnTheLockBoxInBothThemes) {
    ComposerArea &area = composer->area();
    // Dark theme: the icon file as it is, white on the translucent box.
    const auto [darkGrey, darkPixels] = padlockGrey(area.voiceLockIcon->currentImage());
    ASSERT_GT(darkPixels, 0) << "no padlock image";
    EXPECT_GT(darkGrey, 200);
    EXPECT_TRUE(area.voiceLockIcon->imageSource().toLocalFile().endsWith(QStringLiteral("cs_ev_pad_lock2.png")));

    // Bright theme: the same shape in the theme's text colour; the box keeps its colour.
    const unsigned box = area.voiceLockBox->background().argb();
    look.setDarkTheme(false);
    composer->applyLook(look);
    const auto [brightGrey, brightPixels] = padlockGrey(area.voiceLockIcon->currentImage());
    EXPECT_EQ(brightPixels, darkPixels) << "the padlock changed shape";
    EXPECT_LT(brightGrey, 100);
    EXPECT_EQ(area.voiceLockBox->background().argb(), 0x22000000u);

    // And back.
    look.setDarkTheme(true);
    composer->applyLook(look);
    EXPECT_GT(padlockGrey(area.voiceLockIcon->currentImage()).first, 200);
    EXPECT_EQ(area.voiceLockBox->background().argb(), box);
}

TEST(EmojiLists, KindsHoldTheirEmoji) {
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral("smileys")).size(), 82);
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral("animals")).size(), 88);
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral(" Food ")).size(), 84);
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral("symbols")).size(), 73);
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral("other")), emoji_list_for_kind(QStringLiteral("smileys")));
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral("food")).first(), QStringLiteral("\U0001F34F"));
    // Variation selectors stay on their entries.
    EXPECT_EQ(emoji_list_for_kind(QStringLiteral("symbols")).first(), QStringLiteral("\u2764\uFE0F"));
}

// The emoji button's face is a one-colour glyph under the application's fonts (whose colour
// emoji font would otherwise draw it as a yellow picture): the accent of an open panel shows.
TEST_F(ComposerAction, TheEmojiButtonShowsThePanelOpenInItsColour) {
    const QFont before = QApplication::font();
    QFont appFont = before;
    appFont.setFamilies(application_font_families());
    QApplication::setFont(appFont);
    ComposerRig rig;
    bb::cascades::Label *label = rig.composer->area().emojiButtonLabel;
    label->resize(90, 90);
    const auto accentPixels = [label] {
        const QImage image = label->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && c.blue() > 200 && c.red() < 90 && c.green() > 90 && c.green() < 160) ++count;
            }
        return count;
    };
    EXPECT_LT(accentPixels(), 5) << "closed: the text colour";
    rig.composer->emoji().onEmojiTap(nullptr);
    ASSERT_TRUE(rig.composer->area().emojiPanel->isVisible());
    EXPECT_GT(accentPixels(), 40) << "open: the accent colour";
    QApplication::setFont(before);
}

TEST_F(ComposerAction, EmojiPanelTabsAndInsertion) {
    ComposerArea &a = composer->area();
    EXPECT_FALSE(a.emojiPanel->isVisible());
    EXPECT_EQ(a.emojiModel->size(), 82);
    composer->emoji().onEmojiTap(nullptr);
    EXPECT_TRUE(a.emojiPanel->isVisible());
    EXPECT_EQ(a.emojiButtonLabel->textStyle()->color().argb(), 0xFF2B7CFFu);

    emit a.emojiTabTaps.at(2)->tapped(nullptr);  // "Food"
    EXPECT_EQ(composer->emoji().kind(), QStringLiteral("food"));
    ASSERT_EQ(a.emojiModel->size(), 84);
    EXPECT_TRUE(a.emojiTabUnderlines.at(2)->isVisible());
    EXPECT_FALSE(a.emojiTabUnderlines.at(0)->isVisible());

    text().setText(QStringLiteral("Lunch: "));
    const int pizza = emoji_list_for_kind(QStringLiteral("food")).indexOf(QStringLiteral("\U0001F355"));
    ASSERT_GE(pizza, 0);
    emit a.emojiListView->triggered(QVariantList{pizza});
    EXPECT_EQ(typed(), QStringLiteral("Lunch: \U0001F355"));
    EXPECT_TRUE(a.emojiPanel->isVisible());

    composer->emoji().onEmojiTap(nullptr);
    EXPECT_FALSE(a.emojiPanel->isVisible());
    EXPECT_EQ(a.emojiButtonLabel->textStyle()->color().argb(), 0xFFFFFFFFu);

    // Not while recording.
    text().setText(QString());
    touch(TouchType::Down, 1, 1);
    holdTimer->advance(200);
    ASSERT_TRUE(composer->voiceRecording());
    composer->emoji().onEmojiTap(nullptr);
    EXPECT_FALSE(a.emojiPanel->isVisible());
}

TEST_F(ComposerAction, SendClosesTheEmojiPanel) {
    composer->emoji().onEmojiTap(nullptr);
    text().setText(QStringLiteral("x"));
    composer->onSendMessage();
    EXPECT_FALSE(composer->area().emojiPanel->isVisible());
}

// The composer area alone at the bottom of a window of a phone's width, built at one interface
// scale and theme; the recording bar and its lock box are shown.
struct AreaAtScale {
    AreaAtScale(float scale, bool dark) {
        app();
        qputenv("CORVID_UI_SCALE", QByteArray::number(scale));
        look.detectUiScale(false, [](const QString &) {});
        qunsetenv("CORVID_UI_SCALE");
        look.setDarkTheme(dark);
        area = std::make_unique<ComposerArea>(look, qEnvironmentVariable("CORVID_PROGRAM_DIR"));
        auto *root = rootWithComposer(*area, kWidth, 1280);
        root->setBackground(bb::cascades::Color::fromARGB(dark ? 0xFF121212 : 0xFFF8F8F8));
        area->voiceRecordBar->setVisible(true);
        area->voiceLockBox->setVisible(true);
        auto *page = new bb::cascades::Page();
        page->setContent(root);
        app()->setScene(page);
        widget_test::settleLayout();
    }
    ~AreaAtScale() {
        area.reset();
        app()->setScene(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QRect frame(QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
    QImage window() const {
        return area->composerRow->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The bounds of what is drawn in `box` in a colour far from the box's own (at its corner).
    static QRect ink(const QImage &image, const QRect &box) {
        const QRgb plain = image.pixel(box.topLeft() + QPoint(1, 1));
        QRect found;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (std::abs(qRed(p) - qRed(plain)) + std::abs(qGreen(p) - qGreen(plain)) +
                        std::abs(qBlue(p) - qBlue(plain)) >
                    90)
                    found |= QRect(x, y, 1, 1);
            }
        return found;
    }

    static constexpr int kWidth = 768;
    FakePart part;
    Look look{QString(), part.dir.path()};
    std::unique_ptr<ComposerArea> area;
};

// Small, the automatic scale of a 768 by 1280 screen, normal, Large and an override of 1.3.
const float kScales[] = {0.6f, 0.83f, 1.0f, 1.15f, 1.3f};

TEST(ComposerLooks, TheActionIconIsCentredAtNinetyFivePercentOfItsButton) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        AreaAtScale a(scale, true);
        const float B = composer_metrics(a.look.uiScale()).B;
        const QRect button = AreaAtScale::frame(a.area->composerActionButton);
        const QRect icon = AreaAtScale::frame(a.area->composerActionIcon);
        EXPECT_NEAR(button.width(), B, 1.0);
        EXPECT_NEAR(icon.width(), 0.95 * B, 1.0);
        EXPECT_NEAR(icon.height(), 0.95 * B, 1.0);
        EXPECT_NEAR(icon.center().x(), button.center().x(), 1.0);
        EXPECT_NEAR(icon.center().y(), button.center().y(), 1.0);
    }
}

// The lock box shows its whole padlock, shackle and body, inside the box at every scale.
TEST(ComposerLooks, TheLockBoxShowsItsWholePadlockAtEveryScale) {
    for (const bool dark : {true, false}) {
        for (const float scale : kScales) {
            SCOPED_TRACE(::testing::Message() << scale << (dark ? " dark" : " bright"));
            AreaAtScale a(scale, dark);
            const QRect box = AreaAtScale::frame(a.area->voiceLockBox);
            const float L = composer_metrics(a.look.uiScale()).L;
            ASSERT_NEAR(box.width(), L, 1.0);
            const QRect drawn = AreaAtScale::ink(a.window(), box);
            ASSERT_FALSE(drawn.isEmpty()) << "no padlock";
            // Drawn to fit the box's 0.9 L image: a margin on every side, nothing cut at the
            // image's edges, and the padlock as tall as its drawing is in the file (about
            // two thirds of it).
            const QRect image = AreaAtScale::frame(a.area->voiceLockIcon);
            EXPECT_GT(drawn.top(), image.top());
            EXPECT_LT(drawn.bottom(), image.bottom());
            EXPECT_GT(drawn.left(), image.left());
            EXPECT_LT(drawn.right(), image.right());
            EXPECT_GE(drawn.height(), 0.6 * image.height());
        }
    }
}

// In video-message mode the action button shows a camera, the widest of its icons: it stays
// inside its image, clear of the screen's right edge.
TEST(ComposerLooks, TheVideoModeCameraKeepsAMarginToTheScreensEdge) {
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        AreaAtScale a(scale, true);
        a.area->composerActionIcon->setImageSource(QUrl::fromLocalFile(a.area->videoIconPath));
        widget_test::settleLayout();
        const QRect button = AreaAtScale::frame(a.area->composerActionButton);
        ASSERT_EQ(button.right(), AreaAtScale::kWidth - 1);
        // Inside the button's own pixels: the text field touches its left edge.
        const QRect drawn = AreaAtScale::ink(a.window(), button.adjusted(1, 1, -1, -1));
        ASSERT_FALSE(drawn.isEmpty()) << "no camera";
        EXPECT_GE(AreaAtScale::kWidth - 1 - drawn.right(), 5) << "the camera runs to x " << drawn.right();
        EXPECT_GE(drawn.left() - button.left(), 5);
    }
}

// Pictures of the bars and the panel in both themes, for a person to look at.
TEST(ComposerPictures, SavesTheReplyAndEditBarsAndTheEmojiPanel) {
    const QString dir = widget_test::artifactsDir();
    for (bool dark : {true, false}) {
        ComposerRig rig;
        rig.look.setDarkTheme(dark);
        rig.composer->applyLook(rig.look);
        auto *root = rootWithComposer(rig.composer->area(), 720, 1280);
        root->setBackground(bb::cascades::Color::fromARGB(dark ? 0xFF000000 : 0xFFFFFFFF));
        auto *page = new bb::cascades::Page();
        page->setContent(root);
        app()->setScene(page);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto shot = [&](const QString &name) {
            const QString path = dir + QStringLiteral("/composer_%1_%2.png").arg(name, theme);
            corvid::probe::call(QStringLiteral("screenshot"), QJsonObject{{"path", path}});
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        };
        rig.putPreview(12, QStringLiteral("Are we still on for lunch tomorrow? I found a new place near the "
                                          "station that does wood-fired pizza"));
        rig.text().setText(QStringLiteral("Sure, see you at noon"));
        rig.composer->setReplyToMessageId(12);
        shot(QStringLiteral("reply_bar"));
        rig.putRow(ComposerFixture::ownTextRow(5, QStringLiteral("Meeting moved to 3 pm")));
        rig.composer->startEditMessage(5);
        rig.text().setText(QStringLiteral("Meeting moved to 4 pm"));
        shot(QStringLiteral("edit_bar"));
        rig.composer->onEditCancelTapped(nullptr);
        rig.composer->emoji().onEmojiTap(nullptr);
        emit rig.composer->area().emojiTabTaps.at(2)->tapped(nullptr);
        shot(QStringLiteral("emoji_panel"));
        app()->setScene(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
