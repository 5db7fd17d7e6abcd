/*
 * Gathers the message list's history behind one object: it owns the shared rows and four helpers,
 * for reply previews, paging, live updates and file rows, each holding references to what it
 * needs. The helpers' signals are forwarded as this object's own, and registerEventHandlers routes
 * each event type to one helper's handler. The public methods forward to the helper that owns the
 * work, so callers never touch the rows or the helpers directly. Opening or leaving a chat resets
 * paging, rows, queued media, the model and the previews in one fixed order.
 */
#include "conversation/history/message_history.h"

#include "conversation/history/history_file_rows.h"
#include "conversation/history/history_row_updates.h"
#include "conversation/history/reply_previews.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

// Paging is built on the previews and the updates on paging and previews, so those must exist
// before the helpers that use them.
MessageHistory::MessageHistory(PartContext &context, const OpenChat &openChat, bb::cascades::ListView *list,
                               bb::cascades::ArrayDataModel *model, QObject *parent)
    : QObject(parent),
      m_context(context),
      m_openChat(openChat),
      m_rows(list, model),
      m_previews(std::make_unique<ReplyPreviews>(context, openChat, m_rows)),
      m_paging(std::make_unique<HistoryPaging>(context, openChat, m_rows, *m_previews)),
      m_updates(std::make_unique<HistoryRowUpdates>(context, openChat, m_rows, *m_paging, *m_previews)),
      m_files(std::make_unique<HistoryFileRows>(context, m_rows)) {
    // These forward signals unchanged, so listeners connect to this object only.
    connect(m_paging.get(), &HistoryPaging::historyCleared, this, &MessageHistory::historyCleared);
    connect(m_paging.get(), &HistoryPaging::newestPageShown, this, &MessageHistory::newestPageShown);
    connect(m_paging.get(), &HistoryPaging::newestThreadPageWanted, this, &MessageHistory::newestThreadPageWanted);
    connect(m_updates.get(), &HistoryRowUpdates::rowsRemoved, this, &MessageHistory::rowsRemoved);
    connect(m_updates.get(), &HistoryRowUpdates::incomingRowShownAtEnd, this, &MessageHistory::incomingRowShownAtEnd);
}

MessageHistory::~MessageHistory() = default;

namespace {

// The handler calls the member on a raw pointer, so the target must live as long as the
// registration; here each target is owned by this object.
template <typename Target>
void register_handler(PartContext &context, corvid::Event type, Target *target,
                      void (Target::*handler)(const QVariantMap &)) {
    context.registerEventHandler(type, [target, handler](const QVariantMap &event) { (target->*handler)(event); });
}

}  // namespace

// Each event type has one handler. The page events go to paging, the row events to the updates,
// previews to the previews.
void MessageHistory::registerEventHandlers() {
    using corvid::Event;
    HistoryPaging *paging = m_paging.get();
    HistoryRowUpdates *updates = m_updates.get();
    register_handler(m_context, Event::HistoryBegin, paging, &HistoryPaging::handleHistoryBegin);
    register_handler(m_context, Event::HistoryClear, paging, &HistoryPaging::handleHistoryClear);
    register_handler(m_context, Event::Message, paging, &HistoryPaging::handleMessage);
    register_handler(m_context, Event::HistoryEnd, paging, &HistoryPaging::handleHistoryEnd);
    register_handler(m_context, Event::MessageUpdate, updates, &HistoryRowUpdates::handleMessageUpdate);
    register_handler(m_context, Event::MessageReactions, updates, &HistoryRowUpdates::handleMessageReactions);
    register_handler(m_context, Event::MessageReplyCount, updates, &HistoryRowUpdates::handleMessageReplyCount);
    register_handler(m_context, Event::MessagesDeleted, updates, &HistoryRowUpdates::handleMessagesDeleted);
    register_handler(m_context, Event::MessageSendAcked, updates, &HistoryRowUpdates::handleMessageSendAcked);
    register_handler(m_context, Event::MessageSendFailed, updates, &HistoryRowUpdates::handleMessageSendFailed);
    register_handler(m_context, Event::MessageSendSucceeded, updates, &HistoryRowUpdates::handleMessageSendSucceeded);
    register_handler(m_context, Event::MessagePreview, m_previews.get(), &ReplyPreviews::handleMessagePreview);
    register_handler(m_context, Event::ConnectionState, updates, &HistoryRowUpdates::handleConnectionState);
    register_handler(m_context, Event::User, updates, &HistoryRowUpdates::handleUser);
    // A login reset forgets the reply previews, whose message ids would name other messages after
    // it.
    m_context.registerLoginResetHandler([this](bool) { forgetReplyPreviews(); });
}

// -- Opening and leaving.

void MessageHistory::forgetReplyPreviews() { m_previews->forget(); }

// Paging is reset before the rows, and the model is emptied after the rows' state is cleared.
void MessageHistory::clearRowsAndPaging() {
    m_paging->reset();
    m_rows.clear();
    m_context.files().dropQueuedMedia();
    m_rows.clearModel();
    // The previews are of the chat shown before; the same message id names another message
    // in the next chat or thread.
    forgetReplyPreviews();
}

void MessageHistory::resetForOpenedChat() {
    clearRowsAndPaging();
    // The "open" follows: until its page ends, rows go to the page buffer.
    m_paging->beginFirstPage();
    // A jump asked for before the open is kept for the page that follows.
    m_paging->keepJumpForOpenedChat();
}

void MessageHistory::resetForLeftChat() {
    // Leaving a chat also drops any pending jump.
    clearRowsAndPaging();
    m_paging->cancelJump();
}

void MessageHistory::beginFirstPage() { m_paging->beginFirstPage(); }
void MessageHistory::stopTimers() { m_paging->stopTimers(); }
void MessageHistory::requestNewestPage(int limit) { m_paging->requestNewestPage(limit); }

// -- Jump to a message.

void MessageHistory::startJump(qint64 messageId) { m_paging->startJump(messageId); }
void MessageHistory::jumpAfterOpen(qint64 messageId) { m_paging->jumpAfterOpen(messageId); }
void MessageHistory::cancelJump() { m_paging->cancelJump(); }
void MessageHistory::attemptScrollToPendingMessage() { m_paging->attemptJump(); }
void MessageHistory::requestMoreHistoryFrom(qint64 fromMessageId) { m_paging->requestMoreFrom(fromMessageId); }
qint64 MessageHistory::pendingJumpMessageId() const { return m_paging->pendingJumpId(); }
int MessageHistory::jumpAttemptsLeft() const { return m_paging->jumpAttemptsLeft(); }
bool MessageHistory::historyJumpSent() const { return m_paging->jumpSent(); }

// -- Rows.

int MessageHistory::findMessageIndexById(qint64 id) const { return m_rows.indexOf(id); }
// Goes through the row hints, for callers that look up one row again and again.
int MessageHistory::findMessageRowIndexById(qint64 id) const { return m_rows.hintedIndexOf(id); }
// Only the model is searched; a row still in the page buffer gives an empty map.
QVariantMap MessageHistory::messageRow(qint64 id) const { return m_rows.loadedRow(id); }

void MessageHistory::replaceMessageRow(qint64 id, const QVariantMap &row) { m_rows.replaceLoadedRow(id, row); }

qint64 MessageHistory::newestLoadedMessageId() const {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // The last model row's id, or 0 without a model or rows.
    return model && !model->isEmpty() ? rowInt(model->value(model->size() - 1).toMap(), rowkey::id) : 0;
}

void MessageHistory::redrawRows(const QVector<int> &indexes) {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    if (!model) return;
    // Replacing a row by itself makes the provider draw it again.
    for (int index : indexes)
        if (index >= 0 && index < model->size()) model->replace(index, model->value(index));
}

void MessageHistory::redrawAllRows() {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // Replaces every model row by itself, so all of them are drawn again.
    for (int i = 0; model && i < model->size(); ++i) model->replace(i, model->value(i));
}

// Goes through the updates, so grouping, previews and rowsRemoved follow the removal.
void MessageHistory::removeMessagesFromModel(const QList<qint64> &ids) { m_updates->removeMessages(ids); }
void MessageHistory::recomputeMessageSenderGroupingAll() { m_updates->recomputeSenderGrouping(); }
void MessageHistory::updateSenderInfoForUser(qint64 userId, const QString &name, qint64 photoSmallId) {
    // The new name and photo reach the rows in the model and in the page buffer.
    m_updates->updateSenderInfoForUser(userId, name, photoSmallId);
}
void MessageHistory::scrollToEnd() { m_rows.scrollToEnd(); }

// -- Reply previews.

QString MessageHistory::replyPreviewText(qint64 messageId) const { return m_previews->previewFor(messageId); }
// Asks the previews for the message's preview text.
void MessageHistory::requestReplyPreviewForMessageId(qint64 id) { m_previews->request(id); }
void MessageHistory::updateReplyPreviewsInModel() { m_previews->updateRows(); }
const QHash<qint64, QString> &MessageHistory::replyPreviewCache() const { return m_previews->cache(); }
const QSet<qint64> &MessageHistory::replyPreviewRequestedIds() const { return m_previews->requestedIds(); }
bool MessageHistory::replyPreviewsRebuildPending() const { return m_previews->rebuildPending(); }
int MessageHistory::replyPreviewRebuildCount() const { return m_previews->rebuildCount(); }

// -- Files of the rows.

void MessageHistory::setFileLocalPath(qint64 fileId, const QString &path) { m_files->setFileLocalPath(fileId, path); }
void MessageHistory::setSenderAvatarPath(qint64 fileId, const QString &path) {
    m_files->setSenderAvatarPath(fileId, path);
}
void MessageHistory::setFileSharedPath(qint64 fileId, const QString &path) { m_files->setFileSharedPath(fileId, path); }
// Rows showing this file are redrawn through the file rows helper.
void MessageHistory::touchRowsShowingFile(qint64 fileId) { m_files->touchRowsShowingFile(fileId); }

// -- Paging state.

bool MessageHistory::historyLoading() const { return m_paging->loading(); }
bool MessageHistory::historyNoMore() const { return m_paging->noMore(); }
qint64 MessageHistory::historyGeneration() const { return m_paging->generation(); }
qint64 MessageHistory::restoreAnchorId() const { return m_paging->restoreAnchorId(); }
qint64 MessageHistory::restoreTargetId() const { return m_paging->restoreTargetId(); }
const QTimer &MessageHistory::historyMoreTimer() const { return m_paging->moreTimer(); }
const QTimer &MessageHistory::historyRestoreTimer() const { return m_paging->restoreTimer(); }
const QTimer &MessageHistory::historyPageTimeoutTimer() const { return m_paging->pageTimeoutTimer(); }

// -- The list's position and taps.

void MessageHistory::onMessagesFirstVisibleItemChanged(const QVariantList &indexPath) {
    m_paging->onFirstVisibleItemChanged(indexPath);
}
void MessageHistory::onMessagesAtBeginningChanged(bool atBeginning) { m_paging->onAtBeginningChanged(atBeginning); }
void MessageHistory::onMessagesAtEndChanged(bool atEnd) { m_paging->onAtEndChanged(atEnd); }

void MessageHistory::onReplyPreviewTapped(qint64 messageId) {
    // Taps on ids below 1, or with no chat open, are ignored.
    if (messageId >= 1 && m_openChat.currentChatId != 0) startJump(messageId);
}

void MessageHistory::onRefreshHistory() { m_paging->onRefresh(); }
// Each timer's timeout is forwarded to paging, which owns the timers.
void MessageHistory::onHistoryMoreTimeout() { m_paging->onMoreTimeout(); }
void MessageHistory::onHistoryRestoreTimeout() { m_paging->onRestoreTimeout(); }
void MessageHistory::onHistoryPageTimeout() { m_paging->onPageTimeout(); }
