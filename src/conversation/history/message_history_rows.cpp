// The rows' live updates: new messages, edits, reactions, comment counts, deletions, the
// send states of own messages, pending rows on a connection change, senders' names and
// pictures, and the sender grouping over the whole list.
#include "conversation/history/message_history.h"

#include "ui_kit/file_transfers.h"

#include "conversation/history/message_rows.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

namespace {

// Event member names read here as plain strings: a sent message's temporary and final ids, and a
// new message's thread.
const QString kOldId = QStringLiteral("old_id");
const QString kNewId = QStringLiteral("new_id");
const QString kMessageThreadId = QStringLiteral("message_thread_id");

// Wraps one loose value in a one-entry map so it goes through the same conversion eventInt64
// applies to event members; it is used for the items of a deletion's id list.
qint64 variantInt64(const QVariant &value) {
    QVariantMap holder;
    holder.insert(QStringLiteral("v"), value);
    return eventInt64(holder, QStringLiteral("v"));
}

}  // namespace

// A row of the open chat by id: in the model, else in the page buffer.
struct MessageHistory::RowRef {
    // True when index points into m_model, false when it points into historyPageBuffer; index
    // stays -1 when the id is in neither.
    bool inModel = false;
    int index = -1;
    // A copy of the row: changes reach the list or the buffer only through writeRowBack with
    // inModel and index.
    QVariantMap row;
    bool found() const { return index >= 0; }
};

// Ids below 1 are never looked up. The model is searched first through its id index and the buffer
// only on a miss, so a message in both is reported as the model's row.
MessageHistory::RowRef MessageHistory::findRow(qint64 id) const {
    RowRef ref;
    if (id < 1) return ref;
    ref.index = findMessageIndexById(id);
    ref.inModel = ref.index >= 0;
    if (!ref.inModel) ref.index = findBufferIndexById(id);
    if (ref.index >= 0)
        ref.row = ref.inModel ? m_model->value(ref.index).toMap() : historyPageBuffer.at(ref.index).toMap();
    return ref;
}

void MessageHistory::handleMessageNew(const QVariantMap &event) {
    if (!isOpenChatEvent(event)) return;
    const qint64 id = resolveMessageId(eventInt64(event, rowkey::id));
    // A message already shown or buffered is dropped, so an event that repeats a known message
    // adds no second copy.
    if (id < 1 || messageIdsInView.contains(id)) return;
    const OpenChat &chat = m_openChat;
    // In a thread view only that thread's messages pass: the event's thread id or its replied
    // message must equal the open thread's id. Outside thread mode, or with no thread id, every
    // message passes.
    if (chat.threadMode && chat.messageThreadId >= 1 && eventInt64(event, kMessageThreadId) != chat.messageThreadId &&
        eventInt64(event, rowkey::replyToMessageId) != chat.messageThreadId)
        return;
    const bool wasAtEnd = messagesAtEnd;
    const bool isOutgoing = eventText(event, rowkey::outgoing) == QLatin1String("true");
    MessageRowContext ctx = rowContext();
    QVariantMap row = buildRowFromMessageNew(event, ctx);
    // The id is recorded on both paths below, so buffered messages also count as shown for the
    // duplicate check.
    messageIdsInView.insert(id);
    // During a first page the message belongs after the page's rows, which are not in the
    // model yet: it waits in the buffer and enters with them.
    if ((historyLoading && !historyOlderPage) || !m_model) {
        historyPageBuffer.append(row);
        liveRowIdsInPageBuffer.insert(id);
        return;
    }
    // The grouping compares with the current last row; an empty model gives no previous row, so
    // the new row starts a sender run.
    const QVariantMap previous = m_model->isEmpty() ? QVariantMap() : m_model->value(m_model->size() - 1).toMap();
    annotateSenderGrouping(row, m_model->isEmpty() ? nullptr : &previous, ctx);
    m_model->append(QVariant(row));
    // Own messages always scroll the list; others scroll only when the list was at its end and no
    // older page is loading.
    if (m_list && (isOutgoing || (wasAtEnd && !historyOlderPage))) scrollToEnd();
}

void MessageHistory::handleMessageUpdate(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_model) return;
    const QString text = eventText(event, rowkey::text);
    const qint64 id = resolveMessageId(eventInt64(event, rowkey::id));
    if (id < 1 || text.isEmpty()) return;
    RowRef ref = findRow(id);
    if (!ref.found()) return;
    ref.row.insert(rowkey::text, text);
    writeRowBack(ref.inModel, ref.index, ref.row);
    // Rows replying to this message show its text as a preview, so the previews are rebuilt on a
    // later pass of the event loop.
    if (!replyPreviewsRebuildPending) scheduleReplyPreviewsRebuild();
}

void MessageHistory::keepNewestRowInView(int index) {
    // Scrolls only when the changed row is the last one and the list was at its end; changes to
    // rows elsewhere never scroll.
    if (m_list && messagesAtEnd && m_model && index == m_model->size() - 1) scrollToEnd();
}

void MessageHistory::handleMessageReactions(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_model) return;
    const qint64 id = resolveMessageId(eventInt64(event, rowkey::id));
    QVariantList reactions;
    // A malformed reactions member makes readReactions fail and the event is ignored; a missing or
    // empty one yields an empty list, which removes the row's reactions.
    if (id < 1 || !readReactions(event, &reactions)) return;
    RowRef ref = findRow(id);
    if (!ref.found()) return;
    if (reactions.isEmpty()) {
        if (!ref.row.contains(rowkey::reactions)) return;
        ref.row.remove(rowkey::reactions);
    } else {
        if (ref.row.value(rowkey::reactions) == QVariant(reactions)) return;
        ref.row.insert(rowkey::reactions, reactions);
    }
    writeRowBack(ref.inModel, ref.index, ref.row);
    if (ref.inModel) keepNewestRowInView(ref.index);
}

void MessageHistory::handleMessageReplyCount(const QVariantMap &event) {
    // The count must be present, because an event without it is not read as zero. Zero itself is
    // accepted, so a count can drop to none.
    if (!isOpenChatEvent(event) || !m_model || !event.contains(rowkey::replyCount)) return;
    const qint64 id = resolveMessageId(eventInt64(event, rowkey::id));
    const qint64 count = eventInt64(event, rowkey::replyCount);
    if (id < 1 || count < 0) return;
    RowRef ref = findRow(id);
    // The count is kept as decimal text; when the same text is already stored, the write is
    // skipped, e.g. a count of 3 over a stored "3".
    if (!ref.found() ||
        (ref.row.contains(rowkey::replyCount) && rowText(ref.row, rowkey::replyCount) == textInt(count)))
        return;
    ref.row.insert(rowkey::replyCount, textInt(count));
    writeRowBack(ref.inModel, ref.index, ref.row);
    if (ref.inModel) keepNewestRowInView(ref.index);
}

void MessageHistory::handleMessagesDeleted(const QVariantMap &event) {
    if (!isOpenChatEvent(event)) return;
    const QVariant ids = event.value(QStringLiteral("message_ids"));
    // Anything but a list is ignored as a whole; inside the list, ids below 1 are skipped and the
    // rest are resolved.
    if (static_cast<QMetaType::Type>(ids.type()) != QMetaType::QVariantList) return;
    QList<qint64> deleted;
    for (const QVariant &value : ids.toList()) {
        const qint64 id = variantInt64(value);
        if (id >= 1) deleted.append(resolveMessageId(id));
    }
    removeMessagesFromModel(deleted);
}

void MessageHistory::removeMessagesFromModel(const QList<qint64> &ids) {
    if (!m_model || ids.isEmpty()) return;
    QSet<qint64> wanted;
    for (qint64 id : ids)
        if (id >= 1) wanted.insert(id);
    if (wanted.isEmpty()) return;
    QSet<qint64> removed;
    bool modelChanged = false;
    // Walking from the end keeps the indices not yet visited valid after removeAt; every row with
    // a wanted id goes, duplicates included.
    for (int i = m_model->size() - 1; i >= 0; --i) {
        const qint64 id = rowInt(m_model->value(i).toMap(), rowkey::id);
        if (!wanted.contains(id)) continue;
        m_model->removeAt(i);
        messageIdsInView.remove(id);
        removed.insert(id);
        modelChanged = true;
    }
    // Rows of the page in flight are gone too; they must not reach the list with the page.
    for (int i = historyPageBuffer.size() - 1; i >= 0; --i) {
        const qint64 id = rowInt(historyPageBuffer.at(i).toMap(), rowkey::id);
        if (!wanted.contains(id)) continue;
        historyPageBuffer.removeAt(i);
        messageIdsInView.remove(id);
        liveRowIdsInPageBuffer.remove(id);
        removed.insert(id);
    }
    // The host hears of every removed id, including rows that only the buffer held.
    if (removed.isEmpty()) return;
    m_host.messageRowsRemoved(removed);
    if (!modelChanged) return;
    // A row's sender flag depends on the row before it. For example, removing B from A, B, A joins
    // the two A rows into one run, and the second A no longer shows its sender. Previews are then
    // rebuilt against the remaining rows.
    recomputeMessageSenderGroupingAll();
    updateReplyPreviewsInModel();
}

void MessageHistory::recomputeMessageSenderGroupingAll() {
    if (!m_model || m_model->isEmpty()) return;
    MessageRowContext ctx = rowContext();
    // Each row is compared with its predecessor as already regrouped, so changes carry down the
    // list in one pass.
    QVariantMap previous;
    for (int i = 0; i < m_model->size(); ++i) {
        QVariantMap row = m_model->value(i).toMap();
        const QString indent = rowText(row, rowkey::senderIndent);
        const QString show = rowText(row, rowkey::senderShow);
        const QString avatar = rowText(row, rowkey::senderAvatarPath);
        annotateSenderGrouping(row, i == 0 ? nullptr : &previous, ctx);
        // Only rows whose indent, sender flag or avatar path changed are replaced, so unchanged
        // rows are not redrawn.
        if (indent != rowText(row, rowkey::senderIndent) || show != rowText(row, rowkey::senderShow) ||
            avatar != rowText(row, rowkey::senderAvatarPath))
            m_model->replace(i, row);
        previous = row;
    }
}

// -- Send states of own messages. Events of a temporary id whose send already succeeded are
// late: the message is sent, they change nothing.

void MessageHistory::handleMessageSendAcked(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_model) return;
    const qint64 id = eventInt64(event, rowkey::id);
    if (id < 1 || sentMessageFinalIds.contains(id)) return;
    RowRef ref = findRow(id);
    // A row that is already acked is left alone, so no redraw is caused.
    if (!ref.found() || rowText(ref.row, rowkey::sendAcked) == QLatin1String("true")) return;
    ref.row.insert(rowkey::sendAcked, QStringLiteral("true"));
    writeRowBack(ref.inModel, ref.index, ref.row);
}

void MessageHistory::handleMessageSendFailed(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_model) return;
    const qint64 id = eventInt64(event, kOldId);
    if (id < 1 || sentMessageFinalIds.contains(id)) return;
    RowRef ref = findRow(id);
    if (!ref.found()) return;
    ref.row.insert(rowkey::sendingState, QStringLiteral("failed"));
    ref.row.remove(rowkey::sendAcked);
    writeRowBack(ref.inModel, ref.index, ref.row);
}

void MessageHistory::handleMessageSendSucceeded(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_model) return;
    const qint64 oldId = eventInt64(event, kOldId);
    const qint64 newId = eventInt64(event, kNewId);
    if (oldId < 1 || newId < 1 || oldId == newId || sentMessageFinalIds.contains(oldId)) return;
    // Recorded before the lookup, so later ack or failure events for the temporary id are ignored
    // even when its row is not found.
    sentMessageFinalIds.insert(oldId, newId);
    RowRef ref = findRow(oldId);
    if (!ref.found()) return;
    if (messageIdsInView.contains(newId)) {
        // The final message is shown already (its history row came first): the temporary
        // row would be a second copy.
        removeMessagesFromModel({oldId});
        return;
    }
    // The row takes the final id and, when the event has one, its date; the sending marks are
    // removed so the row draws as sent.
    ref.row.insert(rowkey::id, textInt(newId));
    const qint64 date = eventInt64(event, rowkey::date);
    if (date >= 1) ref.row.insert(rowkey::date, textInt(date));
    ref.row.remove(rowkey::sendingState);
    ref.row.remove(rowkey::sendAcked);
    writeRowBack(ref.inModel, ref.index, ref.row);
    // The view's id set and the buffer's live-row set follow the id change, so the duplicate check
    // and the buffer bookkeeping see the final id.
    messageIdsInView.remove(oldId);
    messageIdsInView.insert(newId);
    if (liveRowIdsInPageBuffer.remove(oldId)) liveRowIdsInPageBuffer.insert(newId);
}

void MessageHistory::handleConnectionState(const QVariantMap &) {
    // The event's content is not read: any connection change redraws the open chat's pending
    // outgoing rows.
    if (currentChatId() == 0 || !m_model || m_model->isEmpty()) return;
    for (int i = 0; i < m_model->size(); ++i) {
        const QVariantMap row = m_model->value(i).toMap();
        if (rowBool(row, rowkey::outgoing) && rowText(row, rowkey::sendingState) == QLatin1String("pending"))
            m_model->replace(i, row);  // unchanged: the status icon is drawn for the new state
    }
}

// -- Senders.

void MessageHistory::handleUser(const QVariantMap &event) {
    updateSenderInfoForUser(eventInt64(event, rowkey::id), eventText(event, QStringLiteral("name")),
                            eventInt64(event, QStringLiteral("photo_small_id")));
}

namespace {

// An empty name never clears the row's name. A photo id below 1 leaves both the photo id and the
// avatar path alone, and an empty avatar path is never written. Returns whether anything changed,
// so callers replace only changed rows.
bool applySenderInfo(QVariantMap &row, const QString &name, qint64 photo, const QString &cachedAvatar) {
    bool changed = false;
    if (!name.isEmpty() && rowText(row, rowkey::senderName) != name) {
        row.insert(rowkey::senderName, name);
        changed = true;
    }
    if (photo >= 1) {
        if (rowInt(row, rowkey::senderPhotoSmallId) != photo) {
            row.insert(rowkey::senderPhotoSmallId, textInt(photo));
            changed = true;
        }
        if (!cachedAvatar.isEmpty() && rowText(row, rowkey::senderAvatarPath) != cachedAvatar) {
            row.insert(rowkey::senderAvatarPath, cachedAvatar);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void MessageHistory::updateSenderInfoForUser(qint64 userId, const QString &name, qint64 photoSmallId) {
    if (userId < 1) return;
    // The avatar is asked for once for all of the user's rows, not once per row.
    const QString cachedAvatar = photoSmallId >= 1 ? m_context.files().wantAvatar(photoSmallId) : QString();
    if (m_model) {
        for (int i = 0; i < m_model->size(); ++i) {
            QVariantMap row = m_model->value(i).toMap();
            if (rowInt(row, rowkey::senderUserId) != userId) continue;
            if (applySenderInfo(row, name, photoSmallId, cachedAvatar)) m_model->replace(i, row);
        }
    }
    // Rows of a page in flight are updated in place too, so they enter the list with the new name
    // and picture.
    for (int i = 0; i < historyPageBuffer.size(); ++i) {
        QVariantMap row = historyPageBuffer.at(i).toMap();
        if (rowInt(row, rowkey::senderUserId) != userId) continue;
        if (applySenderInfo(row, name, photoSmallId, cachedAvatar)) historyPageBuffer[i] = row;
    }
}
