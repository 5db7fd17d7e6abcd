/*
 * Keeps a Cascades ArrayDataModel of chat rows ordered by chat_row_precedes, together with three
 * kinds of bookkeeping that the row helpers (insertRowAt, appendRow, removeRowAt, replaceRowAt,
 * resetRows) keep in step with each write: an id-to-index index, a multi-hash from avatar file id
 * to chat ids, and a count of adjacent pairs that are out of order. Writes made by others are
 * caught through the model's signals and force a rebuild before the next lookup. Chat events
 * become partial rows that upsertChatRow merges into the matching row and moves only when its sort
 * keys change. A bulk load snapshots and empties the rows, appends without ordering, and then
 * either sorts the result or puts back the snapshot on failure. Rows whose order drops to 0 are
 * parked and later events for them are merged into the parked copy until the chat returns.
 */
#include "chats/chat_list_model.h"

#include <bb/cascades/datamodel.h>

#include <algorithm>

#include "event_link/event_fields.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/value_maps.h"

using corvid::eventHas;
using corvid::eventInt32;
using corvid::eventInt64;
using corvid::EventMember;
using corvid::eventText;

namespace {

// Event members copied into a row as the event's text, when the event carries them.
struct TextMember {
    // Names the event member to read.
    EventMember member;
    // A reference, so the QString it names must outlive the copyTexts call; the callers pass
    // rowkey and chatkey constants.
    const QString &key;
};

// A member the event lacks is left out of the row entirely rather than written as an empty text.
void copyTexts(QVariantMap &row, const QVariantMap &event, std::initializer_list<TextMember> members) {
    for (const TextMember &m : members)
        if (eventHas(event, m.member)) row.insert(m.key, eventText(event, m.member));
}

qint64 avatarFileOf(const QVariantMap &row) { return rowInt(row, rowkey::photoSmallId); }

// Only file ids of 1 or more are indexed. The hash is a multi-hash, so one picture can serve
// several chats.
void indexAvatar(QMultiHash<qint64, qint64> &chatsByAvatar, const QVariantMap &row) {
    const qint64 fileId = avatarFileOf(row);
    if (fileId >= 1) chatsByAvatar.insert(fileId, chat_row_id(row));
}

// The preview of a chat's last message on its row, from a "chat_last_message" or a
// "message_new" event (they name the date, kind, text and direction alike; each names the
// message's id its own way).
QVariantMap lastMessageRow(qint64 chatId, const QVariantMap &event) {
    // The date is kept only when it is present and at least 1. The content type, the preview text
    // and the direction are inserted whether or not the event carries them.
    QVariantMap row{{rowkey::id, textInt(chatId)}};
    if (eventHas(event, EventMember::Date)) {
        const qint64 date = eventInt64(event, EventMember::Date);
        if (date >= 1) row.insert(rowkey::lastDate, textInt(date));
    }
    row.insert(rowkey::lastContentType, eventText(event, EventMember::ContentType));
    row.insert(rowkey::lastText, chat_list_preview_text(eventText(event, EventMember::Text)));
    row.insert(chatkey::lastOutgoing, eventText(event, EventMember::Outgoing));
    return row;
}

// This removes only the pair for this row's chat, so other chats that share the picture stay
// indexed.
void unindexAvatar(QMultiHash<qint64, qint64> &chatsByAvatar, const QVariantMap &row) {
    const qint64 fileId = avatarFileOf(row);
    if (fileId >= 1) chatsByAvatar.remove(fileId, chat_row_id(row));
}

}  // namespace

// The flag is raised only for writes that happen outside a HelperWrite scope. The index is built
// at the end, so it matches whatever rows the model was given.
ChatListModel::ChatListModel(bb::cascades::ArrayDataModel *model, QObject *parent) : QObject(parent), rows(model) {
    if (rows) {
        // A change no helper made leaves the index behind the rows: it is built again before
        // its next use.
        const auto noticeOutsideWrite = [this] {
            if (!writingRows) rowsWrittenOutside = true;
        };
        connect(rows, &bb::cascades::DataModel::itemAdded, this, noticeOutsideWrite);
        connect(rows, &bb::cascades::DataModel::itemUpdated, this, noticeOutsideWrite);
        connect(rows, &bb::cascades::DataModel::itemRemoved, this, noticeOutsideWrite);
        connect(rows, &bb::cascades::DataModel::itemsChanged, this, noticeOutsideWrite);
    }
    rebuildIndex();
}

// No bounds check: every caller passes an index within the rows.
QVariantMap ChatListModel::rowAt(int index) const { return rows->value(index).toMap(); }

// Gives 1 when the row at upper does not precede the row below it, and 0 for a pair off either end
// (upper -1, or the last row). rowsOutOfOrder is the sum of this over all pairs, which lets each
// helper adjust it by looking only at the pairs next to the change.
int ChatListModel::pairOutOfOrder(int upper) const {
    if (upper < 0 || upper + 1 >= rows->size()) return 0;
    return chat_row_precedes(rowAt(upper), rowAt(upper + 1)) ? 0 : 1;
}

// Runs on a const model, so the members it resets must be mutable. All three structures are redone
// in one pass. Example: with rows A, C, B where B precedes C, only the pair (C, B) counts, so
// rowsOutOfOrder is 1.
void ChatListModel::rebuildIndex() const {
    chatsByAvatar.clear();
    rowsOutOfOrder = 0;
    rowsWrittenOutside = false;
    if (!rows) {
        rowIndex.clear();
        return;
    }
    QList<qint64> ids;
    ids.reserve(rows->size());
    QVariantMap previous;
    for (int i = 0; i < rows->size(); ++i) {
        const QVariantMap row = rowAt(i);
        indexAvatar(chatsByAvatar, row);
        ids.append(chat_row_id(row));
        if (i > 0 && !chat_row_precedes(previous, row)) ++rowsOutOfOrder;
        previous = row;
    }
    rowIndex.reset(ids);
}

// The index is trusted only when no outside write was seen and its size equals the row count.
bool ChatListModel::indexMatchesRows() const { return rows && !rowsWrittenOutside && rowIndex.size() == rows->size(); }

// A hit is checked against the id actually stored in that row. On a mismatch the index is rebuilt
// and searched once more, so a stale index can cost a rebuild but never returns another chat's
// row.
int ChatListModel::findChatIndexById(qint64 chatId) const {
    if (!rows || chatId == 0 || rows->isEmpty()) return -1;
    ensureIndex();
    const int index = rowIndex.find(chatId);
    if (index < 0) return -1;
    if (chat_row_id(rowAt(index)) == chatId) return index;
    // A row was changed behind the model's back: look again over fresh ids.
    rebuildIndex();
    return rowIndex.find(chatId);
}

namespace {

// Marks the rows' change signals that a helper causes, so they are not taken for a change
// made from outside.
class HelperWrite {
public:
    // Raised for exactly one scope and lowered by the destructor. Copying is deleted, so the flag
    // is set and reset only once.
    explicit HelperWrite(bool &flag) : writing(flag) { writing = true; }
    ~HelperWrite() { writing = false; }
    HelperWrite(const HelperWrite &) = delete;
    HelperWrite &operator=(const HelperWrite &) = delete;

private:
    bool &writing;
};

// When these three keys are equal, the row's comparisons with its neighbours are taken as
// unchanged and not recounted.
bool sameSortKeys(const QVariantMap &a, const QVariantMap &b) {
    return chat_row_id(a) == chat_row_id(b) && chat_row_order(a) == chat_row_order(b) &&
           chat_row_last_date(a) == chat_row_last_date(b);
}

}  // namespace

// The pair (index-1, index) that the new row splits is read before the insert. After the insert
// the two pairs it forms are read, and the count changes by their sum minus the old pair. Example:
// in order A, B, inserting X at 1 removes (A, B) and adds (A, X) and (X, B).
void ChatListModel::insertRowAt(int index, const QVariantMap &row) {
    ensureIndex();
    // The new row splits the pair it lands in.
    const int before = pairOutOfOrder(index - 1);
    rowIndex.insert(index, chat_row_id(row));
    {
        HelperWrite writing(writingRows);
        rows->insert(index, QVariant(row));
    }
    indexAvatar(chatsByAvatar, row);
    rowsOutOfOrder += pairOutOfOrder(index - 1) + pairOutOfOrder(index) - before;
}

// Only the new pair formed with the former last row can change the count.
void ChatListModel::appendRow(const QVariantMap &row) {
    ensureIndex();
    const int index = rows->size();
    rowIndex.append(chat_row_id(row));
    {
        HelperWrite writing(writingRows);
        rows->append(QVariant(row));
    }
    indexAvatar(chatsByAvatar, row);
    rowsOutOfOrder += pairOutOfOrder(index - 1);
}

// Both pairs around the row are counted before it goes. After the removal its neighbours form one
// pair at index-1, and the count moves by the difference.
void ChatListModel::removeRowAt(int index) {
    ensureIndex();
    const int before = pairOutOfOrder(index - 1) + pairOutOfOrder(index);
    unindexAvatar(chatsByAvatar, rowAt(index));
    rowIndex.remove(index);
    {
        HelperWrite writing(writingRows);
        rows->removeAt(index);
    }
    rowsOutOfOrder += pairOutOfOrder(index - 1) - before;
}

// The index entry changes only when the chat id itself changes. The avatar hash is redone for
// every replacement, because the picture id can change without the sort keys changing.
void ChatListModel::replaceRowAt(int index, const QVariantMap &row) {
    ensureIndex();
    const QVariantMap old = rowAt(index);
    // A row replaced in place mostly keeps its place in the order; its neighbours are
    // compared again only when it does not.
    const bool keysChange = !sameSortKeys(old, row);
    const int before = keysChange ? pairOutOfOrder(index - 1) + pairOutOfOrder(index) : 0;
    if (chat_row_id(old) != chat_row_id(row)) {
        rowIndex.remove(index);
        rowIndex.insert(index, chat_row_id(row));
    }
    unindexAvatar(chatsByAvatar, old);
    {
        HelperWrite writing(writingRows);
        rows->replace(index, QVariant(row));
    }
    indexAvatar(chatsByAvatar, row);
    if (keysChange) rowsOutOfOrder += pairOutOfOrder(index - 1) + pairOutOfOrder(index) - before;
}

// Clearing and refilling happen inside one helper scope, and rebuildIndex then recounts everything
// from the new rows.
void ChatListModel::resetRows(const QVariantList &ordered) {
    {
        HelperWrite writing(writingRows);
        rows->clear();
        if (!ordered.isEmpty()) rows->append(ordered);
    }
    rebuildIndex();
}

// Gives an empty map when the chat has no row.
QVariantMap ChatListModel::rowForChat(qint64 chatId) const {
    const int index = findChatIndexById(chatId);
    return index < 0 ? QVariantMap() : rows->value(index).toMap();
}

// With the count at 0 the rows are known to be sorted, so the search gallops and then bisects.
// Otherwise it scans from the top. Example with 10 sorted rows where the new row precedes rows 5
// and below: the probes are 0, 1, 3, 7, and row 7 stops the gallop. The range 4..7 is then
// bisected: middle 5 precedes, so last becomes 5; middle 4 does not, so first becomes 5; the
// result is 5.
int ChatListModel::insertionIndexFor(const QVariantMap &row) const {
    ensureIndex();
    if (rowsOutOfOrder == 0) {
        // Rows in order: the rows the new row precedes are all those from the first of them
        // down. Steps that double from the top find a range holding that first row, which is
        // then halved: a row landing near the top, as most moves do, reads only a few rows.
        const int count = rows->size();
        if (count == 0 || !chat_row_precedes(row, rowAt(count - 1))) return count;  // below them all
        int notBelow = -1;  // the last row read that the new row does not precede
        int probe = 0;
        for (int step = 1; probe < count && !chat_row_precedes(row, rowAt(probe)); step *= 2) {
            notBelow = probe;
            probe = notBelow + step;
        }
        int first = notBelow + 1;
        int last = std::min(probe, count);
        while (first < last) {
            const int middle = first + (last - first) / 2;
            if (chat_row_precedes(row, rowAt(middle)))
                last = middle;
            else
                first = middle + 1;
        }
        return first;
    }
    for (int i = 0; i < rows->size(); ++i) {
        if (chat_row_precedes(row, rowAt(i))) return i;
    }
    return rows->size();
}

// The top is asked for only when the row lands at index 0 and the list was at its beginning before
// the change.
void ChatListModel::placeRow(const QVariantMap &row, bool wasAtBeginning) {
    const int index = insertionIndexFor(row);
    insertRowAt(index, row);
    if (index == 0 && wasAtBeginning) emit scrollToTopRequested();
}

// A known last message id of at least 1 is recorded even when the merge changes nothing else. A
// chat without a row is appended during a bulk load, since the end of the load sorts everything,
// and placed in order otherwise. When a merge changes nothing, the write is skipped. A row stays
// in place when its order is unchanged and either that order is non-zero or its date is also
// unchanged, and during a bulk load it always stays. Otherwise it is removed and placed again:
// with order 0, a newer date moves it.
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
        replaceRowAt(index, current);
        return;
    }
    removeRowAt(index);
    placeRow(current, wasAtBeginning);
}

// The parked copy is dropped as well, so the chat cannot return through applyChatPosition.
void ChatListModel::removeChatById(qint64 chatId) {
    if (chatId == 0 || !rows) return;
    parkedRows.remove(chatId);
    const int index = findChatIndexById(chatId);
    if (index < 0) return;
    removeRowAt(index);
}

// The sort is stable, so rows with equal keys keep their current order. Resetting the rows
// rebuilds the index, leaving the out-of-order count at 0.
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
    ensureIndex();
    return chatsByAvatar.contains(fileId);
}

// The hash can hold chats whose row no longer uses the picture, so each row is checked again
// before it is written. The ids are taken as a copy of the hash's values, and replaceRowAt then
// updates the hash as the loop runs.
void ChatListModel::applyAvatarPath(qint64 fileId, const QString &path) {
    if (!rows || fileId < 1 || path.isEmpty() || rows->isEmpty()) return;
    ensureIndex();
    for (const qint64 chatId : chatsByAvatar.values(fileId)) {
        const int index = findChatIndexById(chatId);
        if (index < 0) continue;
        QVariantMap row = rows->value(index).toMap();
        if (avatarFileOf(row) != fileId) continue;
        row.insert(rowkey::avatarPath, path);
        replaceRowAt(index, row);
    }
}

// The snapshot is taken when no load is open, or when an open one has none. After that the rows
// are emptied so the new load fills them from scratch.
void ChatListModel::beginBulkLoad() {
    // A load that begins while an earlier one is still open keeps the older rows: they are
    // what the list last showed whole.
    if ((!bulkLoad || rowsBeforeLoad.isEmpty()) && rows) {
        rowsBeforeLoad.clear();
        rowsBeforeLoad.reserve(rows->size());
        for (int i = 0; i < rows->size(); ++i) rowsBeforeLoad.append(rows->value(i));
    }
    bulkLoad = true;
    if (rows) resetRows({});
}

// The snapshot is dropped, and the rows received are put in order with one sort.
void ChatListModel::endBulkLoad() {
    bulkLoad = false;
    rowsBeforeLoad.clear();
    sortChatsModelByOrder();
}

// The snapshot's rows are appended only for chats the failed load did not bring back and that were
// not parked in the meantime. Rows that did arrive are kept, and all of them are then sorted.
void ChatListModel::failBulkLoad() {
    bulkLoad = false;
    const QVariantList before = rowsBeforeLoad;
    rowsBeforeLoad.clear();
    if (!rows) return;
    for (const QVariant &each : before) {
        const QVariantMap row = each.toMap();
        const qint64 chatId = chat_row_id(row);
        if (chatId != 0 && findChatIndexById(chatId) < 0 && !parkedRows.contains(chatId)) appendRow(row);
    }
    sortChatsModelByOrder();
}

// The read marks and last message ids go too, so no later event is compared with the previous
// account's values.
void ChatListModel::clearAll() {
    bulkLoad = false;
    rowsBeforeLoad.clear();
    parkedRows.clear();
    if (rows) resetRows({});
    lastMessageIds.clear();
    readOutboxMarks.clear();
}

// The title is always written, even when it is empty. The picture is kept only when it is at least
// 1, the order only when it is non-zero, and the read mark only when it is at least 0; the mark is
// also stored for later comparison and reported in the effect.
ChatListModel::ChatEventEffect ChatListModel::applyChat(const QVariantMap &event) {
    ChatEventEffect effect;
    const qint64 chatId = eventInt64(event, EventMember::Id);
    if (chatId == 0) return effect;
    effect.chatId = chatId;

    QVariantMap row;
    row.insert(rowkey::id, textInt(chatId));
    row.insert(rowkey::title, eventText(event, EventMember::Title));
    copyTexts(row, event,
              {{EventMember::ChatType, rowkey::chatType},
               {EventMember::MutedKnown, rowkey::mutedKnown},
               {EventMember::Muted, rowkey::muted}});
    if (eventHas(event, EventMember::PhotoSmallId)) {
        const qint64 photo = eventInt64(event, EventMember::PhotoSmallId);
        if (photo >= 1) {
            row.insert(rowkey::photoSmallId, textInt(photo));
            effect.photoSmallId = photo;
        }
    }
    if (eventHas(event, EventMember::Order)) {
        const qint64 order = eventInt64(event, EventMember::Order);
        if (order != 0) row.insert(rowkey::order, textInt(order));
    }
    if (eventHas(event, EventMember::UnreadCount))
        row.insert(rowkey::unreadCount, textInt(eventInt32(event, EventMember::UnreadCount)));
    if (eventHas(event, EventMember::LastText))
        row.insert(rowkey::lastText, chat_list_preview_text(eventText(event, EventMember::LastText)));
    copyTexts(row, event, {{EventMember::LastContentType, rowkey::lastContentType}});
    if (eventHas(event, EventMember::LastDate)) {
        const qint64 date = eventInt64(event, EventMember::LastDate);
        if (date >= 1) row.insert(rowkey::lastDate, textInt(date));
    }
    if (eventHas(event, EventMember::LastMessageId)) {
        const qint64 messageId = eventInt64(event, EventMember::LastMessageId);
        if (messageId != 0) row.insert(rowkey::lastMessageId, textInt(messageId));
    }
    copyTexts(row, event, {{EventMember::LastOutgoing, chatkey::lastOutgoing}});
    // The event describes the chat whole: a row kept aside for it is not needed any more.
    parkedRows.remove(chatId);
    if (eventHas(event, EventMember::LastReadOutboxMessageId)) {
        const qint64 mark = eventInt64(event, EventMember::LastReadOutboxMessageId);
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

// Only a non-empty title for a chat that already has a row is applied; the result tells the caller
// whether it was.
bool ChatListModel::applyChatTitle(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    const QString title = eventText(event, EventMember::Title);
    if (chatId == 0 || title.isEmpty() || findChatIndexById(chatId) < 0) return false;
    upsertChatRow({{rowkey::id, textInt(chatId)}, {rowkey::title, title}});
    return true;
}

// A message id of 0 is not written, so the row keeps its current last message id.
void ChatListModel::applyChatLastMessage(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    QVariantMap row = lastMessageRow(chatId, event);
    const qint64 messageId = eventInt64(event, EventMember::MessageId);
    if (messageId != 0) row.insert(rowkey::lastMessageId, textInt(messageId));
    applyLastMessageRow(row);
}

// Order 0 parks the row, and nothing happens when the chat has no row. A non-zero order for a chat
// without a row brings back only a parked copy, merged with the new order and pinned flag, which
// upsertChatRow then places by that order.
void ChatListModel::applyChatPosition(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    const qint64 order = eventInt64(event, EventMember::Order);
    const int index = findChatIndexById(chatId);
    if (order == 0) {
        if (index < 0) return;
        // Out of the main list (archived): the row goes, kept aside for its return.
        parkedRows.insert(chatId, rows->value(index).toMap());
        removeRowAt(index);
        return;
    }
    QVariantMap row{{rowkey::id, textInt(chatId)}, {rowkey::order, textInt(order)}};
    copyTexts(row, event, {{EventMember::Pinned, chatkey::pinned}});
    if (index < 0) {
        // Back in the main list: the kept row returns at its place by the new order. A chat
        // never seen has no row to bring; the backend reports it whole.
        const auto parked = parkedRows.constFind(chatId);
        if (parked == parkedRows.constEnd()) return;
        QVariantMap back = parked.value();
        parkedRows.erase(parked);
        mergeIntoRow(back, row);
        row = back;
    }
    upsertChatRow(row);
}

// For a chat without a row, only its parked copy, if any, takes the new count.
void ChatListModel::applyChatUnread(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    const QVariantMap row{{rowkey::id, textInt(chatId)},
                          {rowkey::unreadCount, textInt(eventInt32(event, EventMember::UnreadCount))}};
    if (findChatIndexById(chatId) < 0)
        mergeIntoParked(row);
    else
        upsertChatRow(row);
}

// Without a parked row the update is dropped. A last message id of at least 1 is still recorded,
// so it is known when the chat returns.
void ChatListModel::mergeIntoParked(const QVariantMap &row) {
    const auto parked = parkedRows.find(chat_row_id(row));
    if (parked == parkedRows.end()) return;
    const qint64 lastMessage = rowInt(row, rowkey::lastMessageId);
    if (lastMessage >= 1) lastMessageIds.insert(parked.key(), lastMessage);
    mergeIntoRow(parked.value(), row);
}

// Gives the mark known before this event (0 when none) and -1 for an event without a chat id or
// with a negative mark. Example: with 40 stored, an event with 45 stores 45 and returns 40. An
// equal mark writes nothing.
qint64 ChatListModel::applyChatReadOutbox(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    const qint64 mark = eventInt64(event, EventMember::LastReadOutboxMessageId);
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
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    if (chatId == 0 || findChatIndexById(chatId) < 0) return;
    QVariantMap row{{rowkey::id, textInt(chatId)}};
    copyTexts(row, event, {{EventMember::MutedKnown, rowkey::mutedKnown}, {EventMember::Muted, rowkey::muted}});
    upsertChatRow(row);
}

// The message's own id is written as the last message id. upsertChatRow records it only when it is
// at least 1.
void ChatListModel::applyMessageNew(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    QVariantMap row = lastMessageRow(chatId, event);
    row.insert(rowkey::lastMessageId, textInt(eventInt64(event, EventMember::Id)));
    applyLastMessageRow(row);
}

void ChatListModel::applyLastMessageRow(const QVariantMap &row) {
    if (findChatIndexById(chat_row_id(row)) < 0)
        mergeIntoParked(row);
    else
        upsertChatRow(row);
}

// The preview changes only when the edited message is the row's last one. The sort keys stay the
// same, so the row is replaced in place.
void ChatListModel::applyMessageTextEdited(qint64 chatId, qint64 messageId, const QString &text) {
    if (messageId < 1) return;
    const int index = findChatIndexById(chatId);
    if (index < 0) return;
    QVariantMap row = rows->value(index).toMap();
    if (rowInt(row, rowkey::lastMessageId) != messageId) return;
    row.insert(rowkey::lastText, chat_list_preview_text(text));
    replaceRowAt(index, row);
}
