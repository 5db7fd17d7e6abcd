#include "conversation/composer/composer_controller.h"

#include "conversation/composer/composer_recording.h"
#include "conversation/composer/composer_text.h"
#include "conversation/composer/composer_visibility.h"
#include "conversation/composer/emoji_panel.h"
#include "conversation/composer/send_errors.h"
#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>

#include <QTimer>
#include <QUrl>

using namespace bb::cascades;
using corvid::EventMember;

ComposerController::ComposerController(PartContext &context, const OpenChat &openChat, const MessageHistory &history,
                                       const Look &look, std::unique_ptr<ComposerRecorder> recorder,
                                       std::unique_ptr<HoldTimer> holdTimer)
    : m_context(context),
      m_openChat(openChat),
      m_history(history),
      m_area(std::make_unique<ComposerArea>(look, context.appDir())) {
    m_recording = std::make_unique<ComposerRecording>(context, openChat, *this, look.uiScale(), std::move(recorder),
                                                      std::move(holdTimer));
    m_emoji = std::make_unique<EmojiPanel>(*this, look.darkTheme());
    connect(m_recording.get(), &ComposerRecording::sentIntoOpenChat, this, &ComposerController::sentIntoOpenChat);
    connectControls();
    registerEvents();
    m_emoji->refresh();
    m_emoji->updateButtonState();
    updateComposerActionIcon();
}

ComposerController::~ComposerController() {
    // A recording still running is stopped without sending; its file is removed.
    discardRecording();
}

void ComposerController::discardRecording() { m_recording->discardRecording(); }
bool ComposerController::voiceRecording() const { return m_recording->voiceRecording(); }
bool ComposerController::videoNoteCapturing() const { return m_recording->videoNoteCapturing(); }
void ComposerController::stopVoiceRecording(bool send) { m_recording->stopVoiceRecording(send); }

void ComposerController::connectControls() {
    ComposerArea &a = *m_area;
    connect(a.composerText, &TextArea::textChanging, this, &ComposerController::onComposerTextChanging);
    connect(a.replyCancelTap, &TapHandler::tapped, this, &ComposerController::onReplyCancelTapped);
    connect(a.editCancelTap, &TapHandler::tapped, this, &ComposerController::onEditCancelTapped);
    connect(a.emojiTap, &TapHandler::tapped, m_emoji.get(), &EmojiPanel::onEmojiTap);
    for (const auto &tap : a.emojiTabTaps) connect(tap, &TapHandler::tapped, m_emoji.get(), &EmojiPanel::onTabTapped);
    connect(a.emojiListView, &ListView::triggered, m_emoji.get(), &EmojiPanel::onTriggered);
    ComposerRecording *recording = m_recording.get();
    connect(a.composerActionButton.data(), &VisualNode::touch, recording, &ComposerRecording::onComposerActionTouch);
    connect(a.composerActionIcon.data(), &VisualNode::touch, recording, &ComposerRecording::onComposerActionTouch);
}

void ComposerController::registerEvents() {
    m_context.registerEventHandler(corvid::Event::EditError, [this](const QVariantMap &e) { handleEditError(e); });
    m_context.registerEventHandler(corvid::Event::MessageUpdate,
                                   [this](const QVariantMap &e) { handleMessageUpdate(e); });
    m_context.registerEventHandler(corvid::Event::MessageNew, [this](const QVariantMap &e) { handleOwnMessageNew(e); });
    m_context.registerEventHandler(corvid::Event::SendOk, [this](const QVariantMap &e) { handleSendOk(e); });
    m_context.registerEventHandler(corvid::Event::TdError, [this](const QVariantMap &e) { handleTdError(e); });
    m_context.registerEventHandler(corvid::Event::CommandRefused,
                                   [this](const QVariantMap &e) { handleCommandRefused(e); });
    // Every backend announces its start: one before it took the sends still unanswered.
    m_context.registerEventHandler(corvid::Event::BackendRun, [this](const QVariantMap &) { onBackendGone(); });
    // Sends held while the backend was started again went to it once it was logged in.
    m_context.registerEventHandler(corvid::Event::AuthState, [this](const QVariantMap &e) {
        if (corvid::eventText(e, EventMember::State) == QLatin1String("Ready")) m_pendingSends.handedOver();
    });
    m_context.registerLoginResetHandler([this](bool realLogout) {
        m_pendingEdits.clear();
        setEmojiPanelVisible(false, false);
        clearReply();
        // A backend that restarts keeps the user's texts; an account that ended takes them
        // along, so the next account never sees them.
        clearEdit(!realLogout);
        if (realLogout) forgetAccountTexts();
    });
    // Leaving the foreground (quitting included) and low memory end a recording or a capture
    // without sending it.
    m_context.registerForegroundHandler([this](bool foreground) {
        if (!foreground) discardRecording();
    });
    m_context.registerLowMemoryHandler([this] { discardRecording(); });
}

void ComposerController::applyLook(const Look &look) {
    m_emoji->setDarkTheme(look.darkTheme());
    m_area->applyLook(look);
    m_emoji->updateButtonState();
    m_emoji->refresh();
    updateComposerActionIcon();
}

bool ComposerController::sent(SendResult result) const {
    return result == SendResult::Sent || result == SendResult::Held;
}

QString ComposerController::composerTextValue() const {
    return m_area->composerText ? m_area->composerText->text() : QString();
}

void ComposerController::setComposerText(const QString &text) {
    if (m_area->composerText) m_area->composerText->setText(text);
    // The icon follows the text also where a platform reports no change made by code.
    updateComposerActionIcon();
}

void ComposerController::queueFocusComposer() { QTimer::singleShot(0, this, &ComposerController::onFocusComposer); }

void ComposerController::updateComposerActionIcon() {
    ImageView *icon = m_area->composerActionIcon;
    if (!icon) return;
    QString path;
    if (voiceRecording() || videoNoteCapturing())
        path = m_area->micMuteIconPath;
    else if (m_editMessageId >= 1 || !composerTextValue().trimmed().isEmpty())
        path = m_area->sendIconPath;
    else if (m_recording->videoNoteMode())
        path = m_area->videoIconPath;
    else
        path = m_area->micIconPath;
    if (icon->property("composer_icon_path").toString() == path) return;
    icon->setProperty("composer_icon_path", path);
    icon->setImageSource(QUrl::fromLocalFile(path));
}

void ComposerController::setEmojiPanelVisible(bool visible, bool focusComposer) {
    m_emoji->setVisible(visible, focusComposer);
}

qint64 ComposerController::effectiveReplyToMessageIdForSend() const {
    if (m_replyToMessageId >= 1) return m_replyToMessageId;
    if (m_openChat.threadMode && m_openChat.messageThreadId >= 1) return m_openChat.messageThreadId;
    return 0;
}

void ComposerController::onSendMessage() {
    if (!m_openChat.isOpen()) {
        m_context.appendLog(QStringLiteral("ui: select chat first"));
        return;
    }
    if (m_emoji->isOpen()) setEmojiPanelVisible(false, false);
    if (!m_area->composerText) return;
    const QString text = m_area->composerText->text().trimmed();
    const qint64 chatId = m_openChat.currentChatId;
    if (m_editMessageId < 1) {
        if (text.isEmpty()) return;
        m_context.appendLog(QStringLiteral("ui: send message chat=%1").arg(chatId));
        const qint64 reply = effectiveReplyToMessageIdForSend();
        const QString line = reply >= 1 ? corvid::commandLine(corvid::Command::Send64, {chatId, reply, text})
                                        : corvid::commandLine(corvid::Command::Send64, {chatId, text});
        const SendResult result = m_context.sendLine(line);
        if (!sent(result)) {
            // Nothing went out: the text and the reply target stay for another try.
            m_context.showToast(QStringLiteral("Not sent"));
            return;
        }
        // The line is Base64 and digits: its length is its size in bytes.
        m_pendingSends.add(m_draftKey.valid() ? m_draftKey : openChatDraftKey(), text, line.size(),
                           result == SendResult::Held);
        clearReply();
        setComposerText(QString());
        emit sentIntoOpenChat();
        return;
    }
    if (text.isEmpty()) {
        m_context.showToast(QStringLiteral("Message can't be empty"));
        return;
    }
    const qint64 messageId = m_editMessageId;
    m_context.appendLog(QStringLiteral("ui: edit message chat=%1 id=%2").arg(chatId).arg(messageId));
    if (!sent(m_context.sendLine(corvid::commandLine(corvid::Command::Edit64, {chatId, messageId, text})))) {
        m_context.showToast(QStringLiteral("Not sent"));
        return;
    }
    m_pendingEdits.insert(messageId, PendingEdit{chatId, text});
    clearEdit(true);
    updateComposerActionIcon();
    m_context.showToast(QStringLiteral("Editing\u2026"));
}

void ComposerController::clearReply() {
    m_replyToMessageId = 0;
    if (m_area->replyBar) m_area->replyBar->setVisible(false);
    if (m_area->replyLabel) m_area->replyLabel->setText(QString());
}

void ComposerController::clearEdit(bool restoreDraft) {
    const bool wasEditing = m_editMessageId >= 1;
    m_editMessageId = 0;
    if (m_area->editBar) m_area->editBar->setVisible(false);
    if (m_area->editLabel) m_area->editLabel->setText(QString());
    // Only an edit put the message's text into the composer; without one the composer holds
    // what the user typed, which stays.
    if (wasEditing && m_area->composerText) m_area->composerText->setText(restoreDraft ? m_composerDraft : QString());
    m_composerDraft.clear();
    updateComposerActionIcon();
}

void ComposerController::setReplyToMessageId(qint64 messageId) {
    if (messageId < 1) {
        clearReply();
        return;
    }
    clearEdit(true);
    m_replyToMessageId = messageId;
    if (m_area->replyBar) m_area->replyBar->setVisible(true);
    if (m_area->replyLabel) m_area->replyLabel->setText(composer_reply_bar_text(m_history.replyPreviewText(messageId)));
}

void ComposerController::showEditBar(const QString &messageText) {
    if (m_area->editBar) m_area->editBar->setVisible(true);
    if (m_area->editLabel) m_area->editLabel->setText(composer_edit_bar_text(messageText));
}

void ComposerController::startEditMessage(qint64 messageId) {
    if (messageId < 1 || !m_openChat.isOpen() || !m_area->composerText || voiceRecording()) return;
    const QVariantMap row = m_history.messageRow(messageId);
    if (row.isEmpty()) return;
    const bool outgoing = rowText(row, rowkey::outgoing) == QLatin1String("true");
    const bool settled = rowText(row, rowkey::sendingState).trimmed().isEmpty();
    const bool isText = rowText(row, rowkey::contentType) == QLatin1String("messageText");
    if (!outgoing || !settled || !isText) {
        m_context.showToast(QStringLiteral("Can't edit this message"));
        return;
    }
    // Switching from one edit to another keeps the draft saved when the first began.
    if (m_editMessageId < 1) m_composerDraft = m_area->composerText->text();
    m_editMessageId = messageId;
    clearReply();
    emit editStarted();
    const QString text = rowText(row, rowkey::text);
    showEditBar(text);
    setComposerText(text);
    queueFocusComposer();
}

void ComposerController::updateComposerVisibilityForCurrentChat() {
    if (!m_area->composerRow) return;
    const OpenChat &chat = m_openChat;
    ChatListing listing = ChatListing::Unknown;
    if (chat.isOpen()) {
        if (!m_context.chatRow(chat.currentChatId).isEmpty())
            listing = ChatListing::Listed;
        else if (!m_context.chatRows().isEmpty())
            listing = ChatListing::Unlisted;
    }
    const bool shown = composer_visible_for_chat(
        chat.isOpen(), chat.currentChatType,
        chat.isOpen() ? m_context.infoTables().chatInfo(chat.currentChatId) : QVariantMap(), listing);
    m_area->composerRow->setVisible(shown);
    if (shown) return;
    setEmojiPanelVisible(false, false);
    clearReply();
    clearEdit(true);
    updateComposerActionIcon();
}

bool ComposerController::composerShown() const { return m_area->composerRow && m_area->composerRow->isVisible(); }

void ComposerController::resetForChat() {
    m_recording->leaveChat();
    setEmojiPanelVisible(false, false);
    clearReply();
    clearEdit(true);
    switchDraftTo(openChatDraftKey());
}

// -- Drafts.

DraftKey ComposerController::openChatDraftKey() const {
    DraftKey key;
    if (!m_openChat.isOpen()) return key;
    key.chatId = m_openChat.currentChatId;
    if (m_openChat.threadMode) key.threadId = m_openChat.messageThreadId;
    return key;
}

void ComposerController::switchDraftTo(const DraftKey &key) {
    if (key == m_draftKey) return;
    m_drafts.keep(m_draftKey, composerTextValue());
    m_draftKey = key;
    setComposerText(m_drafts.take(key));
}

void ComposerController::forgetAccountTexts() {
    m_drafts.clear();
    m_pendingSends.clear();
    m_draftKey = DraftKey();
    setComposerText(QString());
}

// -- Sends whose pending message has not shown yet.

void ComposerController::handleOwnMessageNew(const QVariantMap &event) {
    if (!corvid::eventBool(event, EventMember::Outgoing)) return;
    if (corvid::eventText(event, EventMember::SendingState) != QLatin1String("pending")) return;
    if (corvid::eventText(event, EventMember::ContentType) != QLatin1String("messageText")) return;
    m_pendingSends.messageSeen(corvid::eventInt64(event, EventMember::ChatId),
                               corvid::eventInt64(event, EventMember::Id));
}

void ComposerController::handleSendOk(const QVariantMap &event) {
    m_pendingSends.accepted(corvid::eventInt64(event, EventMember::ChatId),
                            corvid::eventInt64(event, EventMember::MessageId));
}

void ComposerController::handleTdError(const QVariantMap &event) {
    const TextSendError error = read_text_send_error(corvid::eventText(event, EventMember::Json));
    if (error.chatId == 0) return;
    // Every refused text send is told here, also one the composer did not make (a share): the
    // dispatcher only logs it.
    if (const std::optional<PendingSend> send = m_pendingSends.refused(error.chatId)) {
        m_context.appendLog(
            QStringLiteral("ui: send refused chat=%1 msg=%2: text given back\n").arg(error.chatId).arg(error.message));
        giveBack(*send);
    }
    m_context.showToast(error.message.isEmpty() ? QStringLiteral("Message not sent")
                                                : QStringLiteral("Message not sent: ") + error.message);
}

void ComposerController::handleCommandRefused(const QVariantMap &event) {
    if (corvid::eventText(event, EventMember::Command) !=
        QLatin1String(corvid::command_word(corvid::Command::Send64).data()))
        return;
    if (corvid::eventText(event, EventMember::Error) != QLatin1String("line_too_long")) return;
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const std::optional<PendingSend> send =
        m_pendingSends.refusedTooLong(chatId, corvid::eventInt64(event, EventMember::Limit));
    if (!send) return;
    m_context.appendLog(QStringLiteral("ui: send refused chat=%1: line too long, text given back").arg(chatId));
    giveBack(*send);
    m_context.showToast(QStringLiteral("Message not sent: too long"));
}

void ComposerController::onBackendGone() {
    const QVector<PendingSend> lost = m_pendingSends.takeLost();
    if (lost.isEmpty()) return;
    m_context.appendLog(QStringLiteral("ui: backend gone: %1 send(s) it never took given back").arg(lost.size()));
    for (const PendingSend &send : lost) giveBack(send);
    m_context.showToast(QStringLiteral("Message not sent"));
}

void ComposerController::giveBack(const PendingSend &send) {
    if (send.target != m_draftKey) {
        m_drafts.keep(send.target, draft_with_returned_text(send.text, m_drafts.draft(send.target)));
        return;
    }
    // In edit mode the composer holds the edited message; the user's own text waits in the
    // edit's draft and comes back with it.
    if (m_editMessageId >= 1) {
        m_composerDraft = draft_with_returned_text(send.text, m_composerDraft);
        return;
    }
    setComposerText(draft_with_returned_text(send.text, composerTextValue()));
}

void ComposerController::onFocusComposer() {
    if (m_area->composerText) m_area->composerText->requestFocus();
}

void ComposerController::onComposerTextChanging(const QString &) { updateComposerActionIcon(); }

void ComposerController::onReplyCancelTapped(TapEvent *) { clearReply(); }

void ComposerController::onEditCancelTapped(TapEvent *) { clearEdit(true); }

void ComposerController::handleEditError(const QVariantMap &event) {
    const qint64 code = corvid::eventInt64(event, EventMember::Code);
    const QString message = corvid::eventText(event, EventMember::Message);
    m_context.appendLog(QStringLiteral("[event] edit_error code=%1 msg=%2").arg(code).arg(message));
    m_context.showToast(message.isEmpty() ? QStringLiteral("Edit failed") : QStringLiteral("Edit failed: ") + message);

    const qint64 messageId = corvid::eventInt64(event, EventMember::Id);
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    const auto it = m_pendingEdits.constFind(messageId);
    if (it == m_pendingEdits.constEnd() || it->chatId != chatId) return;
    const PendingEdit edit = *it;
    m_pendingEdits.erase(it);
    // The edited text comes back into edit mode, unless the user has since left the chat or
    // started another edit (whose text is not to be overwritten).
    if (m_openChat.currentChatId != chatId || m_editMessageId >= 1 || !m_area->composerText) return;
    if (m_area->composerRow && !m_area->composerRow->isVisible()) return;
    m_composerDraft = m_area->composerText->text();
    m_editMessageId = messageId;
    clearReply();
    const QVariantMap row = m_history.messageRow(messageId);
    showEditBar(!row.isEmpty() ? rowText(row, rowkey::text) : edit.text);
    setComposerText(edit.text);
    queueFocusComposer();
}

void ComposerController::handleMessageUpdate(const QVariantMap &event) {
    const qint64 messageId = corvid::eventInt64(event, EventMember::Id);
    const auto it = m_pendingEdits.constFind(messageId);
    if (it != m_pendingEdits.constEnd() && it->chatId == corvid::eventInt64(event, EventMember::ChatId))
        m_pendingEdits.erase(it);
}
