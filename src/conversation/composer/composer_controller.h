#pragma once
// The composer as a part of the chat page: sending the typed text ("send64"), the reply target
// and its bar, editing one's own text message ("edit64") with the unfinished text set aside and
// given back, whether the open chat shows the composer and the action button's icon. The action
// button's hold-to-record side is ComposerRecording's, the emoji panel EmojiPanel's; this class
// owns both, with the controls (ComposerArea).
//
// Sends and edits that the backend link did not take keep the text and say so. An edit sent
// stays known until its "message_update" or its "edit_error"; on the error edit mode returns
// with the edited text, so nothing typed is lost. A text sent stays known until its pending
// message shows (PendingSends): when the library refuses it, or the backend goes away before,
// the text goes back to its chat's composer (or that chat's draft) with a toast.
//
// The composer's text belongs to the chat on screen: turning to another chat keeps it as that
// chat's draft (ComposerDrafts) and shows the new chat's own.
//
// It reads the open chat and its loaded rows and reply previews (MessageHistory), which its
// owner hands it; what the chat page must do comes as signals.
#include "conversation/composer/composer_area.h"
#include "conversation/composer/composer_drafts.h"
#include "conversation/composer/hold_timer.h"
#include "conversation/composer/pending_sends.h"
#include "ui_kit/look.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"
#include "voice_video/composer_recorder.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <memory>

class ComposerRecording;
class EmojiPanel;
class MessageHistory;

namespace bb::cascades {
class TapEvent;
class TouchEvent;
}  // namespace bb::cascades

class ComposerController : public QObject, public ThemedPart {
    Q_OBJECT
public:
    // recorder: the media side of the hold gesture; holdTimer: null for a QTimer.
    ComposerController(PartContext &context, const OpenChat &openChat, const MessageHistory &history, const Look &look,
                       std::unique_ptr<ComposerRecorder> recorder, std::unique_ptr<HoldTimer> holdTimer = nullptr);
    ~ComposerController() override;

    ComposerArea &area() { return *m_area; }
    ComposerRecording &recording() { return *m_recording; }
    EmojiPanel &emoji() { return *m_emoji; }
    void applyLook(const Look &look) override;

    // Sending, reply and edit.
    qint64 effectiveReplyToMessageIdForSend() const;
    qint64 replyToMessageId() const { return m_replyToMessageId; }
    qint64 editMessageId() const { return m_editMessageId; }
    const QString &composerDraft() const { return m_composerDraft; }
    // Edits sent and not yet answered, by message id: the chat and the text sent.
    struct PendingEdit {
        qint64 chatId = 0;
        QString text;
    };
    const QHash<qint64, PendingEdit> &pendingEdits() const { return m_pendingEdits; }
    void clearReply();
    void clearEdit(bool restoreDraft);
    void setReplyToMessageId(qint64 messageId);
    void startReply(qint64 messageId) { setReplyToMessageId(messageId); }
    void startEditMessage(qint64 messageId);
    void startEdit(qint64 messageId) { startEditMessage(messageId); }
    void updateComposerVisibilityForCurrentChat();
    // The composer row is shown (the chat page shows "Join to comment" in a thread otherwise).
    bool composerShown() const;
    // The chat page leaves its chat or opens another: no reply target, no panel, an edit under
    // way is abandoned (its draft comes back), a voice recording ends unsent, and the composer's
    // text stays with the chat it was typed in while the chat now on screen gets its own draft back.
    void resetForChat();
    // The chat whose text the composer holds (invalid when none is open).
    const DraftKey &draftKey() const { return m_draftKey; }
    // The drafts of the chats not on screen.
    const ComposerDrafts &drafts() const { return m_drafts; }
    const PendingSends &pendingSends() const { return m_pendingSends; }

    // The action button's icon: the microphone, the camera, send, or muted while recording.
    void updateComposerActionIcon();
    void setEmojiPanelVisible(bool visible, bool focusComposer);

    // Recording (ComposerRecording does the work).
    bool voiceRecording() const;
    bool videoNoteCapturing() const;
    void stopVoiceRecording(bool send);
    // Ends a voice recording or a video-message capture without sending it.
    void discardRecording();

    QString composerTextValue() const;
    void setComposerText(const QString &text);

signals:
    // An edit begins: selection mode ends.
    void editStarted();
    // A text or a video message went into the open chat: the list shows its end.
    void sentIntoOpenChat();
    // The microphone or the camera is about to open: voice and video-message playback stop.
    void mediaPlaybackMustStop();

public slots:
    void onSendMessage();
    // The backend went away (it ended, or another one started): the sends it never showed a
    // pending message for come back.
    void onBackendGone();
    void onFocusComposer();
    void onComposerTextChanging(const QString &text);
    void onReplyCancelTapped(bb::cascades::TapEvent *event);
    void onEditCancelTapped(bb::cascades::TapEvent *event);

private:
    void connectControls();
    void registerEvents();
    void handleEditError(const QVariantMap &event);
    void handleMessageUpdate(const QVariantMap &event);
    void queueFocusComposer();
    void showEditBar(const QString &messageText);
    bool sent(SendResult result) const;
    DraftKey openChatDraftKey() const;
    void switchDraftTo(const DraftKey &key);
    void handleOwnMessageNew(const QVariantMap &event);
    void handleSendOk(const QVariantMap &event);
    void handleTdError(const QVariantMap &event);
    void handleCommandRefused(const QVariantMap &event);
    void forgetAccountTexts();
    // The text of a send that did not go out, back where the user typed it.
    void giveBack(const PendingSend &send);

    PartContext &m_context;
    const OpenChat &m_openChat;
    const MessageHistory &m_history;
    std::unique_ptr<ComposerArea> m_area;
    std::unique_ptr<ComposerRecording> m_recording;
    std::unique_ptr<EmojiPanel> m_emoji;
    qint64 m_replyToMessageId = 0;
    qint64 m_editMessageId = 0;
    QString m_composerDraft;
    QHash<qint64, PendingEdit> m_pendingEdits;
    DraftKey m_draftKey;
    ComposerDrafts m_drafts;
    PendingSends m_pendingSends;
};
