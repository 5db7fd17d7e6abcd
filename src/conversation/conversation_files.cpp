/*
 * Turns the message menu's "Save as", the composer's attach tap and a picked file into signals or
 * a "sendfile64" command line. It reads the loaded row from the history and reads or changes the
 * composer's state: recording, edit, reply and text. attachRequested carries a chat id and a reply
 * id, and sendPickedFile takes the same pair. That file then goes to the chat it names, even if
 * another chat is open by then.
 */
#include "conversation/conversation_files.h"

#include "conversation/composer/composer_controller.h"
#include "conversation/history/message_history.h"
#include "event_link/command_lines.h"

#include <bb/cascades/container.h>

#include <QFileInfo>

ConversationFiles::ConversationFiles(PartContext &context, const OpenChat &openChat, const MessageHistory &history,
                                     ComposerController &composer)
    : QObject(nullptr), m_context(context), m_openChat(openChat), m_history(history), m_composer(composer) {}

void ConversationFiles::saveMessageAs(qint64 messageId) {
    // Ids below 1 are dropped without a toast; a valid id whose row is not loaded gets "Message
    // not found".
    if (messageId < 1) return;
    const QVariantMap row = m_history.messageRow(messageId);
    if (row.isEmpty()) {
        m_context.showToast(QStringLiteral("Message not found"));
        return;
    }
    emit saveAsRequested(row);
}

void ConversationFiles::onAttachTapped() {
    // Nothing is attached while the microphone or the camera records.
    if (m_composer.voiceRecording() || m_composer.videoNoteCapturing()) return;
    bb::cascades::Container *emoji = m_composer.area().emojiPanel;
    if (emoji && emoji->isVisible()) m_composer.setEmojiPanelVisible(false, false);
    if (m_composer.editMessageId() >= 1) {
        m_context.showToast(QStringLiteral("Finish editing first"));
        return;
    }
    // The chat and reply id are taken at tap time, so the request names the chat that was open
    // then.
    emit attachRequested(m_openChat.currentChatId, m_composer.effectiveReplyToMessageIdForSend());
}

void ConversationFiles::sendPickedFile(qint64 chatId, qint64 replyToMessageId, const QString &path) {
    // The caption belongs to the chat it was written in.
    const bool sameChat = m_openChat.currentChatId == chatId;
    const QString caption = sameChat ? m_composer.composerTextValue().trimmed() : QString();
    // Example: chat 42, reply 7, caption "hi" give the arguments 42 7 path hi; with reply 0 and no
    // caption only 42 and the path remain.
    QVector<corvid::CommandArg> args{chatId};
    if (replyToMessageId >= 1) args << replyToMessageId;
    args << path;
    if (!caption.isEmpty()) args << caption;
    m_context.appendLog(QStringLiteral("ui: send file chat=%1 name=%2").arg(chatId).arg(QFileInfo(path).fileName()));
    const SendResult sent = m_context.sendLine(corvid::commandLine(corvid::Command::SendFile64, args));
    // Held counts as sent. Any other result leaves the composer's text and reply as they were.
    if (sent != SendResult::Sent && sent != SendResult::Held) return;
    // The backend may still find the file gone: the composer tells and gives the caption back.
    m_composer.noteFileSent(corvid::Command::SendFile64, chatId, path, caption, replyToMessageId);
    // In another chat the composer keeps its text and reply, which belong to that chat.
    if (!sameChat) return;
    if (!caption.isEmpty()) m_composer.setComposerText(QString());
    m_composer.clearReply();
    emit sentIntoOpenChat();
}
