/*
 * Runs the action button's hold-to-record gesture as a small state machine over shared flags. A
 * Down on an empty composer arms the hold timer. If the timer fires, a voice recording or a video
 * capture starts. An upward Move past a scaled distance locks it, and an Up or Cancel goes through
 * handleActionRelease, which stops, sends, toggles the mode or sends typed text. A voice stop
 * sends a command line with the chat and reply fixed at start. A finished video clip comes back
 * from the recorder and goes out as a video note or a file, by size, and updateVoiceRecordPanel
 * reflects the flags after each change.
 */
#include "conversation/composer/composer_recording.h"

#include "conversation/composer/composer_controller.h"
#include "conversation/composer/file_sends.h"
#include "event_link/command_lines.h"

#include <bb/cascades/container.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/multimedia/Camera.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/textcontrols.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace bb::cascades;
using corvid::Command;

namespace {
// Length of the press before onVoiceRecordHoldTimeout runs; a release before then ends the hold
// without recording.
constexpr int kHoldMs = 200;
// Upward travel, scaled, that locks a running recording; at scale 1.0 the finger must rise more
// than 80.
constexpr float kLockRise = 80;                 // times the interface scale
constexpr float kTapSlop = 20;                  // times the interface scale
constexpr qint64 kShortestVoiceSamples = 2400;  // 50 ms at 48 kHz
// Compared with the file's size on disk; a clip of exactly this size still goes as a video note.
constexpr qint64 kLargestVideoNoteBytes = 12582912;
}  // namespace

ComposerRecording::ComposerRecording(PartContext &context, const OpenChat &openChat, ComposerController &composer,
                                     float uiScale, std::unique_ptr<ComposerRecorder> recorder,
                                     std::unique_ptr<HoldTimer> holdTimer)
    : QObject(nullptr),
      m_context(context),
      m_openChat(openChat),
      m_composer(composer),
      m_scale(uiScale),
      m_recorder(std::move(recorder)),
      m_holdTimer(std::move(holdTimer)) {
    // A created timer calls onVoiceRecordHoldTimeout when it expires.
    if (!m_holdTimer) m_holdTimer = make_qt_hold_timer(this, [this] { onVoiceRecordHoldTimeout(); });
    ComposerRecorder *rec = m_recorder.get();
    // Recorder reports are forwarded: log lines and toasts go to the context, playback stops to
    // the composer, and capture changes and finished clips to this object.
    connect(rec, &ComposerRecorder::logLine, this, [this](const QString &line) { m_context.appendLog(line); });
    connect(rec, &ComposerRecorder::playbackMustStop, &composer, &ComposerController::mediaPlaybackMustStop);
    connect(rec, &ComposerRecorder::videoNoteToast, this, [this](const QString &text) { m_context.showToast(text); });
    connect(rec, &ComposerRecorder::videoNoteChanged, this, &ComposerRecording::onVideoNoteCaptureChanged);
    connect(rec, &ComposerRecorder::videoNoteClipReady, this, &ComposerRecording::sendVideoNoteFile);
    ComposerArea &area = composer.area();
    // The recorder draws video captures into the composer area's preview box, viewfinder and
    // camera.
    rec->attachVideoNote(area.videoNotePreviewBox, area.videoNoteViewfinder, area.videoNoteCamera);
}

ComposerRecording::~ComposerRecording() = default;

// Unlike leaveChat, shows no discard toast and writes no discard log line of its own.
void ComposerRecording::discardRecording() {
    if (m_voiceRecording) stopVoiceRecording(false);
    if (m_videoNoteCapturing) stopVideoNoteCapture(false);
}

// Disarms a pending hold first so the timer cannot start a recording after the chat changes, then
// ends each running recording unsent with a log line and a toast.
void ComposerRecording::leaveChat() {
    if (m_holdArmed && m_holdTimer->isActive()) {
        m_holdTimer->stop();
        m_holdArmed = false;
    }
    if (m_voiceRecording) {
        m_context.appendLog(QStringLiteral("ui: voice recording discarded on leaving chat=%1").arg(m_voiceChatId));
        stopVoiceRecording(false);
        m_context.showToast(QStringLiteral("Voice message discarded"));
    }
    if (m_videoNoteCapturing) {
        m_context.appendLog(
            QStringLiteral("ui: video_note capture discarded on leaving chat=%1").arg(m_videoNoteChatId));
        stopVideoNoteCapture(false);
        m_context.showToast(QStringLiteral("Video message discarded"));
    }
}

// Only events at the button itself count; the press position and pressed flag are stored on every
// Down, so a later release can be judged as a tap.
void ComposerRecording::onComposerActionTouch(TouchEvent *event) {
    if (!event || event->propagationPhase() != PropagationPhase::AtTarget) return;
    const QPointF at(event->windowX(), event->windowY());
    switch (event->touchType()) {
        case TouchType::Down:
            m_pressPosition = at;
            m_actionPressed = true;
            // No hold is armed while recording, capturing or editing; the release alone decides
            // what happens.
            if (m_voiceRecording || m_videoNoteCapturing || m_composer.editMessageId() >= 1) return;
            // Only an empty composer arms a hold; with text, the release's tap sends it instead.
            if (m_composer.composerTextValue().trimmed().isEmpty()) {
                m_holdArmed = true;
                m_holdStartedRecording = false;
                m_recordLocked = false;
                m_holdTimer->start(kHoldMs);
            }
            return;
        case TouchType::Move:
            if (!m_actionPressed) return;
            // Locking needs a recording this hold started. y grows downward: press at y=500, move
            // to y=410 gives -90, which is below -80 at scale 1.0 and locks.
            if (m_holdStartedRecording && (m_voiceRecording || m_videoNoteCapturing) && !m_recordLocked &&
                at.y() - m_pressPosition.y() < -kLockRise * m_scale) {
                m_recordLocked = true;
                updateVoiceRecordPanel();
            }
            return;
        case TouchType::Up:
        case TouchType::Cancel:
            if (!m_actionPressed) return;
            // Cancel passes up=false, which rules out a tap and makes an unlocked hold recording
            // stop unsent.
            handleActionRelease(event->touchType() == TouchType::Up, at);
            return;
    }
}

void ComposerRecording::handleActionRelease(bool up, const QPointF &at) {
    m_actionPressed = false;
    if (m_holdTimer->isActive()) m_holdTimer->stop();
    const float slop = kTapSlop * m_scale;
    // Example at scale 1.0: a press at (100,100) and an Up at (115,92) is a tap; an Up at
    // (125,100) is not.
    const bool tap =
        up && std::abs(at.x() - m_pressPosition.x()) <= slop && std::abs(at.y() - m_pressPosition.y()) <= slop;
    // No armed hold: a locked recording ends with a send on any release, an unlocked one only on a
    // tap, and a video clip is sent only if the camera had started recording; otherwise a tap
    // sends typed text or the edit.
    if (!m_holdArmed) {
        if (m_voiceRecording) {
            if (m_recordLocked || tap) stopVoiceRecording(true);
        } else if (m_videoNoteCapturing) {
            if (m_recordLocked || tap) stopVideoNoteCapture(m_recorder->videoNoteRecording());
        } else if (tap) {
            if (m_composer.editMessageId() >= 1 || !m_composer.composerTextValue().trimmed().isEmpty())
                m_composer.onSendMessage();
        }
        return;
    }
    m_holdArmed = false;
    // Released before the timer fired: a tap toggles voice/video mode, and anything else does
    // nothing.
    if (!m_holdStartedRecording) {
        if (tap) toggleComposerVideoNoteMode();
        return;
    }
    // The hold started recording: a locked one keeps running and only the panel updates; otherwise
    // it stops and is sent only on Up.
    if (m_voiceRecording) {
        m_holdStartedRecording = false;
        if (m_recordLocked)
            updateVoiceRecordPanel();
        else
            stopVoiceRecording(up);
    } else if (m_videoNoteCapturing) {
        m_holdStartedRecording = false;
        if (m_recordLocked)
            updateVoiceRecordPanel();
        else
            stopVideoNoteCapture(up && m_recorder->videoNoteRecording());
    } else if (tap) {
        toggleComposerVideoNoteMode();
    }
}

void ComposerRecording::onVoiceRecordHoldTimeout() {
    // Re-checks the armed flag, the running states and the empty composer, since any of them may
    // have changed during the hold.
    if (!m_holdArmed || m_voiceRecording || m_videoNoteCapturing || !m_composer.composerTextValue().trimmed().isEmpty())
        return;
    m_recordLocked = false;
    if (m_videoNoteMode)
        startVideoNoteCapture();
    else
        startVoiceRecording();
    // Only a start that took effect marks the hold as its starter; after a failed start the
    // release acts as if the timer had not fired.
    if (m_voiceRecording || m_videoNoteCapturing) {
        m_holdStartedRecording = true;
        updateVoiceRecordPanel();
    }
}

void ComposerRecording::toggleComposerVideoNoteMode() {
    m_videoNoteMode = !m_videoNoteMode;
    m_composer.updateComposerActionIcon();
    m_context.showToast(m_videoNoteMode ? QStringLiteral("Video messages") : QStringLiteral("Voice messages"));
}

void ComposerRecording::startVoiceRecording() {
    if (m_voiceRecording) return;
    m_recordLocked = false;
    // The chat and reply target are fixed once the start succeeds, so the message goes where it
    // was begun even if the page changes.
    if (!m_openChat.isOpen()) {
        m_context.appendLog(QStringLiteral("ui: select chat first"));
        m_context.showToast(QStringLiteral("Select a chat first"));
        return;
    }
    std::fprintf(stderr, "voice_rec: start chat_id=%lld\n", static_cast<long long>(m_openChat.currentChatId));
    QString error;
    if (!m_recorder->startVoice(&error)) {
        m_context.showToast(error.isEmpty() ? QStringLiteral("Microphone: failed to start recording") : error);
        return;
    }
    m_voiceRecording = true;
    m_voiceChatId = m_openChat.currentChatId;
    m_voiceReplyId = m_composer.effectiveReplyToMessageIdForSend();
    // Text entry stays read-only while recording; stopVoiceRecording makes it editable again.
    if (TextArea *text = m_composer.area().composerText) text->setEditable(false);
    m_recordLocked = false;
    m_composer.updateComposerActionIcon();
    m_context.showToast(QStringLiteral("Recording voice\u2026"));
}

void ComposerRecording::stopVoiceRecording(bool send) {
    // Disarms the gesture first, so even a call with nothing running clears the hold state and
    // refreshes the panel and icon.
    m_holdTimer->stop();
    m_holdArmed = m_holdStartedRecording = m_recordLocked = false;
    if (!m_voiceRecording) {
        updateVoiceRecordPanel();
        m_composer.updateComposerActionIcon();
        return;
    }
    // A second call while one is still under way returns without touching the clip.
    if (m_voiceStopInProgress) return;
    m_voiceStopInProgress = true;
    const RecordedClip clip = m_recorder->stopVoice();
    m_voiceRecording = false;
    updateVoiceRecordPanel();
    if (!clip.error.isEmpty()) m_context.appendLog(clip.error);
    if (TextArea *text = m_composer.area().composerText) text->setEditable(true);
    m_composer.updateComposerActionIcon();
    // The target is copied out and cleared before any send, so the next recording starts from
    // zero.
    const qint64 chatId = m_voiceChatId;
    const qint64 reply = m_voiceReplyId;
    m_voiceChatId = m_voiceReplyId = 0;
    // A short recording is named as such also when its recorder failed: there was not enough
    // to send either way.
    const bool tooShort = clip.sampleCount >= 0 && clip.sampleCount < kShortestVoiceSamples;
    // Discards when no send was asked, the recorder failed, there is no file, the clip is too
    // short or there is no chat; a negative sample count skips the length check, a toast explains
    // only when a send was asked, and any file left is deleted.
    if (!send || !clip.error.isEmpty() || clip.path.isEmpty() || tooShort || chatId == 0) {
        if (send)
            m_context.showToast(tooShort ? QStringLiteral("Voice message: too short")
                                         : QStringLiteral("Voice message: recording error"));
        if (!clip.path.isEmpty()) QFile::remove(clip.path);
        m_voiceStopInProgress = false;
        return;
    }
    // To the nearest second, halves up; never 0.
    const qint64 seconds = std::max<qint64>(1, (clip.sampleCount + 24000) / 48000);
    const QFileInfo file(clip.path);
    // The file reported by the recorder is gone or is not a regular file; the send is refused with
    // the shared no_such_file text.
    if (!file.exists() || !file.isFile()) {
        m_context.appendLog(QStringLiteral("voice_rec: recorded file missing"));
        m_context.showToast(QStringLiteral("Message not sent: ") +
                            file_send_refusal_text(QStringLiteral("no_such_file")));
        m_voiceStopInProgress = false;
        return;
    }
    // Example of the rounded length: 72000 samples give (72000+24000)/48000 = 2 s, and 30000
    // samples give 1 s.
    m_context.appendLog(
        QStringLiteral("ui: send voice chat=%1 dur=%2s path=%3").arg(chatId).arg(seconds).arg(clip.path));
    // Arguments are the chat, then the reply id only when there is one, then the path and the
    // seconds.
    QVector<corvid::CommandArg> args{chatId};
    if (reply >= 1) args << reply;
    args << clip.path << seconds;
    // The guard is released before sending, so a failed send still leaves the next stop free to
    // run.
    m_voiceStopInProgress = false;
    // Held counts as sent along with Sent; any other result keeps the file and only shows a toast.
    if (!sent(m_context.sendLine(corvid::commandLine(Command::SendVoice64, args)))) {
        m_context.showToast(QStringLiteral("Not sent"));
        return;
    }
    m_composer.noteFileSent(Command::SendVoice64, chatId, clip.path, QString(), reply);
    // The reply bar is cleared only if the user is still in the recording's chat.
    if (m_openChat.currentChatId == chatId) m_composer.clearReply();
}

void ComposerRecording::startVideoNoteCapture() {
    // Refuses while anything runs, without an open chat or without a camera; the recorder receives
    // the chat and the current reply target.
    if (m_videoNoteCapturing || m_voiceRecording) return;
    if (!m_openChat.isOpen()) {
        m_context.showToast(QStringLiteral("Select a chat first"));
        return;
    }
    if (!m_recorder->hasCamera()) {
        m_context.showToast(QStringLiteral("Camera: unavailable"));
        return;
    }
    m_recordLocked = false;
    // A camera-library attempt that fails ends before the toolkit camera starts: the gesture
    // under way stays.
    m_videoNoteStarting = true;
    m_videoNoteChatId = m_openChat.currentChatId;
    m_recorder->startVideoNote(m_videoNoteChatId, m_composer.effectiveReplyToMessageIdForSend());
    // While the flag is set, a capture end reported from inside startVideoNote keeps the gesture's
    // hold state; the call after it picks up the result.
    m_videoNoteStarting = false;
    onVideoNoteCaptureChanged();
}

void ComposerRecording::stopVideoNoteCapture(bool send) {
    // Does nothing when no capture runs; the recorder acts on send, and the change handler then
    // syncs the flags, icon and panel.
    if (!m_videoNoteCapturing) return;
    m_holdTimer->stop();
    m_holdArmed = m_holdStartedRecording = m_recordLocked = false;
    m_recorder->stopVideoNote(send);
    onVideoNoteCaptureChanged();
}

// The capture started, records, stops or was torn down.
void ComposerRecording::onVideoNoteCaptureChanged() {
    const bool capturing = m_recorder->videoNoteCapturing();
    // A capture that ended outside a start disarms the gesture, so the pending release is handled
    // as a plain tap.
    if (m_videoNoteCapturing && !capturing && !m_videoNoteStarting) {
        m_holdTimer->stop();
        m_holdArmed = m_holdStartedRecording = m_recordLocked = false;
    }
    // This flag mirrors the recorder's state after every change.
    m_videoNoteCapturing = capturing;
    m_composer.updateComposerActionIcon();
    updateVoiceRecordPanel();
}

void ComposerRecording::sendVideoNoteFile(qint64 chatId, qint64 replyId, const QString &path) {
    // Without a chat, nothing is sent.
    if (chatId == 0) return;
    // File URLs become local paths and are normalised; for example /tmp/a/../clip.mp4 becomes
    // /tmp/clip.mp4.
    QString local = path.startsWith(QLatin1String("file://")) ? QUrl(path).toLocalFile() : path;
    local = QDir::cleanPath(local);
    const QFileInfo file(local);
    if (!file.exists() || !file.isFile()) {
        m_context.appendLog(QStringLiteral("ui: video_note missing file: %1").arg(local));
        m_context.showToast(QStringLiteral("Message not sent: ") +
                            file_send_refusal_text(QStringLiteral("no_such_file")));
        return;
    }
    // A clip above the largest video note goes as a file.
    const bool asFile = file.size() > kLargestVideoNoteBytes;
    // Arguments are the chat, the reply only when set, and the path; the same list serves either
    // command.
    QVector<corvid::CommandArg> args{chatId};
    if (replyId >= 1) args << replyId;
    args << local;
    if (asFile)
        m_context.appendLog(
            QStringLiteral("ui: video_note too big (%1 bytes), sending as file: %2").arg(file.size()).arg(local));
    const Command command = asFile ? Command::SendFile64 : Command::SendVideoNote64;
    if (!sent(m_context.sendLine(corvid::commandLine(command, args)))) {
        m_context.showToast(QStringLiteral("Not sent"));
        return;
    }
    // The command actually used is passed on, so a clip over the limit is recorded as a file send.
    m_composer.noteFileSent(command, chatId, local, QString(), replyId);
    m_context.showToast(asFile ? QStringLiteral("Video message is too big; sending as file\u2026")
                               : QStringLiteral("Sending video message\u2026"));
    // The reply and the list's end belong to the chat the clip was recorded in.
    if (m_openChat.currentChatId == chatId) {
        m_composer.clearReply();
        emit sentIntoOpenChat();
    }
}

void ComposerRecording::updateVoiceRecordPanel() {
    ComposerArea &area = m_composer.area();
    Container *bar = area.voiceRecordBar;
    Label *label = area.voiceRecordLabel;
    // Without the bar nothing changes; the lock box, padlock and label are each optional and
    // skipped when missing.
    if (!bar) return;
    const bool running = m_voiceRecording || m_videoNoteCapturing;
    bar->setVisible(running);
    if (area.voiceLockBox) {
        area.voiceLockBox->setVisible(running);
        area.voiceLockBox->setOpacity(1.0f);
    }
    // The padlock lights up once the recording is locked.
    if (area.voiceLockIcon) area.voiceLockIcon->setOpacity(running && m_recordLocked ? 1.0f : 0.85f);
    if (!label) return;
    if (!running) {
        label->setText(QString());
    } else if (m_voiceRecording) {
        label->setText(m_recordLocked ? QStringLiteral("Recording\u2026 locked (tap to send)")
                                      : QStringLiteral("Recording\u2026 swipe up to lock"));
    } else if (!m_recorder->videoNoteRecording()) {
        label->setText(QStringLiteral("Opening camera\u2026"));
    } else {
        label->setText(m_recordLocked ? QStringLiteral("Recording video\u2026 locked (tap to send)")
                                      : QStringLiteral("Recording video\u2026 swipe up to lock"));
    }
}
