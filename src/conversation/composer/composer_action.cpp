// The action button (its icon and the hold-to-record gesture), recording through the
// recorder, and the emoji panel.
#include "conversation/composer/composer_controller.h"

#include "conversation/composer/composer_text.h"
#include "conversation/composer/emoji_lists.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace bb::cascades;

namespace {
// A press on an empty composer held this long starts recording. If the button is released sooner,
// the release counts as a tap.
constexpr int kHoldMs = 200;
// At scale 0.5 the finger must rise more than 40 pixels above the press point to lock a recording.
constexpr float kLockRise = 80;          // times the interface scale
// A release within this many scaled pixels of the press, on both axes, is a tap. At scale 1.5 the
// slop is 30 pixels.
constexpr float kTapSlop = 20;           // times the interface scale
constexpr qint64 kShortestVoiceMs = 50;  // 2400 samples at 48 kHz
// Clips larger than this many bytes are sent with the file command instead of the video note
// command.
constexpr qint64 kLargestVideoNoteBytes = 12582912;
// The emoji button's text colour, as ARGB, while the emoji panel is open.
constexpr unsigned kEmojiActive = 0xFF2B7CFF;
}  // namespace

// Picks the button icon by priority. Any running recording or capture shows the mute icon. An edit
// or non-blank text shows send. Video mode shows the video icon, and anything else shows the mic.
void ComposerController::updateComposerActionIcon() {
    ImageView *icon = m_area->composerActionIcon;
    if (!icon) return;
    QString path;
    if (voiceRecording || videoNoteCapturing)
        path = m_area->micMuteIconPath;
    else if (editMessageId >= 1 || !composerTextValue().trimmed().isEmpty())
        path = m_area->sendIconPath;
    else if (videoNoteMode)
        path = m_area->videoIconPath;
    else
        path = m_area->micIconPath;
    // The last path set is kept as a dynamic property on the icon. A repeated call with the same
    // icon skips reloading the image.
    if (icon->property("composer_icon_path").toString() == path) return;
    icon->setProperty("composer_icon_path", path);
    icon->setImageSource(QUrl::fromLocalFile(path));
}

void ComposerController::onComposerActionTouch(TouchEvent *event) {
    // Only the at-target phase is handled, so touches bubbling from child controls are not counted
    // twice.
    if (!event || event->propagationPhase() != PropagationPhase::AtTarget) return;
    const QPointF at(event->windowX(), event->windowY());
    switch (event->touchType()) {
        case TouchType::Down:
            pressPosition = at;
            actionPressed = true;
            // While recording, capturing or editing, only the press point is kept. The release is
            // then read as a tap that stops or sends.
            if (voiceRecording || videoNoteCapturing || editMessageId >= 1) return;
            // Only an empty composer arms the hold timer. With text present, nothing is armed and
            // the release becomes a send tap.
            if (composerTextValue().trimmed().isEmpty()) {
                holdArmed = true;
                holdStartedRecording = false;
                recordLocked = false;
                m_holdTimer->start(kHoldMs);
            }
            return;
        case TouchType::Move:
            if (!actionPressed) return;
            // Window y grows downward, so a rise is a negative difference. With a press at y 900
            // at scale 1, moving to 815 gives −85 < −80, which locks the recording.
            if (holdStartedRecording && (voiceRecording || videoNoteCapturing) && !recordLocked &&
                at.y() - pressPosition.y() < -kLockRise * m_scale) {
                recordLocked = true;
                updateVoiceRecordPanel();
            }
            return;
        case TouchType::Up:
        case TouchType::Cancel:
            if (!actionPressed) return;
            // A Cancel is passed with up false, so it never counts as a tap and never sends an
            // unlocked recording.
            handleActionRelease(event->touchType() == TouchType::Up, at);
            return;
    }
}

void ComposerController::handleActionRelease(bool up, const QPointF &at) {
    actionPressed = false;
    // Stopping the timer here means a release before 200 ms never starts a recording.
    if (m_holdTimer->isActive()) m_holdTimer->stop();
    const float slop = kTapSlop * m_scale;
    const bool tap = up && std::abs(at.x() - pressPosition.x()) <= slop && std::abs(at.y() - pressPosition.y()) <= slop;
    // This press did not arm a hold: a recording was already running, an edit was open, or text
    // was present. A running recording then stops and sends if it is locked or this release is a
    // tap.
    if (!holdArmed) {
        if (voiceRecording) {
            if (recordLocked || tap) stopVoiceRecording(true);
        } else if (videoNoteCapturing) {
            // A video note is sent only if the recorder has really started recording. A stop while
            // the camera is still opening discards it.
            if (recordLocked || tap) stopVideoNoteCapture(m_recorder->videoNoteRecording());
        } else if (tap) {
            if (editMessageId >= 1 || !composerTextValue().trimmed().isEmpty()) onSendMessage();
        }
        return;
    }
    holdArmed = false;
    // The hold was armed but no recording began, because the timer had not fired or the start
    // failed. In that case a tap switches between voice and video mode.
    if (!holdStartedRecording) {
        if (tap) toggleComposerVideoNoteMode();
        return;
    }
    // The recording was started by this hold. If locked, it keeps running and only the panel is
    // refreshed. If unlocked, a lift (Up) sends it and a Cancel discards it.
    if (voiceRecording) {
        holdStartedRecording = false;
        if (recordLocked)
            updateVoiceRecordPanel();
        else
            stopVoiceRecording(up);
    } else if (videoNoteCapturing) {
        holdStartedRecording = false;
        if (recordLocked)
            updateVoiceRecordPanel();
        else
            stopVideoNoteCapture(up && m_recorder->videoNoteRecording());
    } else if (tap) {
        toggleComposerVideoNoteMode();
    }
}

void ComposerController::onVoiceRecordHoldTimeout() {
    // State is checked again because it may have changed during the 200 ms. For example, text
    // typed in the meantime cancels the start.
    if (!holdArmed || voiceRecording || videoNoteCapturing || !composerTextValue().trimmed().isEmpty()) return;
    recordLocked = false;
    if (videoNoteMode)
        startVideoNoteCapture();
    else
        startVoiceRecording();
    // holdStartedRecording is set only when the start succeeded. After a failed start, the release
    // takes the toggle-on-tap path.
    if (voiceRecording || videoNoteCapturing) {
        holdStartedRecording = true;
        updateVoiceRecordPanel();
    }
}

void ComposerController::toggleComposerVideoNoteMode() {
    videoNoteMode = !videoNoteMode;
    updateComposerActionIcon();
    m_host.showToast(videoNoteMode ? QStringLiteral("Video messages") : QStringLiteral("Voice messages"));
}

void ComposerController::startVoiceRecording() {
    if (voiceRecording) return;
    recordLocked = false;
    // Nothing starts without an open chat. The toast tells the user, and the log records the
    // attempt.
    if (!m_host.openChat().isOpen()) {
        m_host.appendLog(QStringLiteral("ui: select chat first\n"));
        m_host.showToast(QStringLiteral("Select a chat first"));
        return;
    }
    std::fprintf(stderr, "voice_rec: start chat_id=%lld\n", static_cast<long long>(m_host.openChat().currentChatId));
    QString error;
    // When the recorder gives no error text, a generic microphone message is shown.
    if (!m_recorder->startVoice(&error)) {
        m_host.showToast(error.isEmpty() ? QStringLiteral("Microphone: failed to start recording") : error);
        return;
    }
    voiceRecording = true;
    // The text area is read-only while recording. Text can't appear mid-recording;
    // stopVoiceRecording makes it editable again.
    if (m_area->composerText) m_area->composerText->setEditable(false);
    recordLocked = false;
    updateComposerActionIcon();
    m_host.showToast(QStringLiteral("Recording voice\u2026"));
}

void ComposerController::stopVoiceRecording(bool send) {
    m_holdTimer->stop();
    // The gesture state is cleared first, on every path, including when no recording is running.
    holdArmed = holdStartedRecording = recordLocked = false;
    if (!voiceRecording) {
        updateVoiceRecordPanel();
        updateComposerActionIcon();
        return;
    }
    // voiceStopInProgress blocks a second stop that arrives while the recorder is still finishing
    // the first.
    if (voiceStopInProgress) return;
    voiceStopInProgress = true;
    const RecordedClip clip = m_recorder->stopVoice();
    voiceRecording = false;
    updateVoiceRecordPanel();
    if (!clip.error.isEmpty()) m_host.appendLog(clip.error + QLatin1Char('\n'));
    if (m_area->composerText) m_area->composerText->setEditable(true);
    updateComposerActionIcon();
    const qint64 chatId = m_host.openChat().currentChatId;
    const bool tooShort = clip.durationMs < kShortestVoiceMs;
    // The clip is discarded if sending was not asked, the recorder reported an error, there is no
    // file, the clip is under 50 ms, or no chat is open. The error toast appears only when sending
    // was asked.
    if (!send || !clip.error.isEmpty() || clip.path.isEmpty() || tooShort || chatId == 0) {
        if (send)
            m_host.showToast(tooShort && clip.error.isEmpty() ? QStringLiteral("Voice message: too short")
                                                              : QStringLiteral("Voice message: recording error"));
        if (!clip.path.isEmpty()) QFile::remove(clip.path);
        voiceStopInProgress = false;
        return;
    }
    // To the nearest second, halves up; never 0.
    const qint64 seconds = std::max<qint64>(1, (clip.durationMs + 500) / 1000);
    const QFileInfo file(clip.path);
    if (!file.exists() || !file.isFile()) {
        m_host.appendLog(QStringLiteral("voice_rec: recorded file missing\n"));
        voiceStopInProgress = false;
        return;
    }
    m_host.appendLog(
        QStringLiteral("ui: send voice chat=%1 dur=%2s path=%3\n").arg(chatId).arg(seconds).arg(clip.path));
    const qint64 reply = effectiveReplyToMessageIdForSend();
    // The line is "sendvoice64 <chat> [<reply>] <base64 file> <seconds>". The reply id goes in
    // only when it is at least 1.
    QString line = QStringLiteral("sendvoice64 %1 ").arg(chatId);
    if (reply >= 1) line += QString::number(reply) + QLatin1Char(' ');
    line += composer_base64(clip.path) + QLatin1Char(' ') + QString::number(seconds);
    voiceStopInProgress = false;
    // A failed send keeps the reply so the user can try again. Only a sent line clears it.
    if (!sent(m_host.sendLine(line))) {
        m_host.showToast(QStringLiteral("Not sent"));
        return;
    }
    clearReply();
}

void ComposerController::startVideoNoteCapture() {
    if (videoNoteCapturing || voiceRecording) return;
    if (!m_host.openChat().isOpen()) {
        m_host.showToast(QStringLiteral("Select a chat first"));
        return;
    }
    // A missing camera is reported before any gesture state changes.
    if (!m_recorder->hasCamera()) {
        m_host.showToast(QStringLiteral("Camera: unavailable"));
        return;
    }
    recordLocked = false;
    // A camera-library attempt that fails ends before the toolkit camera starts: the gesture
    // under way stays.
    videoNoteStarting = true;
    m_recorder->startVideoNote(m_host.openChat().currentChatId, effectiveReplyToMessageIdForSend());
    videoNoteStarting = false;
    // The recorder's own state is read back after the attempt. This covers both a start that
    // failed and one that is still opening.
    onVideoNoteCaptureChanged();
}

void ComposerController::stopVideoNoteCapture(bool send) {
    if (!videoNoteCapturing) return;
    m_holdTimer->stop();
    holdArmed = holdStartedRecording = recordLocked = false;
    // The send choice goes to the recorder, which finishes or tears down the capture. The local
    // state then mirrors the recorder's.
    m_recorder->stopVideoNote(send);
    onVideoNoteCaptureChanged();
}

// The capture started, records, stops or was torn down.
void ComposerController::onVideoNoteCaptureChanged() {
    const bool capturing = m_recorder->videoNoteCapturing();
    // If a capture ended outside a start attempt, the hold gesture is reset so the next release is
    // not read as ending it. During startVideoNoteCapture the flag skips this reset.
    if (videoNoteCapturing && !capturing && !videoNoteStarting) {
        m_holdTimer->stop();
        holdArmed = holdStartedRecording = recordLocked = false;
    }
    videoNoteCapturing = capturing;
    updateComposerActionIcon();
    updateVoiceRecordPanel();
}

void ComposerController::sendVideoNoteFile(qint64 chatId, qint64 replyId, const QString &path) {
    if (chatId == 0) return;
    // Both a file URL and a plain path are accepted. Either is turned into a cleaned local path
    // before the existence check.
    QString local = path.startsWith(QLatin1String("file://")) ? QUrl(path).toLocalFile() : path;
    local = QDir::cleanPath(local);
    const QFileInfo file(local);
    if (!file.exists() || !file.isFile()) {
        m_host.appendLog(QStringLiteral("ui: video_note missing file: %1\n").arg(local));
        return;
    }
    // A clip above the largest video note goes as a file.
    const bool asFile = file.size() > kLargestVideoNoteBytes;
    // The line is "<command> <chat> [<reply>] <base64 file>", with no duration, unlike the voice
    // line.
    QString line = QStringLiteral("%1 %2 ")
                       .arg(asFile ? QStringLiteral("sendfile64") : QStringLiteral("sendvideonote64"))
                       .arg(chatId);
    if (replyId >= 1) line += QString::number(replyId) + QLatin1Char(' ');
    line += composer_base64(local);
    if (asFile)
        m_host.appendLog(
            QStringLiteral("ui: video_note too big (%1 bytes), sending as file: %2\n").arg(file.size()).arg(local));
    // A failed send keeps the reply, and the list stays where it is.
    if (!sent(m_host.sendLine(line))) {
        m_host.showToast(QStringLiteral("Not sent"));
        return;
    }
    m_host.showToast(asFile ? QStringLiteral("Video message is too big; sending as file\u2026")
                            : QStringLiteral("Sending video message\u2026"));
    // The reply and the list's end belong to the chat the clip was recorded in.
    if (m_host.openChat().currentChatId == chatId) {
        clearReply();
        m_host.scrollMessagesToEnd();
    }
}

void ComposerController::updateVoiceRecordPanel() {
    Container *bar = m_area->voiceRecordBar;
    Label *label = m_area->voiceRecordLabel;
    if (!bar) return;
    // The bar and the lock box are shown while either a voice recording or a video capture runs.
    // Both are hidden otherwise.
    const bool running = voiceRecording || videoNoteCapturing;
    bar->setVisible(running);
    if (m_area->voiceLockBox) {
        m_area->voiceLockBox->setVisible(running);
        m_area->voiceLockBox->setOpacity(1.0f);
    }
    // The padlock lights up once the recording is locked.
    if (m_area->voiceLockIcon) m_area->voiceLockIcon->setOpacity(running && recordLocked ? 1.0f : 0.85f);
    if (!label) return;
    if (!running) {
        label->setText(QString());
    } else if (voiceRecording) {
        label->setText(recordLocked ? QStringLiteral("Recording\u2026 locked (tap to send)")
                                    : QStringLiteral("Recording\u2026 swipe up to lock"));
    } else if (!m_recorder->videoNoteRecording()) {
        label->setText(QStringLiteral("Opening camera\u2026"));
    } else {
        label->setText(recordLocked ? QStringLiteral("Recording video\u2026 locked (tap to send)")
                                    : QStringLiteral("Recording video\u2026 swipe up to lock"));
    }
}

void ComposerController::updateEmojiButtonState() {
    Label *label = m_area->emojiButtonLabel;
    if (!label) return;
    const bool open = m_area->emojiPanel && m_area->emojiPanel->isVisible();
    // The button uses the accent colour while the panel is open. Otherwise it is white on the dark
    // theme and near-black on the light one.
    label->textStyle()->setColor(Color::fromARGB(open ? kEmojiActive : (m_dark ? 0xFFFFFFFF : 0xFF111111)));
}

void ComposerController::onEmojiTap(TapEvent *) {
    // Taps are ignored during a recording or capture, and while the composer row is hidden.
    if (voiceRecording || videoNoteCapturing) return;
    if (!m_area->composerRow || !m_area->composerRow->isVisible() || !m_area->emojiPanel) return;
    const bool open = !m_area->emojiPanel->isVisible();
    m_area->emojiPanel->setVisible(open);
    updateEmojiButtonState();
    // Closing the panel hands focus back to the composer.
    if (!open) queueFocusComposer();
}

void ComposerController::setEmojiPanelVisible(bool visible, bool focusComposer) {
    Container *panel = m_area->emojiPanel;
    if (!panel) return;
    // The button colour is refreshed only when visibility actually changes. Focus is queued
    // whenever the panel ends up hidden and focus was asked for, even if it was already hidden.
    if (panel->isVisible() != visible) {
        panel->setVisible(visible);
        updateEmojiButtonState();
    }
    if (focusComposer && !panel->isVisible()) queueFocusComposer();
}

void ComposerController::onEmojiTabTapped(TapEvent *) {
    const QObject *handler = sender();
    if (!handler) return;
    // The tab's kind comes from the sender's "emoji_tab_kind" property. A tab without one does
    // nothing.
    const QString kind = handler->property("emoji_tab_kind").toString().trimmed();
    if (kind.isEmpty()) return;
    emojiKind = kind;
    refreshEmojiPanel();
}

void ComposerController::refreshEmojiPanel() {
    // The model is refilled and the list scrolled to its start, so switching tabs always begins at
    // the first emoji.
    if (ArrayDataModel *model = m_area->emojiModel) {
        model->clear();
        QVariantList items;
        for (const QString &emoji : emoji_list_for_kind(emojiKind)) items.append(emoji);
        model->append(items);
    }
    if (m_area->emojiListView)
        m_area->emojiListView->scrollToPosition(ScrollPosition::Beginning, ScrollAnimation::None);
    const QString selected = emojiKind.trimmed().toLower();
    const unsigned active = m_dark ? 0xFFFFFFFF : 0xFF111111;
    // Tabs are matched by index across the tap, label and underline lists. QList::value gives a
    // null pointer past the end, so a shorter list just skips that tab.
    for (int i = 0; i < m_area->emojiTabTaps.size(); ++i) {
        const TapHandler *tap = m_area->emojiTabTaps.at(i);
        const bool on = tap && tap->property("emoji_tab_kind").toString() == selected;
        if (Label *caption = m_area->emojiTabLabels.value(i))
            caption->textStyle()->setColor(Color::fromARGB(on ? active : composer_secondary_color(m_dark)));
        if (Container *underline = m_area->emojiTabUnderlines.value(i)) underline->setVisible(on);
    }
}

void ComposerController::onEmojiTriggered(const QVariantList &indexPath) {
    ArrayDataModel *model = m_area->emojiModel;
    TextArea *text = m_area->composerText;
    if (!model || !text) return;
    const QString emoji = model->data(indexPath).toString();
    if (emoji.isEmpty()) return;
    // The emoji is appended at the end of the text, not at the cursor. The icon is then refreshed
    // because the text is no longer blank.
    text->setText(text->text() + emoji);
    updateComposerActionIcon();
}
