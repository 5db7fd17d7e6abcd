// The conversation as the composer's host: the open chat's information and rows, reply
// previews and the message list the composer scrolls after a send.
#include "conversation/conversation_controller.h"
#include "ui_kit/info_tables.h"

#include "conversation/actions/message_actions.h"

#include "conversation/history/reply_preview_text.h"
#include "voice_video/voice_note_recorder.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/listview.h>

using namespace bb::cascades;

void ConversationController::buildComposer(const Look &look) {
    auto recorder = std::make_unique<VoiceNoteRecorder>(
        m_host.dataDir(), [this](const QString &line) { m_host.appendLog(line + QLatin1Char('\n')); },
        [this] {
            if (stopMediaPlayback) stopMediaPlayback();
        });
    m_composer = std::make_unique<ComposerController>(static_cast<ComposerController::Host &>(*this), m_host, look,
                                                      std::move(recorder));
    // Between the message area and the "Join to comment" bar; the composer row after the bar.
    m_composer->area().placeOn(m_screen->chatScreen, m_screen->joinToCommentBar);
    auto *layout = new LayoutUpdateHandler(m_screen->chatScreen, m_screen->chatScreen);
    connect(layout, &LayoutUpdateHandler::layoutFrameChanged, this,
            &ConversationController::onChatScreenLayoutFrameChanged);
}

void ConversationController::onChatScreenLayoutFrameChanged(const QRectF &frame) {
    if (frame.height() > 0) chatScreenLayoutHeight = float(frame.height());
}

QVariantMap ConversationController::chatInfo(qint64 chatId) const { return m_host.infoTables().chatInfo(chatId); }

bool ConversationController::messageRow(qint64 messageId, QVariantMap *row) const {
    const int index = m_history->findMessageRowIndexById(messageId);
    ArrayDataModel *rows = messagesModel();
    if (index < 0 || !rows) return false;
    *row = rows->value(index).toMap();
    return true;
}

QString ConversationController::replyPreviewText(qint64 messageId) const {
    const auto cached = m_history->replyPreviewCache.constFind(messageId);
    if (cached != m_history->replyPreviewCache.constEnd()) return *cached;
    QVariantMap row;
    return messageRow(messageId, &row) ? replyPreviewTextFromMessageRow(row) : QString();
}

// Starting an edit leaves selection mode.
void ConversationController::setSelectionMode(bool on) {
    if (m_actions) m_actions->setSelectionMode(on);
}

void ConversationController::scrollMessagesToEnd() {
    if (ListView *list = messagesList()) list->scrollToPosition(ScrollPosition::End, ScrollAnimation::None);
    m_history->messagesAtBeginning = false;
    m_history->messagesAtEnd = true;
}

// Rows gone from the chat take the reply and edit targets and the selection with them.
void ConversationController::messageRowsRemoved(const QSet<qint64> &ids) {
    if (m_composer->replyToMessageId >= 1 && ids.contains(m_composer->replyToMessageId)) m_composer->clearReply();
    if (m_composer->editMessageId >= 1 && ids.contains(m_composer->editMessageId)) m_composer->clearEdit(true);
    if (m_actions) m_actions->messageRowsRemoved(ids);
}
