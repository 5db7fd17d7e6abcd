// The history's construction, its event registration, opening and leaving, and the row
// lookups by id.
#include "conversation/history/message_history.h"

#include "chats/chat_list_controller.h"
#include "conversation/history/message_rows.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

MessageHistory::MessageHistory(PartContext &context, Host &host, const OpenChat &openChat, bb::cascades::ListView *list,
                               bb::cascades::ArrayDataModel *model, QObject *parent)
    : QObject(parent), m_context(context), m_host(host), m_openChat(openChat), m_list(list), m_model(model) {
    m_indexHints.capacity = 4096;
    historyMoreTimer.setSingleShot(true);
    historyRestoreTimer.setSingleShot(true);
    historyPageTimeoutTimer.setSingleShot(true);
    connect(&historyMoreTimer, &QTimer::timeout, this, &MessageHistory::onHistoryMoreTimeout);
    connect(&historyRestoreTimer, &QTimer::timeout, this, &MessageHistory::onHistoryRestoreTimeout);
    connect(&historyPageTimeoutTimer, &QTimer::timeout, this, &MessageHistory::onHistoryPageTimeout);
    m_index.attach(model);

    FileTransfers &files = context.files();
    connect(&files, &FileTransfers::arrived, this, &MessageHistory::setFileLocalPath);
    connect(&files, &FileTransfers::avatarArrived, this, &MessageHistory::setSenderAvatarPath);
    connect(&files, &FileTransfers::sharedCopyChanged, this, &MessageHistory::setFileSharedPath);
    connect(&files, &FileTransfers::pendingFileChanged, this, &MessageHistory::showPendingFile);
    connect(&files, &FileTransfers::progress, this, &MessageHistory::showPendingProgress);
}

MessageHistory::~MessageHistory() = default;

void MessageHistory::registerEventHandlers(ChatListController &chatList) {
    m_chatList = &chatList;
    const auto on = [this](corvid::Event type, void (MessageHistory::*handler)(const QVariantMap &)) {
        m_context.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
    };
    on(corvid::Event::HistoryBegin, &MessageHistory::handleHistoryBegin);
    on(corvid::Event::HistoryClear, &MessageHistory::handleHistoryClear);
    on(corvid::Event::Message, &MessageHistory::handleMessage);
    on(corvid::Event::HistoryEnd, &MessageHistory::handleHistoryEnd);
    on(corvid::Event::MessageUpdate, &MessageHistory::handleMessageUpdate);
    on(corvid::Event::MessageReactions, &MessageHistory::handleMessageReactions);
    on(corvid::Event::MessageReplyCount, &MessageHistory::handleMessageReplyCount);
    on(corvid::Event::MessagesDeleted, &MessageHistory::handleMessagesDeleted);
    on(corvid::Event::MessageSendAcked, &MessageHistory::handleMessageSendAcked);
    on(corvid::Event::MessageSendFailed, &MessageHistory::handleMessageSendFailed);
    on(corvid::Event::MessageSendSucceeded, &MessageHistory::handleMessageSendSucceeded);
    on(corvid::Event::MessagePreview, &MessageHistory::handleMessagePreview);
    on(corvid::Event::ConnectionState, &MessageHistory::handleConnectionState);
    on(corvid::Event::User, &MessageHistory::handleUser);
    // The chat row's side of a new message runs first.
    chatList.registerOpenChatHandler(corvid::Event::MessageNew,
                                     [this](const QVariantMap &event) { handleMessageNew(event); });
    m_context.registerLoginResetHandler([this](bool) { forgetReplyPreviews(); });
}

void MessageHistory::forgetReplyPreviews() {
    replyPreviewCache.clear();
    replyPreviewRequestedIds.clear();
}

// Everything that belonged to the rows of the chat shown before.
void MessageHistory::clearRowsAndPaging() {
    historyMoreTimer.stop();
    historyRestoreTimer.stop();
    historyPageTimeoutTimer.stop();
    historyLoading = false;
    historyOlderPage = false;
    historyNoMore = false;
    historyFromMessageId = 0;
    historyGeneration = 0;
    restoreAnchorId = 0;
    restoreTargetId = 0;
    restoreTriesLeft = 0;
    messagesAtBeginning = false;
    messagesAtEnd = false;
    firstVisibleMessageIndex = -1;
    messageIdsInView.clear();
    historyPageBuffer.clear();
    liveRowIdsInPageBuffer.clear();
    sentMessageFinalIds.clear();
    m_context.files().dropQueuedMedia();
    if (m_model) m_model->clear();
    m_indexHints.clear();
    // The previews are of the chat shown before; the same message id names another message
    // in the next chat or thread.
    forgetReplyPreviews();
}

void MessageHistory::resetForOpenedChat() {
    clearRowsAndPaging();
    // The "open" follows: until its page ends, rows go to the page buffer.
    setPageLoading(false, 0);
    historyJumpSent = false;
    if (pendingScrollMessageId >= 1) {
        if (jumpAttemptsLeft <= 0) jumpAttemptsLeft = 8;
    } else {
        jumpAttemptsLeft = 0;
    }
}

void MessageHistory::resetForLeftChat() {
    clearRowsAndPaging();
    pendingScrollMessageId = 0;
    jumpAttemptsLeft = 0;
    historyJumpSent = false;
}

void MessageHistory::beginFirstPage() {
    historyNoMore = false;
    setPageLoading(false, 0);
}

void MessageHistory::setPageLoading(bool older, qint64 fromMessageId) {
    historyLoading = true;
    historyOlderPage = older;
    historyFromMessageId = fromMessageId;
    historyPageHadOlder = false;
    historyPageTimeoutTimer.start(kPageTimeoutMs);
}

void MessageHistory::stopTimers() {
    historyMoreTimer.stop();
    historyRestoreTimer.stop();
}

bool MessageHistory::isOpenChatEvent(const QVariantMap &event) const {
    const qint64 chatId = eventInt64(event, QStringLiteral("chat_id"));
    return chatId != 0 && chatId == currentChatId();
}

bool MessageHistory::isStale(const QVariantMap &event) const {
    const qint64 gen = eventInt64(event, QStringLiteral("gen"));
    return historyGeneration >= 1 && gen >= 1 && gen != historyGeneration;
}

qint64 MessageHistory::resolveMessageId(qint64 id) const { return sentMessageFinalIds.value(id, id); }

int MessageHistory::findMessageIndexById(qint64 id) const { return m_index.indexOf(id); }

int MessageHistory::findMessageRowIndexById(qint64 id) const {
    if (!m_model || id < 1 || m_model->isEmpty()) return -1;
    LruCache<qint64, int> &cache = m_indexHints;
    if (cache.contains(id)) {
        const int hinted = cache.value(id);
        if (hinted >= 0 && hinted < m_model->size() && rowInt(m_model->value(hinted).toMap(), rowkey::id) == id)
            return hinted;
        cache.remove(id);
    }
    const int index = m_index.indexOf(id);
    if (index >= 0) cache.insert(id, index);
    return index;
}

int MessageHistory::findBufferIndexById(qint64 id) const {
    if (id < 1) return -1;
    for (int i = 0; i < historyPageBuffer.size(); ++i)
        if (rowInt(historyPageBuffer.at(i).toMap(), rowkey::id) == id) return i;
    return -1;
}

qint64 MessageHistory::oldestLoadedMessageId() const {
    if (!m_model) return 0;
    for (int i = 0; i < m_model->size(); ++i) {
        const qint64 id = rowInt(m_model->value(i).toMap(), rowkey::id);
        if (id >= 1) return id;
    }
    return 0;
}

void MessageHistory::writeRowBack(bool inModel, int index, const QVariantMap &row) {
    if (inModel) {
        if (m_model && index >= 0 && index < m_model->size()) m_model->replace(index, row);
    } else if (index >= 0 && index < historyPageBuffer.size()) {
        historyPageBuffer[index] = row;
    }
}

MessageRowContext MessageHistory::rowContext() {
    MessageRowContext ctx{m_openChat.currentChatType, m_context.files(),
                          [this](qint64 id) { return makeReplyPreviewForMessageId(id); },
                          [this](qint64 id) { requestReplyPreviewForMessageId(id); }};
    return ctx;
}

void MessageHistory::annotateMessageSenderGrouping(QVariantMap &row, const QVariantMap *previous) {
    MessageRowContext ctx = rowContext();
    annotateSenderGrouping(row, previous, ctx);
}

void MessageHistory::scrollToEnd() {
    if (m_list) m_list->scrollToPosition(bb::cascades::ScrollPosition::End, bb::cascades::ScrollAnimation::None);
    messagesAtBeginning = false;
    messagesAtEnd = true;
}
