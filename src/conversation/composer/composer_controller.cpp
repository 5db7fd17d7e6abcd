/*
 * Wires the ComposerArea's controls to this controller, to EmojiPanel and to ComposerRecording,
 * and registers handlers for the backend's events through PartContext. A send or an edit builds a
 * command line and hands it to the context; once taken, it is recorded in PendingSends or
 * m_pendingEdits until a later event (its pending message, an update, an error, a refusal, or the
 * backend going away) either forgets it or hands its text to giveBack or returnEdit. Returned text
 * lands in the composer when its DraftKey is the current one, and otherwise in that chat's draft
 * or in the single set-aside edit that resumeSetAsideEdit brings back. An m_editMessageId of 1 or
 * more marks edit mode; meanwhile m_composerDraft holds the user's own text, which clearEdit puts
 * back.
 */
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

#include <algorithm>

using namespace bb::cascades;
using corvid::EventMember;

// m_area is built in the initialiser list because everything after it reads its controls.
// Recording and emoji panel must exist before connectControls, whose connections target them.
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
    // The first icon update finds no text and no edit, so it picks the microphone, or the camera
    // in video-message mode.
    m_emoji->refresh();
    m_emoji->updateButtonState();
    updateComposerActionIcon();
}

ComposerController::~ComposerController() {
    // A recording still running is stopped without sending; its file is removed.
    discardRecording();
}

// These four forward to ComposerRecording, which owns the recording state; the icon logic and the
// login and foreground handlers only ask through them.
void ComposerController::discardRecording() { m_recording->discardRecording(); }
bool ComposerController::voiceRecording() const { return m_recording->voiceRecording(); }
bool ComposerController::videoNoteCapturing() const { return m_recording->videoNoteCapturing(); }
void ComposerController::stopVoiceRecording(bool send) { m_recording->stopVoiceRecording(send); }

// Each QPointer is read as a raw pointer here, so the controls must already be built, which the
// ComposerArea constructor does.
void ComposerController::connectControls() {
    ComposerArea &a = *m_area;
    connect(a.composerText, &TextArea::textChanging, this, &ComposerController::onComposerTextChanging);
    connect(a.replyCancelTap, &TapHandler::tapped, this, &ComposerController::onReplyCancelTapped);
    connect(a.editCancelTap, &TapHandler::tapped, this, &ComposerController::onEditCancelTapped);
    connect(a.emojiTap, &TapHandler::tapped, m_emoji.get(), &EmojiPanel::onEmojiTap);
    for (const auto &tap : a.emojiTabTaps) connect(tap, &TapHandler::tapped, m_emoji.get(), &EmojiPanel::onTabTapped);
    connect(a.emojiListView, &ListView::triggered, m_emoji.get(), &EmojiPanel::onTriggered);
    ComposerRecording *recording = m_recording.get();
    // The action button and the icon inside it both feed the same touch handler, so touches
    // reported by either control reach ComposerRecording.
    connect(a.composerActionButton.data(), &VisualNode::touch, recording, &ComposerRecording::onComposerActionTouch);
    connect(a.composerActionIcon.data(), &VisualNode::touch, recording, &ComposerRecording::onComposerActionTouch);
}

// Each lambda captures this, so the handlers rely on the controller outliving the context's
// dispatch of these events.
void ComposerController::registerEvents() {
    m_context.registerEventHandler(corvid::Event::EditError, [this](const QVariantMap &e) { handleEditError(e); });
    m_context.registerEventHandler(corvid::Event::MessageUpdate,
                                   [this](const QVariantMap &e) { handleMessageUpdate(e); });
    m_context.registerEventHandler(corvid::Event::MessageNew, [this](const QVariantMap &e) { handleOwnMessageNew(e); });
    m_context.registerEventHandler(corvid::Event::SendOk, [this](const QVariantMap &e) { handleSendOk(e); });
    m_context.registerEventHandler(corvid::Event::TdError, [this](const QVariantMap &e) { handleTdError(e); });
    m_context.registerEventHandler(corvid::Event::CommandRefused,
                                   [this](const QVariantMap &e) { handleCommandRefused(e); });
    m_context.registerEventHandler(corvid::Event::SendRefused, [this](const QVariantMap &e) { handleSendRefused(e); });
    m_context.registerEventHandler(corvid::Event::AuthState, [this](const QVariantMap &e) { handleAuthState(e); });
    // Every backend announces its start: one before it took the sends still unanswered.
    m_context.registerEventHandler(corvid::Event::BackendRun, [this](const QVariantMap &) { onBackendGone(); });
    // Order matters: the edit is set aside before clearEdit, which zeroes m_editMessageId and
    // m_editOriginal. clearEdit(!realLogout) brings the user's draft back only on a restart; on a
    // real logout the composer is emptied.
    m_context.registerLoginResetHandler([this](bool realLogout) {
        setEmojiPanelVisible(false, false);
        clearReply();
        // A backend that restarts keeps the user's texts, an edit under way included (set aside
        // until its chat's composer shows again); an account that ended takes them along, so
        // the next account never sees them.
        if (!realLogout && m_editMessageId >= 1) {
            // Example: editing message 77 in chat 5 when the backend restarts stores {chat 5, 77,
            // the edited text, the original}; once the backend reports Ready, or chat 5's composer
            // shows again, edit mode returns.
            setAside(SetAsideEdit{currentDraftKey(), m_editMessageId, composerTextValue(), m_editOriginal});
        }
        clearEdit(!realLogout);
        if (realLogout) {
            m_pendingEdits.clear();
            // Runs after clearEdit, so the draft that clearEdit just restored is wiped along with
            // every other kept text.
            forgetAccountTexts();
        }
    });
    // Leaving the foreground (quitting included) and low memory end a recording or a capture
    // without sending it.
    m_context.registerForegroundHandler([this](bool foreground) {
        if (!foreground) discardRecording();
    });
    m_context.registerLowMemoryHandler([this] { discardRecording(); });
}

// The emoji panel learns the theme before the area repaints, so its refresh uses the new colours.
// The icon is re-chosen because the microphone's file follows the theme.
void ComposerController::applyLook(const Look &look) {
    m_emoji->setDarkTheme(look.darkTheme());
    m_area->applyLook(look);
    m_emoji->updateButtonState();
    m_emoji->refresh();
    updateComposerActionIcon();
}

// Held counts as sent: the link keeps the line for a backend being started and passes it on later,
// so the text must not stay in the composer.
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

// Priority runs: recording or capture, then edit mode or non-blank text, then video-message mode,
// then the microphone. Text of only spaces trims to empty and keeps the microphone.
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
    // The path is cached on the control, so the keystrokes that call this through
    // onComposerTextChanging do not reload an unchanged image.
    if (icon->property("composer_icon_path").toString() == path) return;
    icon->setProperty("composer_icon_path", path);
    icon->setImageSource(QUrl::fromLocalFile(path));
}

void ComposerController::setEmojiPanelVisible(bool visible, bool focusComposer) {
    m_emoji->setVisible(visible, focusComposer);
}

// A reply chosen by the user wins. Otherwise, in thread mode, the send replies to the thread's
// message. Example: threadMode, messageThreadId 42, no reply gives 42; outside thread mode it
// gives 0, meaning no reply.
qint64 ComposerController::effectiveReplyToMessageIdForSend() const {
    if (m_replyToMessageId >= 1) return m_replyToMessageId;
    if (m_openChat.threadMode && m_openChat.messageThreadId >= 1) return m_openChat.messageThreadId;
    return 0;
}

// The trimmed text is what goes out. Without an edit it is a send64; with one it is an edit64 of
// m_editMessageId. Either way it is recorded as pending only after the context accepted the line.
void ComposerController::onSendMessage() {
    if (!m_openChat.isOpen()) {
        m_context.appendLog(QStringLiteral("ui: select chat first"));
        return;
    }
    // The panel is closed without focusing the composer before anything else, including the early
    // returns below.
    if (m_emoji->isOpen()) setEmojiPanelVisible(false, false);
    if (!m_area->composerText) return;
    const QString text = m_area->composerText->text().trimmed();
    const qint64 chatId = m_openChat.currentChatId;
    if (m_editMessageId < 1) {
        // An empty send is dropped silently; an empty edit below gets a toast, since an edit
        // cannot remove a message's text.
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
        m_pendingSends.add(currentDraftKey(), text, line.size(), m_replyToMessageId, result == SendResult::Held);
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
    const QString line = corvid::commandLine(corvid::Command::Edit64, {chatId, messageId, text});
    const SendResult result = m_context.sendLine(line);
    if (!sent(result)) {
        m_context.showToast(QStringLiteral("Not sent"));
        return;
    }
    // The hash is keyed by message id, so a second edit of the same message sent before the first
    // is answered replaces the first's entry. ++m_editOrder gives each edit a larger order than
    // any before it.
    m_pendingEdits.insert(messageId, PendingEdit{chatId, text, currentDraftKey(), line.size(), ++m_editOrder,
                                                 result == SendResult::Held});
    // clearEdit(true) brings back the text the user had before the edit began.
    clearEdit(true);
    updateComposerActionIcon();
    m_context.showToast(QStringLiteral("Editing\u2026"));
}

void ComposerController::clearReply() {
    m_replyToMessageId = 0;
    if (m_area->replyBar) m_area->replyBar->setVisible(false);
    if (m_area->replyLabel) m_area->replyLabel->setText(QString());
}

// restoreDraft false leaves the composer empty after an edit. Either way the saved draft is
// cleared, so it cannot come back twice.
void ComposerController::clearEdit(bool restoreDraft) {
    const bool wasEditing = m_editMessageId >= 1;
    m_editMessageId = 0;
    m_editOriginal.clear();
    if (m_area->editBar) m_area->editBar->setVisible(false);
    if (m_area->editLabel) m_area->editLabel->setText(QString());
    // Only an edit put the message's text into the composer; without one the composer holds
    // what the user typed, which stays.
    if (wasEditing && m_area->composerText) m_area->composerText->setText(restoreDraft ? m_composerDraft : QString());
    m_composerDraft.clear();
    updateComposerActionIcon();
}

// A message id below 1 means no reply. A real target first ends any edit with its draft restored,
// since a reply and an edit never coexist.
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
    m_editOriginal = messageText;
    if (m_area->editBar) m_area->editBar->setVisible(true);
    if (m_area->editLabel) m_area->editLabel->setText(composer_edit_bar_text(messageText));
}

// Only settled outgoing text messages qualify: "outgoing" must read "true", the sending state must
// be blank (not pending or failed), and the content type must be messageText. No edit starts
// during a voice recording.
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
    // The user chose another edit in this chat: the one set aside for it is not brought back.
    if (m_setAsideEdit && m_setAsideEdit->target == currentDraftKey()) {
        m_context.appendLog(QStringLiteral("ui: edit set aside for message %1 dropped").arg(m_setAsideEdit->messageId));
        m_setAsideEdit.reset();
    }
    // Switching from one edit to another keeps the draft saved when the first began.
    if (m_editMessageId < 1) m_composerDraft = m_area->composerText->text();
    m_editMessageId = messageId;
    clearReply();
    // Emitted before the composer is filled, so the chat page leaves selection mode first.
    emit editStarted();
    const QString text = rowText(row, rowkey::text);
    showEditBar(text);
    setComposerText(text);
    queueFocusComposer();
}

// Listing is Unknown when no chat is open or no chat rows are loaded at all, and Unlisted when
// rows are loaded but not this chat's; composer_visible_for_chat weighs that with the chat's type
// and info.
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
    // Only a shown composer can take a set-aside edit back. A hidden one drops the panel, the
    // reply and any edit, restoring its draft.
    if (shown) {
        resumeSetAsideEdit();
        return;
    }
    setEmojiPanelVisible(false, false);
    clearReply();
    clearEdit(true);
    updateComposerActionIcon();
}

bool ComposerController::composerShown() const { return m_area->composerRow && m_area->composerRow->isVisible(); }

// clearEdit runs before switchDraftTo, so the text kept for the chat being left is the user's
// draft, not the message being edited.
void ComposerController::resetForChat() {
    m_recording->leaveChat();
    setEmojiPanelVisible(false, false);
    clearReply();
    clearEdit(true);
    switchDraftTo(openChatDraftKey());
}

// -- Drafts.

DraftKey ComposerController::currentDraftKey() const { return m_draftKey.valid() ? m_draftKey : openChatDraftKey(); }

// The thread id is set only in thread mode, so a chat and each of its threads keep separate
// drafts. With no chat open the key stays default-built.
DraftKey ComposerController::openChatDraftKey() const {
    DraftKey key;
    if (!m_openChat.isOpen()) return key;
    key.chatId = m_openChat.currentChatId;
    if (m_openChat.threadMode) key.threadId = m_openChat.messageThreadId;
    return key;
}

// Returning early for the same key keeps the composer's text untouched. Otherwise the text on
// screen is stored under the old key, then the new key's draft fills the composer.
void ComposerController::switchDraftTo(const DraftKey &key) {
    if (key == m_draftKey) return;
    m_drafts.keep(m_draftKey, composerTextValue());
    m_draftKey = key;
    setComposerText(m_drafts.take(key));
}

// The key is reset before the composer is emptied, so the later switchDraftTo stores nothing of
// the old account under one of its chats.
void ComposerController::forgetAccountTexts() {
    m_drafts.clear();
    m_pendingSends.clear();
    m_fileSends.clear();
    m_setAsideEdit.reset();
    m_draftKey = DraftKey();
    setComposerText(QString());
}

// -- Sends whose pending message has not shown yet.

void ComposerController::handleOwnMessageNew(const QVariantMap &event) {
    // Only an outgoing, pending text message can be one this composer sent. Other new messages,
    // and media with captions, never match a PendingSend.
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

// A chat id of 0 means the error was not read as a text send's, and it is ignored. A toast follows
// even when no pending send matched.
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

// Only "line_too_long" refusals are handled here, and only for edit64 and send64 lines. Other
// refusals and commands fall through.
void ComposerController::handleCommandRefused(const QVariantMap &event) {
    if (corvid::eventText(event, EventMember::Error) != QLatin1String("line_too_long")) return;
    const QString command = corvid::eventText(event, EventMember::Command);
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (command == QLatin1String(corvid::command_word(corvid::Command::Edit64).data())) {
        // The edit refused is the oldest of its chat whose line was over the cap.
        const qint64 limit = corvid::eventInt64(event, EventMember::Limit);
        auto refused = m_pendingEdits.end();
        for (auto it = m_pendingEdits.begin(); it != m_pendingEdits.end(); ++it) {
            if (it->chatId != chatId || it->lineBytes <= limit) continue;
            if (refused == m_pendingEdits.end() || it->order < refused->order) refused = it;
        }
        if (refused == m_pendingEdits.end()) return;
        const qint64 messageId = refused.key();
        // The edit is copied before the erase, which invalidates the iterator.
        const PendingEdit edit = *refused;
        m_pendingEdits.erase(refused);
        m_context.appendLog(QStringLiteral("ui: edit refused chat=%1 id=%2: line too long, text given back")
                                .arg(chatId)
                                .arg(messageId));
        m_context.showToast(QStringLiteral("Edit failed: too long"));
        returnEdit(messageId, edit);
        return;
    }
    if (command != QLatin1String(corvid::command_word(corvid::Command::Send64).data())) return;
    const std::optional<PendingSend> send =
        m_pendingSends.refusedTooLong(chatId, corvid::eventInt64(event, EventMember::Limit));
    if (!send) return;
    m_context.appendLog(QStringLiteral("ui: send refused chat=%1: line too long, text given back").arg(chatId));
    giveBack(*send);
    m_context.showToast(QStringLiteral("Message not sent: too long"));
}

// From now on, edits still pending are counted as the new backend's, so onBackendGone gives them
// back if it goes away without answering.
void ComposerController::onHeldLinesHandedOver() {
    m_pendingSends.handedOver();
    for (PendingEdit &edit : m_pendingEdits) edit.held = false;
}

// Held edits are skipped and left in the hash. The rest are taken out, then returned oldest first
// by order. Texts follow from PendingSends' own list of sends it counts lost.
void ComposerController::onBackendGone() {
    // Edits it never answered: whether it applied them is not known, so their text comes
    // back to be sent again rather than lost. An edit the link still holds was never any
    // backend's: it goes to the next one, and is not given back as well.
    QList<QPair<qint64, PendingEdit>> edits;
    for (auto it = m_pendingEdits.begin(); it != m_pendingEdits.end();) {
        if (it->held) {
            ++it;
            continue;
        }
        edits.append({it.key(), *it});
        it = m_pendingEdits.erase(it);
    }
    // Sorting by order makes the oldest edit of the chat on screen the one to take edit mode;
    // returnEdit leaves later ones alone once an edit is under way.
    std::sort(edits.begin(), edits.end(), [](const auto &a, const auto &b) { return a.second.order < b.second.order; });
    if (!edits.isEmpty()) {
        m_context.appendLog(
            QStringLiteral("ui: backend gone: %1 edit(s) it never answered given back").arg(edits.size()));
        for (const auto &edit : edits) returnEdit(edit.first, edit.second);
        m_context.showToast(QStringLiteral("Edit not sent"));
    }
    const QVector<PendingSend> lost = m_pendingSends.takeLost();
    if (lost.isEmpty()) return;
    m_context.appendLog(QStringLiteral("ui: backend gone: %1 send(s) it never took given back").arg(lost.size()));
    for (const PendingSend &send : lost) giveBack(send);
    m_context.showToast(QStringLiteral("Message not sent"));
}

// There are three places for the text: another chat's draft, the draft saved behind an edit in
// progress, or the composer itself. draft_with_returned_text joins the returned text with what is
// already there.
void ComposerController::giveBack(const PendingSend &send) {
    if (send.target != currentDraftKey()) {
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
    // The reply it was comes back with it, unless the user has chosen another target since.
    if (send.replyToMessageId >= 1 && m_replyToMessageId < 1 && composerShown())
        setReplyToMessageId(send.replyToMessageId);
}

// -- Files the backend refused when it read their line.

void ComposerController::noteFileSent(corvid::Command command, qint64 chatId, const QString &path,
                                      const QString &caption, qint64 replyToMessageId) {
    FileSend send;
    send.command = command;
    // The current key keeps its thread only when the file went to the chat on screen; any other
    // chat gets its chat-level key with thread 0.
    send.target = currentDraftKey().chatId == chatId ? currentDraftKey() : DraftKey{chatId, 0};
    send.path = path;
    send.caption = caption;
    send.replyToMessageId = replyToMessageId;
    m_fileSends.add(send);
}

// The refusal is matched by action, chat and path. An unmatched one is ignored with no toast.
void ComposerController::handleSendRefused(const QVariantMap &event) {
    const QString error = corvid::eventText(event, EventMember::Error);
    const std::optional<FileSend> send = m_fileSends.refused(corvid::eventText(event, EventMember::Action),
                                                             corvid::eventInt64(event, EventMember::ChatId),
                                                             corvid::eventText(event, EventMember::Path));
    if (!send) return;
    m_context.appendLog(QStringLiteral("ui: %1 refused chat=%2 reason=%3")
                            .arg(QLatin1String(corvid::command_word(send->command).data()))
                            .arg(send->target.chatId)
                            .arg(error));
    m_context.showToast(QStringLiteral("Message not sent: ") + file_send_refusal_text(error));
    // Even an empty caption goes through giveBack when a reply target exists, so the reply bar
    // comes back without adding text.
    if (!send->caption.isEmpty() || send->replyToMessageId >= 1) {
        PendingSend back;
        back.target = send->target;
        back.text = send->caption;
        back.replyToMessageId = send->replyToMessageId;
        giveBack(back);
    }
}

// Runs from a zero-delay timer (queueFocusComposer), after the text and the bars set in the same
// pass are in place.
void ComposerController::onFocusComposer() {
    if (m_area->composerText) m_area->composerText->requestFocus();
}

void ComposerController::onComposerTextChanging(const QString &) { updateComposerActionIcon(); }

void ComposerController::onReplyCancelTapped(TapEvent *) { clearReply(); }

void ComposerController::onEditCancelTapped(TapEvent *) { clearEdit(true); }

// The toast and log come for every edit error. The pending edit is returned only when both the
// message id and the chat id match.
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
    returnEdit(messageId, edit);
}

void ComposerController::returnEdit(qint64 messageId, const PendingEdit &edit) {
    // The edit bar shows the message as loaded when its chat is open. Otherwise, or when the row
    // is gone, it shows the text that was sent.
    const QVariantMap row = m_openChat.currentChatId == edit.chatId ? m_history.messageRow(messageId) : QVariantMap();
    const QString original = !row.isEmpty() ? rowText(row, rowkey::text) : edit.text;
    // An edit recorded without a valid target falls back to its chat's key with thread 0.
    const DraftKey target = edit.target.valid() ? edit.target : DraftKey{edit.chatId, 0};
    // The user has left the chat: the edit waits for it.
    if (target != currentDraftKey()) {
        setAside(SetAsideEdit{target, messageId, edit.text, original});
        return;
    }
    // Another edit under way is not overwritten; a hidden composer takes no edit.
    if (m_editMessageId >= 1 || !m_area->composerText || !composerShown()) return;
    // The user's present text becomes the draft before the failed edit's text replaces it, so
    // clearEdit(true) can bring it back.
    m_composerDraft = m_area->composerText->text();
    enterEditMode(messageId, edit.text, original);
}

void ComposerController::enterEditMode(qint64 messageId, const QString &text, const QString &original) {
    m_editMessageId = messageId;
    clearReply();
    showEditBar(original);
    setComposerText(text);
    queueFocusComposer();
}

// Only one edit can be set aside; a newer one replaces it, and the log records which message was
// dropped.
void ComposerController::setAside(const SetAsideEdit &edit) {
    if (m_setAsideEdit)
        m_context.appendLog(
            QStringLiteral("ui: edit set aside for message %1 replaced").arg(m_setAsideEdit->messageId));
    m_context.appendLog(QStringLiteral("ui: edit set aside chat=%1 id=%2").arg(edit.target.chatId).arg(edit.messageId));
    m_setAsideEdit = edit;
}

// An invalid target is refused explicitly, since with no chat open the current key is invalid too
// and would otherwise match.
void ComposerController::resumeSetAsideEdit() {
    if (!m_setAsideEdit || m_setAsideEdit->target != currentDraftKey() || !m_setAsideEdit->target.valid()) return;
    if (m_editMessageId >= 1 || !m_area->composerText || !composerShown() || voiceRecording()) return;
    // The copy is taken and the slot emptied before edit mode starts, so the same edit cannot be
    // resumed twice.
    const SetAsideEdit edit = *m_setAsideEdit;
    m_setAsideEdit.reset();
    m_context.appendLog(QStringLiteral("ui: edit resumed chat=%1 id=%2").arg(edit.target.chatId).arg(edit.messageId));
    m_composerDraft = m_area->composerText->text();
    enterEditMode(edit.messageId, edit.text, edit.original);
}

void ComposerController::handleAuthState(const QVariantMap &event) {
    // Only the "Ready" state is acted on; other auth states leave a set-aside edit waiting.
    if (corvid::eventText(event, EventMember::State) != QLatin1String("Ready")) return;
    // A restarted backend is ready: an edit set aside by its restart comes back when its chat
    // is still on screen.
    resumeSetAsideEdit();
}

// Any update to a message with a pending edit in the same chat is taken as the edit's answer and
// forgets it. The composer is not touched.
void ComposerController::handleMessageUpdate(const QVariantMap &event) {
    const qint64 messageId = corvid::eventInt64(event, EventMember::Id);
    const auto it = m_pendingEdits.constFind(messageId);
    if (it != m_pendingEdits.constEnd() && it->chatId == corvid::eventInt64(event, EventMember::ChatId))
        m_pendingEdits.erase(it);
}
