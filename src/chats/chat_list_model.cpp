#include "chats/chat_list_model.h"

#include <bb/cascades/datamodel.h>

#include <algorithm>

#include "ui_kit/chat_row.h"
#include "ui_kit/value_maps.h"

namespace {

const QString kChatId = QStringLiteral("chat_id");

}  // namespace

ChatListModel::ChatListModel(bb::cascades::ArrayDataModel *model) : rows(model) { rebuildIndex(); }

void ChatListModel::rebuildIndex() const {
    rowIds.clear();
    rowIndex.clear();
    if (!rows) return;
    rowIds.reserve(rows->size());
    for (int i = 0; i < rows->size(); ++i) {
        const qint64 id = chat_row_id(rows->value(i).toMap());
        rowIds.append(id);
        // The first row of an id wins, as a walk from the top would find it.
        if (!rowIndex.contains(id)) rowIndex.insert(id, i);
    }
}

bool ChatListModel::indexMatchesRows() const { return rows && rowIds.size() == rows->size(); }

int ChatListModel::findChatIndexById(qint64 chatId) const {
    if (!rows || chatId == 0 || rows->isEmpty()) return -1;
    if (!indexMatchesRows()) rebuildIndex();
    const auto found = rowIndex.constFind(chatId);
    if (found == rowIndex.constEnd()) return -1;
    const int index = found.value();
    if (index < rows->size() && chat_row_id(rows->value(index).toMap()) == chatId) return index;
    // A row was changed behind the model's back: look again over fresh ids.
    rebuildIndex();
    return rowIndex.value(chatId, -1);
}

void ChatListModel::insertRowAt(int index, const QVariantMap &row) {
    if (!indexMatchesRows()) rebuildIndex();
    rows->insert(index, QVariant(row));
    const qint64 id = chat_row_id(row);
    rowIds.insert(index, id);
    for (auto it = rowIndex.begin(); it != rowIndex.end(); ++it)
        if (it.value() >= index) ++it.value();
    const auto found = rowIndex.find(id);
    if (found == rowIndex.end() || found.value() > index) rowIndex.insert(id, index);
}

void ChatListModel::appendRow(const QVariantMap &row) {
    if (!indexMatchesRows()) rebuildIndex();
    rows->append(QVariant(row));
    const qint64 id = chat_row_id(row);
    rowIds.append(id);
    if (!rowIndex.contains(id)) rowIndex.insert(id, rowIds.size() - 1);
}

void ChatListModel::removeRowAt(int index) {
    if (!indexMatchesRows()) rebuildIndex();
    rows->removeAt(index);
    const qint64 id = rowIds[index];
    rowIds.remove(index);
    rowIndex.remove(id);
    for (auto it = rowIndex.begin(); it != rowIndex.end(); ++it)
        if (it.value() > index) --it.value();
    // Another row of the same id (never made by the model itself) takes its place.
    const int again = rowIds.indexOf(id);
    if (again >= 0) rowIndex.insert(id, again);
}

void ChatListModel::resetRows(const QVariantList &ordered) {
    rows->clear();
    if (!ordered.isEmpty()) rows->append(ordered);
    rebuildIndex();
}

QVariantMap ChatListModel::rowForChat(qint64 chatId) const {
    const int index = findChatIndexById(chatId);
    return index < 0 ? QVariantMap() : rows->value(index).toMap();
}

int ChatListModel::insertionIndexFor(const QVariantMap &row) const {
    for (int i = 0; i < rows->size(); ++i) {
        if (chat_row_precedes(row, rows->value(i).toMap())) return i;
    }
    return rows->size();
}

void ChatListModel::placeRow(const QVariantMap &row, bool wasAtBeginning) {
    const int index = insertionIndexFor(row);
    insertRowAt(index, row);
    if (index == 0 && wasAtBeginning && scrollToTop) scrollToTop();
}

void ChatListModel::upsertChatRow(QVariantMap row) {
    const qint64 chatId = chat_row_id(row);
    if (chatId == 0 || !rows) return;
    const bool wasAtBeginning = chatsAtBeginning;

    const qint64 lastMessage = rowInt(row, rowkey::lastMessageId);
    if (row.contains(rowkey::lastMessageId) && lastMessage >= 1) lastMessageIds.insert(chatId, lastMessage);

    const int index = findChatIndexById(chatId);
    if (index < 0) {
        if (bulkLoad)
            appendRow(row);
        else
            placeRow(row, wasAtBeginning);
        return;
    }

    QVariantMap current = rows->value(index).toMap();
    const qint64 oldOrder = chat_row_order(current);
    const qint64 oldDate = chat_row_last_date(current);
    if (!mergeIntoRow(current, row)) return;

    const bool orderSame = chat_row_order(current) == oldOrder;
    const bool dateSame = chat_row_last_date(current) == oldDate;
    if ((orderSame && (oldOrder != 0 || dateSame)) || bulkLoad) {
        rows->replace(index, QVariant(current));
        return;
    }
    removeRowAt(index);
    placeRow(current, wasAtBeginning);
}

void ChatListModel::removeChatById(qint64 chatId) {
    if (chatId == 0 || !rows) return;
    const int index = findChatIndexById(chatId);
    if (index < 0) return;
    removeRowAt(index);
}

void ChatListModel::sortChatsModelByOrder() {
    if (!rows || rows->size() < 2) return;
    QList<QVariantMap> all;
    all.reserve(rows->size());
    for (int i = 0; i < rows->size(); ++i) all.append(rows->value(i).toMap());
    std::stable_sort(all.begin(), all.end(), chat_row_precedes);
    QVariantList sorted;
    sorted.reserve(all.size());
    for (const QVariantMap &row : all) sorted.append(QVariant(row));
    resetRows(sorted);
}

bool ChatListModel::isAvatarFileIdUsed(qint64 fileId) const {
    if (!rows || fileId < 1) return false;
    for (int i = 0; i < rows->size(); ++i) {
        if (rowInt(rows->value(i).toMap(), rowkey::photoSmallId) == fileId) return true;
    }
    return false;
}

void ChatListModel::beginBulkLoad() {
    bulkLoad = true;
    if (rows) resetRows({});
}

void ChatListModel::endBulkLoad() {
    bulkLoad = false;
    sortChatsModelByOrder();
}

void ChatListModel::clearAll() {
    bulkLoad = false;
    if (rows) resetRows({});
    lastMessageIds.clear();
    readOutboxMarks.clear();
}

ChatListModel::ChatEventEffect ChatListModel::applyChat(const QVariantMap &event) {
    ChatEventEffect effect;
    const qint64 chatId = eventInt64(event, rowkey::id);
    if (chatId == 0) return effect;
    effect.chatId = chatId;

    QVariantMap row;
    row.insert(rowkey::id, textInt(chatId));
    row.insert(rowkey::title, eventText(event, rowkey::title));
    for (const QString &key : {rowkey::chatType, rowkey::mutedKnown, rowkey::muted}) {
        if (event.contains(key)) row.insert(key, eventText(event, key));
    }
    if (event.contains(rowkey::photoSmallId)) {
        const qint64 photo = eventInt64(event, rowkey::photoSmallId);
        if (photo >= 1) {
            row.insert(rowkey::photoSmallId, textInt(photo));
            effect.photoSmallId = photo;
        }
    }
    if (event.contains(rowkey::order)) {
        const qint64 order = eventInt64(event, rowkey::order);
        if (order != 0) row.insert(rowkey::order, textInt(order));
    }
    if (event.contains(rowkey::unreadCount))
        row.insert(rowkey::unreadCount, textInt(eventInt32(event, rowkey::unreadCount)));
    if (event.contains(rowkey::lastText))
        row.insert(rowkey::lastText, chat_list_preview_text(eventText(event, rowkey::lastText)));
    if (event.contains(rowkey::lastContentType))
        row.insert(rowkey::lastContentType, eventText(event, rowkey::lastContentType));
    if (event.contains(rowkey::lastDate)) {
        const qint64 date = eventInt64(event, rowkey::lastDate);
        if (date >= 1) row.insert(rowkey::lastDate, textInt(date));
    }
    if (event.contains(rowkey::lastMessageId)) {
        const qint64 messageId = eventInt64(event, rowkey::lastMessageId);
        if (messageId != 0) row.insert(rowkey::lastMessageId, textInt(messageId));
    }
    if (event.contains(chatkey::lastOutgoing))
        row.insert(chatkey::lastOutgoing, eventText(event, chatkey::lastOutgoing));
    if (event.contains(rowkey::lastReadOutboxMessageId)) {
        const qint64 mark = eventInt64(event, rowkey::lastReadOutboxMessageId);
        if (mark >= 0) {
            row.insert(rowkey::lastReadOutboxMessageId, textInt(mark));
            readOutboxMarks.insert(chatId, mark);
            effect.readMarkWritten = true;
            effect.readMark = mark;
        }
    }
    upsertChatRow(row);
    return effect;
}

bool ChatListModel::applyChatTitle(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    const QString title = eventText(event, rowkey::title);
    if (chatId == 0 || title.isEmpty() || findChatIndexById(chatId) < 0) return false;
    upsertChatRow({{rowkey::id, textInt(chatId)}, {rowkey::title, title}});
    return true;
}

void ChatListModel::applyChatLastMessage(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0 || findChatIndexById(chatId) < 0) return;
    QVariantMap row{{rowkey::id, textInt(chatId)}};
    const qint64 messageId = eventInt64(event, QStringLiteral("message_id"));
    if (messageId != 0) row.insert(rowkey::lastMessageId, textInt(messageId));
    if (event.contains(rowkey::date)) {
        const qint64 date = eventInt64(event, rowkey::date);
        if (date >= 1) row.insert(rowkey::lastDate, textInt(date));
    }
    row.insert(rowkey::lastContentType, eventText(event, rowkey::contentType));
    row.insert(rowkey::lastText, chat_list_preview_text(eventText(event, rowkey::text)));
    row.insert(chatkey::lastOutgoing, eventText(event, rowkey::outgoing));
    upsertChatRow(row);
}

void ChatListModel::applyChatPosition(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    const qint64 order = eventInt64(event, rowkey::order);
    if (order == 0) {
        removeChatById(chatId);
        return;
    }
    if (findChatIndexById(chatId) < 0) return;
    QVariantMap row{{rowkey::id, textInt(chatId)}, {rowkey::order, textInt(order)}};
    if (event.contains(chatkey::pinned)) row.insert(chatkey::pinned, eventText(event, chatkey::pinned));
    upsertChatRow(row);
}

void ChatListModel::applyChatUnread(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0 || findChatIndexById(chatId) < 0) return;
    upsertChatRow(
        {{rowkey::id, textInt(chatId)}, {rowkey::unreadCount, textInt(eventInt32(event, rowkey::unreadCount))}});
}

qint64 ChatListModel::applyChatReadOutbox(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    const qint64 mark = eventInt64(event, rowkey::lastReadOutboxMessageId);
    if (chatId == 0 || mark < 0) return -1;
    const qint64 oldMark = readOutboxMarks.value(chatId, 0);
    if (mark != oldMark) {
        readOutboxMarks.insert(chatId, mark);
        if (findChatIndexById(chatId) >= 0)
            upsertChatRow({{rowkey::id, textInt(chatId)}, {rowkey::lastReadOutboxMessageId, textInt(mark)}});
    }
    return oldMark;
}

void ChatListModel::applyChatNotify(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0 || findChatIndexById(chatId) < 0) return;
    QVariantMap row{{rowkey::id, textInt(chatId)}};
    for (const QString &key : {rowkey::mutedKnown, rowkey::muted}) {
        if (event.contains(key)) row.insert(key, eventText(event, key));
    }
    upsertChatRow(row);
}

void ChatListModel::applyMessageNew(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0 || findChatIndexById(chatId) < 0) return;
    QVariantMap row{{rowkey::id, textInt(chatId)}, {rowkey::lastMessageId, textInt(eventInt64(event, rowkey::id))}};
    if (event.contains(rowkey::date)) {
        const qint64 date = eventInt64(event, rowkey::date);
        if (date >= 1) row.insert(rowkey::lastDate, textInt(date));
    }
    row.insert(rowkey::lastContentType, eventText(event, rowkey::contentType));
    row.insert(rowkey::lastText, chat_list_preview_text(eventText(event, rowkey::text)));
    row.insert(chatkey::lastOutgoing, eventText(event, rowkey::outgoing));
    upsertChatRow(row);
}

void ChatListModel::applyMessageTextEdited(qint64 chatId, qint64 messageId, const QString &text) {
    if (messageId < 1) return;
    const int index = findChatIndexById(chatId);
    if (index < 0) return;
    QVariantMap row = rows->value(index).toMap();
    if (rowInt(row, rowkey::lastMessageId) != messageId) return;
    row.insert(rowkey::lastText, chat_list_preview_text(text));
    rows->replace(index, QVariant(row));
}
