#pragma once
// The composer as a part of the chat page: sending the typed text ("send64"), the reply target
// and its bar, editing one's own text message ("edit64") with the unfinished text set aside and
// given back, whether the open chat shows the composer, the action button (send, hold to
// record, tap to switch between voice and video messages) and the emoji panel.
//
// Sends and edits that the backend link did not take keep the text and say so. An edit sent
// stays known until its "message_update" or its "edit_error"; on the error edit mode returns
// with the edited text, so nothing typed is lost.
#include "conversation/composer/composer_area.h"
#include "conversation/composer/composer_recorder.h"
#include "conversation/composer/hold_timer.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/look.h"
#include "ui_kit/part_context.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QVariantMap>

#include <memory>

namespace bb::cascades {
class TapEvent;
class TouchEvent;
}  // namespace bb::cascades

class ComposerController : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // What the composer needs of the chat page around it.
    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void showToast(const QString &text) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual const OpenChat &openChat() const = 0;
        // The ChatInfoMap entry of a chat (empty when none).
        virtual QVariantMap chatInfo(qint64 chatId) const = 0;
        // The loaded message row with this id, when there is one.
        virtual bool messageRow(qint64 messageId, QVariantMap *row) const = 0;
        // The reply preview text of a message: the preview cache, else its loaded row, else "".
        virtual QString replyPreviewText(qint64 messageId) const = 0;
        virtual void setSelectionMode(bool on) = 0;
        virtual void scrollMessagesToEnd() = 0;

    protected:
        ~Host() = default;
    };

    // recorder: the media side of the hold gesture; holdTimer: null for a QTimer.
    ComposerController(Host &host, PartContext &part, const Look &look, std::unique_ptr<ComposerRecorder> recorder,
                       std::unique_ptr<HoldTimer> holdTimer = nullptr);
    ~ComposerController() override;

    ComposerArea &area() { return *m_area; }
    void applyLook(const Look &look) override;

    // Sending, reply and edit.
    qint64 effectiveReplyToMessageIdForSend() const;
    void clearReply();
    void clearEdit(bool restoreDraft);
    void setReplyToMessageId(qint64 messageId);
    void startReply(qint64 messageId) { setReplyToMessageId(messageId); }
    void startEditMessage(qint64 messageId);
    void startEdit(qint64 messageId) { startEditMessage(messageId); }
    void updateComposerVisibilityForCurrentChat();
    // The composer row is shown (the chat page shows "Join to comment" in a thread otherwise).
    bool composerShown() const;
    // The chat page leaves its chat or opens another: no reply target, no panel, and an edit under
    // way is abandoned (its draft comes back).
    void resetForChat();

    // Action button and emoji panel.
    void updateComposerActionIcon();
    void setEmojiPanelVisible(bool visible, bool focusComposer);
    void updateEmojiButtonState();
    void refreshEmojiPanel();

    // Recording (the media side through the recorder).
    void startVoiceRecording();
    void stopVoiceRecording(bool send);
    // Ends a voice recording or a video-message capture without sending it.
    void discardRecording();
    void startVideoNoteCapture();
    void stopVideoNoteCapture(bool send);
    // Sends a recorded clip to the chat it was recorded in: a video note up to 12582912 bytes,
    // a file above.
    void sendVideoNoteFile(qint64 chatId, qint64 replyId, const QString &path);
    void toggleComposerVideoNoteMode();
    void updateVoiceRecordPanel();

    // State.
    qint64 replyToMessageId = 0;
    qint64 editMessageId = 0;
    QString composerDraft;
    QString emojiKind = QStringLiteral("smileys");
    bool actionPressed = false;
    QPointF pressPosition;
    bool holdArmed = false;
    bool holdStartedRecording = false;
    bool recordLocked = false;
    bool voiceRecording = false;
    // stopVoiceRecording runs; a second stop meanwhile does nothing.
    bool voiceStopInProgress = false;
    bool videoNoteCapturing = false;
    bool videoNoteStarting = false;
    bool videoNoteMode = false;
    // Edits sent and not yet answered, by message id: the chat and the text sent.
    struct PendingEdit {
        qint64 chatId = 0;
        QString text;
    };
    QHash<qint64, PendingEdit> pendingEdits;

    QString composerTextValue() const;
    void setComposerText(const QString &text);

public slots:
    void onSendMessage();
    void onFocusComposer();
    void onComposerTextChanging(const QString &text);
    void onReplyCancelTapped(bb::cascades::TapEvent *event);
    void onEditCancelTapped(bb::cascades::TapEvent *event);
    void onEmojiTap(bb::cascades::TapEvent *event);
    void onEmojiTabTapped(bb::cascades::TapEvent *event);
    void onEmojiTriggered(const QVariantList &indexPath);
    void onComposerActionTouch(bb::cascades::TouchEvent *event);
    void onVoiceRecordHoldTimeout();

private:
    void connectControls();
    void registerEvents(PartContext &part);
    void handleEditError(const QVariantMap &event);
    void handleMessageUpdate(const QVariantMap &event);
    void queueFocusComposer();
    void showEditBar(const QString &messageText);
    bool sent(SendResult result) const;
    void handleActionRelease(bool up, const QPointF &at);
    void attachVideoNoteCapture();
    void onVideoNoteCaptureChanged();

    Host &m_host;
    bool m_dark;
    float m_scale;
    std::unique_ptr<ComposerArea> m_area;
    std::unique_ptr<ComposerRecorder> m_recorder;
    std::unique_ptr<HoldTimer> m_holdTimer;
};
