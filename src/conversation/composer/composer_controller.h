#pragma once
// The composer as a part of the chat page: sending the typed text ("send64"), the reply target
// and its bar, editing one's own text message ("edit64") with the unfinished text set aside and
// given back, whether the open chat shows the composer and the action button's icon. The action
// button's hold-to-record side is ComposerRecording's, the emoji panel EmojiPanel's; this class
// owns both, with the controls (ComposerArea).
//
// Sends and edits that the backend link did not take keep the text and say so. An edit sent
// stays known until its "message_update", its "edit_error" or the backend's refusal of a line
// too long; on a failure edit mode returns with the edited text (or, when the user has left
// its chat, when the chat is opened again), so nothing typed is lost. A text sent stays known
// until its pending message shows (PendingSends): when the library refuses it, or the backend
// goes away before, the text and its reply target go back to its chat's composer (or that
// chat's draft) with a toast. A file, voice or video message the backend refuses when it reads
// the line ("send_refused") is told, and its caption and reply target come back (FileSends).
//
// A text or an edit the link holds for a backend being started again is either sent (the link
// passes it on) or given back, never both: a backend's end or start gives back only what
// went to a backend.
//
// An edit under way when the login is lost to a backend restart is set aside with its text
// and resumed when its chat's composer shows again; an ended account drops it.
//
// The composer's text belongs to the chat on screen: turning to another chat keeps it as that
// chat's draft (ComposerDrafts) and shows the new chat's own.
//
// It reads the open chat and its loaded rows and reply previews (MessageHistory), which its
// owner hands it; what the chat page must do comes as signals.
#include "conversation/composer/composer_area.h"
#include "conversation/composer/composer_drafts.h"
#include "conversation/composer/file_sends.h"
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
#include <optional>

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
        // The chat or thread it was typed in, and the size of its command line.
        DraftKey target;
        qint64 lineBytes = 0;
        // Order of sending: a refusal of a line too long takes the oldest over the cap.
        quint64 order = 0;
        // The link holds its line for a backend being started again: no backend that goes
        // away before the link passes it on had it, so that is no loss of it.
        bool held = false;
    };
    // An edit that could not stay on screen (its chat was left, the backend restarted), resumed
    // when its chat's composer shows again.
    struct SetAsideEdit {
        DraftKey target;
        qint64 messageId = 0;
        QString text;
        // The edited message's text, for the edit bar.
        QString original;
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
    const std::optional<SetAsideEdit> &setAsideEdit() const { return m_setAsideEdit; }
    // A file, voice or video message went out to the chat: a refusal of its file is told and
    // gives the caption and the reply target back.
    void noteFileSent(corvid::Command command, qint64 chatId, const QString &path, const QString &caption,
                      qint64 replyToMessageId);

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
    // The link passed the lines it held on to a backend: held texts and edits are that
    // backend's from now on, given back when it goes away without answering them.
    void onHeldLinesHandedOver();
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
    void handleSendRefused(const QVariantMap &event);
    void handleAuthState(const QVariantMap &event);
    // A failed edit back in edit mode when its chat is on screen and no other edit is under
    // way; set aside for its chat when that chat was left.
    void returnEdit(qint64 messageId, const PendingEdit &edit);
    void enterEditMode(qint64 messageId, const QString &text, const QString &original);
    // The edit set aside for the chat on screen, back in edit mode when the composer shows and
    // no edit is under way.
    void resumeSetAsideEdit();
    void setAside(const SetAsideEdit &edit);
    // The chat or thread whose text the composer holds now.
    DraftKey currentDraftKey() const;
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
    quint64 m_editOrder = 0;
    std::optional<SetAsideEdit> m_setAsideEdit;
    // The edited message's text the edit bar shows.
    QString m_editOriginal;
    FileSends m_fileSends;
    DraftKey m_draftKey;
    ComposerDrafts m_drafts;
    PendingSends m_pendingSends;
};
