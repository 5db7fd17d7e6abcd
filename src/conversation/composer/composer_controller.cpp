// Sending, reply, edit, the composer's visibility and the edit answers.
#include "conversation/composer/composer_controller.h"

#include "conversation/composer/composer_text.h"
#include "conversation/composer/composer_visibility.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/foreignwindowcontrol.h>
#include <bb/cascades/multimedia/Camera.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>

#include <QTimer>

using namespace bb::cascades;

ComposerController::ComposerController(Host &host, PartContext &part, const Look &look,
                                       std::unique_ptr<ComposerRecorder> recorder, std::unique_ptr<HoldTimer> holdTimer)
    : m_host(host),
      m_dark(look.darkTheme()),
      m_scale(look.uiScale()),
      m_area(std::make_unique<ComposerArea>(look, part.appDir())),
      m_recorder(std::move(recorder)),
      m_holdTimer(std::move(holdTimer)) {
    if (!m_holdTimer) m_holdTimer = make_qt_hold_timer(this, [this] { onVoiceRecordHoldTimeout(); });
    connectControls();
    attachVideoNoteCapture();
    registerEvents(part);
    refreshEmojiPanel();
    updateEmojiButtonState();
    updateComposerActionIcon();
}

ComposerController::~ComposerController() {
    // A recording still running is stopped without sending; its file is removed.
    discardRecording();
}

void ComposerController::discardRecording() {
    if (voiceRecording) stopVoiceRecording(false);
    if (videoNoteCapturing) stopVideoNoteCapture(false);
}

void ComposerController::connectControls() {
    ComposerArea &a = *m_area;
    connect(a.composerText, &TextArea::textChanging, this, &ComposerController::onComposerTextChanging);
    connect(a.replyCancelTap, &TapHandler::tapped, this, &ComposerController::onReplyCancelTapped);
    connect(a.editCancelTap, &TapHandler::tapped, this, &ComposerController::onEditCancelTapped);
    connect(a.emojiTap, &TapHandler::tapped, this, &ComposerController::onEmojiTap);
    for (const auto &tap : a.emojiTabTaps)
        connect(tap, &TapHandler::tapped, this, &ComposerController::onEmojiTabTapped);
    connect(a.emojiListView, &ListView::triggered, this, &ComposerController::onEmojiTriggered);
    connect(a.composerActionButton.data(), &VisualNode::touch, this, &ComposerController::onComposerActionTouch);
    connect(a.composerActionIcon.data(), &VisualNode::touch, this, &ComposerController::onComposerActionTouch);
}

void ComposerController::attachVideoNoteCapture() {
    VideoNoteEvents events;
    events.toast = [this](const QString &text) { m_host.showToast(text); };
    events.changed = [this] { onVideoNoteCaptureChanged(); };
    events.send = [this](qint64 chatId, qint64 replyId, const QString &path) {
        sendVideoNoteFile(chatId, replyId, path);
    };
    m_recorder->attachVideoNote(m_area->videoNotePreviewBox, m_area->videoNoteViewfinder, m_area->videoNoteCamera,
                                std::move(events));
}

void ComposerController::registerEvents(PartContext &part) {
    part.registerEventHandler(corvid::Event::EditError, [this](const QVariantMap &e) { handleEditError(e); });
    part.registerEventHandler(corvid::Event::MessageUpdate, [this](const QVariantMap &e) { handleMessageUpdate(e); });
    part.registerLoginResetHandler([this](bool) {
        // All chat state goes: no draft comes back.
        pendingEdits.clear();
        setEmojiPanelVisible(false, false);
        clearReply();
        clearEdit(false);
    });
    // Leaving the foreground (quitting included) and low memory end a recording or a capture
    // without sending it.
    part.registerForegroundHandler([this](bool foreground) {
        if (!foreground) discardRecording();
    });
    part.registerLowMemoryHandler([this] { discardRecording(); });
}

void ComposerController::applyLook(const Look &look) {
    m_dark = look.darkTheme();
    m_area->applyLook(look);
    updateEmojiButtonState();
    refreshEmojiPanel();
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

qint64 ComposerController::effectiveReplyToMessageIdForSend() const {
    if (replyToMessageId >= 1) return replyToMessageId;
    const OpenChat &chat = m_host.openChat();
    if (chat.threadMode && chat.messageThreadId >= 1) return chat.messageThreadId;
    return 0;
}

void ComposerController::onSendMessage() {
    const OpenChat &chat = m_host.openChat();
    if (!chat.isOpen()) {
        m_host.appendLog(QStringLiteral("ui: select chat first\n"));
        return;
    }
    if (m_area->emojiPanel && m_area->emojiPanel->isVisible()) setEmojiPanelVisible(false, false);
    if (!m_area->composerText) return;
    const QString text = m_area->composerText->text().trimmed();
    const qint64 chatId = chat.currentChatId;
    if (editMessageId < 1) {
        if (text.isEmpty()) return;
        m_host.appendLog(QStringLiteral("ui: send message chat=%1\n").arg(chatId));
        if (!sent(m_host.sendLine(composer_send_line(chatId, effectiveReplyToMessageIdForSend(), text)))) {
            // Nothing went out: the text and the reply target stay for another try.
            m_host.showToast(QStringLiteral("Not sent"));
            return;
        }
        clearReply();
        setComposerText(QString());
        m_host.scrollMessagesToEnd();
        return;
    }
    if (text.isEmpty()) {
        m_host.showToast(QStringLiteral("Message can't be empty"));
        return;
    }
    const qint64 messageId = editMessageId;
    m_host.appendLog(QStringLiteral("ui: edit message chat=%1 id=%2\n").arg(chatId).arg(messageId));
    if (!sent(m_host.sendLine(composer_edit_line(chatId, messageId, text)))) {
        m_host.showToast(QStringLiteral("Not sent"));
        return;
    }
    pendingEdits.insert(messageId, PendingEdit{chatId, text});
    clearEdit(true);
    updateComposerActionIcon();
    m_host.showToast(QStringLiteral("Editing\u2026"));
}

void ComposerController::clearReply() {
    replyToMessageId = 0;
    if (m_area->replyBar) m_area->replyBar->setVisible(false);
    if (m_area->replyLabel) m_area->replyLabel->setText(QString());
}

void ComposerController::clearEdit(bool restoreDraft) {
    const bool wasEditing = editMessageId >= 1;
    editMessageId = 0;
    if (m_area->editBar) m_area->editBar->setVisible(false);
    if (m_area->editLabel) m_area->editLabel->setText(QString());
    // Only an edit put the message's text into the composer; without one the composer holds
    // what the user typed, which stays.
    if (wasEditing && m_area->composerText) m_area->composerText->setText(restoreDraft ? composerDraft : QString());
    composerDraft.clear();
    updateComposerActionIcon();
}

void ComposerController::setReplyToMessageId(qint64 messageId) {
    if (messageId < 1) {
        clearReply();
        return;
    }
    clearEdit(true);
    replyToMessageId = messageId;
    if (m_area->replyBar) m_area->replyBar->setVisible(true);
    if (m_area->replyLabel) m_area->replyLabel->setText(composer_reply_bar_text(m_host.replyPreviewText(messageId)));
}

void ComposerController::showEditBar(const QString &messageText) {
    if (m_area->editBar) m_area->editBar->setVisible(true);
    if (m_area->editLabel) m_area->editLabel->setText(composer_edit_bar_text(messageText));
}

void ComposerController::startEditMessage(qint64 messageId) {
    if (messageId < 1 || !m_host.openChat().isOpen() || !m_area->composerText || voiceRecording) return;
    QVariantMap row;
    if (!m_host.messageRow(messageId, &row)) return;
    const bool outgoing = row.value(QStringLiteral("outgoing")).toString() == QLatin1String("true");
    const bool settled = row.value(QStringLiteral("sending_state")).toString().trimmed().isEmpty();
    const bool isText = row.value(QStringLiteral("content_type")).toString() == QLatin1String("messageText");
    if (!outgoing || !settled || !isText) {
        m_host.showToast(QStringLiteral("Can't edit this message"));
        return;
    }
    // Switching from one edit to another keeps the draft saved when the first began.
    if (editMessageId < 1) composerDraft = m_area->composerText->text();
    editMessageId = messageId;
    clearReply();
    m_host.setSelectionMode(false);
    const QString text = row.value(QStringLiteral("text")).toString();
    showEditBar(text);
    setComposerText(text);
    queueFocusComposer();
}

void ComposerController::updateComposerVisibilityForCurrentChat() {
    if (!m_area->composerRow) return;
    const OpenChat &chat = m_host.openChat();
    const bool shown = composer_visible_for_chat(chat.isOpen(), chat.currentChatType,
                                                 chat.isOpen() ? m_host.chatInfo(chat.currentChatId) : QVariantMap());
    m_area->composerRow->setVisible(shown);
    if (shown) return;
    setEmojiPanelVisible(false, false);
    clearReply();
    clearEdit(true);
    updateComposerActionIcon();
}

bool ComposerController::composerShown() const { return m_area->composerRow && m_area->composerRow->isVisible(); }

void ComposerController::resetForChat() {
    setEmojiPanelVisible(false, false);
    clearReply();
    clearEdit(true);
}

void ComposerController::onFocusComposer() {
    if (m_area->composerText) m_area->composerText->requestFocus();
}

void ComposerController::onComposerTextChanging(const QString &) { updateComposerActionIcon(); }

void ComposerController::onReplyCancelTapped(TapEvent *) { clearReply(); }

void ComposerController::onEditCancelTapped(TapEvent *) { clearEdit(true); }

void ComposerController::handleEditError(const QVariantMap &event) {
    const qint64 code = eventInt64(event, QStringLiteral("code"));
    const QString message = event.value(QStringLiteral("message")).toString();
    m_host.appendLog(QStringLiteral("[event] edit_error code=%1 msg=%2\n").arg(code).arg(message));
    m_host.showToast(message.isEmpty() ? QStringLiteral("Edit failed") : QStringLiteral("Edit failed: ") + message);

    const qint64 messageId = eventInt64(event, QStringLiteral("id"));
    const qint64 chatId = eventInt64(event, QStringLiteral("chat_id"));
    const auto it = pendingEdits.constFind(messageId);
    if (it == pendingEdits.constEnd() || it->chatId != chatId) return;
    const PendingEdit edit = *it;
    pendingEdits.erase(it);
    // The edited text comes back into edit mode, unless the user has since left the chat or
    // started another edit (whose text is not to be overwritten).
    const OpenChat &chat = m_host.openChat();
    if (chat.currentChatId != chatId || editMessageId >= 1 || !m_area->composerText) return;
    if (m_area->composerRow && !m_area->composerRow->isVisible()) return;
    composerDraft = m_area->composerText->text();
    editMessageId = messageId;
    clearReply();
    QVariantMap row;
    showEditBar(m_host.messageRow(messageId, &row) ? row.value(QStringLiteral("text")).toString() : edit.text);
    setComposerText(edit.text);
    queueFocusComposer();
}

void ComposerController::handleMessageUpdate(const QVariantMap &event) {
    const qint64 messageId = eventInt64(event, QStringLiteral("id"));
    const auto it = pendingEdits.constFind(messageId);
    if (it != pendingEdits.constEnd() && it->chatId == eventInt64(event, QStringLiteral("chat_id")))
        pendingEdits.erase(it);
}
