/*
 * Applies live events to the rows already loaded for the open chat. The message handlers first
 * check that the event's chat is the open one and map a temporary id to its final one through
 * HistoryRows::resolve. They then find the row in the model or in the page buffer, edit a copy of
 * the map and write it back, so the list redraws only what changed. New messages are appended with
 * sender grouping, or wait in the page buffer while a first page loads. Deletions go through
 * removeMessages, which regroups senders and refreshes reply previews only when the model itself
 * lost rows.
 */
#include "conversation/history/history_row_updates.h"

#include "conversation/history/history_paging.h"
#include "conversation/history/message_rows.h"
#include "conversation/history/reply_previews.h"
#include "event_link/event_fields.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

using corvid::eventInt64;
using corvid::EventMember;

namespace {

// Copies the sender's name, photo id and avatar path into the row only where they differ, and
// returns whether any key changed so that updateEach writes back only touched rows. An empty name
// keeps the old name. A photo id below 1 skips both photo and avatar. An empty cached path keeps
// the old avatar path. Example: photo 0 and a new name change only senderName and return true.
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

// Keeps references only: the rows, paging and previews must outlive this object.
HistoryRowUpdates::HistoryRowUpdates(PartContext &context, const OpenChat &openChat, HistoryRows &rows,
                                     HistoryPaging &paging, ReplyPreviews &previews, QObject *parent)
    : QObject(parent), m_context(context), m_openChat(openChat), m_rows(rows), m_paging(paging), m_previews(previews) {}

// A chat id of 0 never matches, so events without a chat id, and every event while no chat is
// open, are dropped.
bool HistoryRowUpdates::isOpenChatEvent(const QVariantMap &event) const {
    const qint64 chatId = eventInt64(event, EventMember::ChatId);
    return chatId != 0 && chatId == m_openChat.currentChatId;
}

void HistoryRowUpdates::handleMessageNew(const QVariantMap &event) {
    if (!isOpenChatEvent(event)) return;
    // Resolving first makes an event under an already renamed temporary id count as the final
    // message, which the next check then finds shown.
    const qint64 id = m_rows.resolve(eventInt64(event, EventMember::Id));
    // isShown covers both the model and the buffer, so a message already delivered by a history
    // page, or a repeated event, adds no second row.
    if (id < 1 || m_rows.isShown(id)) return;
    const OpenChat &chat = m_openChat;
    // In a thread view only messages whose thread id or reply target is the thread's root join the
    // list. With no root id (below 1) nothing is filtered.
    if (chat.threadMode && chat.messageThreadId >= 1 &&
        eventInt64(event, EventMember::MessageThreadId) != chat.messageThreadId &&
        eventInt64(event, EventMember::ReplyToMessageId) != chat.messageThreadId)
        return;
    // Read before the row is appended, so it tells where the list stood when the message came.
    const bool wasAtEnd = m_rows.atEnd();
    const bool isOutgoing = corvid::eventBool(event, EventMember::Outgoing);
    MessageRowContext ctx = m_previews.rowContext();
    QVariantMap row = buildMessageRow(event, ctx);
    // Marked before either path, so the buffered row and the appended row are both known as shown.
    m_rows.markShown(id);
    // During a first page the message belongs after the page's rows, which are not in the
    // model yet: it waits in the buffer and enters with them.
    bb::cascades::ArrayDataModel *model = m_rows.model();
    // An older page is put in front of the rows, so a new message can still be appended at the
    // end. Without a model the row also waits in the buffer.
    if ((m_paging.loading() && !m_paging.olderPage()) || !model) {
        m_rows.bufferLiveRow(row, id);
        return;
    }
    // The last row is copied because annotateSenderGrouping compares the new row with it. An empty
    // model passes no previous row.
    const QVariantMap previous = model->isEmpty() ? QVariantMap() : model->value(model->size() - 1).toMap();
    annotateSenderGrouping(row, model->isEmpty() ? nullptr : &previous, ctx);
    model->append(QVariant(row));
    // Outgoing messages always scroll to the end. Incoming ones scroll and signal only when the
    // list was at its end and no older page is loading. Example: the user scrolled up and an
    // incoming message comes: no scroll and no signal; had it been their own, the list would jump
    // to the end.
    const bool followsEnd = wasAtEnd && !m_paging.olderPage();
    if (m_rows.list() && (isOutgoing || followsEnd)) m_rows.scrollToEnd();
    if (!isOutgoing && followsEnd && m_rows.list()) emit incomingRowShownAtEnd();
    m_paging.letGoRowsFarAbove();
}

void HistoryRowUpdates::handleMessageUpdate(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_rows.model()) return;
    const QString text = corvid::eventText(event, EventMember::Text);
    const qint64 id = m_rows.resolve(eventInt64(event, EventMember::Id));
    // An empty text is ignored, so an update without text never blanks a row.
    if (id < 1 || text.isEmpty()) return;
    HistoryRows::Ref ref = m_rows.find(id);
    // find also searches the page buffer, so edits reach rows of a first page still in flight.
    if (!ref.found()) return;
    ref.row.insert(rowkey::text, text);
    m_rows.writeBack(ref);
    // The previews are asked for a rebuild after every accepted edit, once the new text is in the
    // row.
    m_previews.scheduleRebuild();
}

void HistoryRowUpdates::handleMessageReactions(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_rows.model()) return;
    const qint64 id = m_rows.resolve(eventInt64(event, EventMember::Id));
    QVariantList reactions;
    // A false return drops the event. An empty list read successfully is valid and means that all
    // reactions are gone.
    if (id < 1 || !readReactions(event, &reactions)) return;
    HistoryRows::Ref ref = m_rows.find(id);
    if (!ref.found()) return;
    // Unchanged reactions, or no reactions to remove, return before writeBack, so the row is not
    // replaced and redrawn for nothing.
    if (reactions.isEmpty()) {
        if (!ref.row.contains(rowkey::reactions)) return;
        ref.row.remove(rowkey::reactions);
    } else {
        if (ref.row.value(rowkey::reactions) == QVariant(reactions)) return;
        ref.row.insert(rowkey::reactions, reactions);
    }
    m_rows.writeBack(ref);
}

void HistoryRowUpdates::handleMessageReplyCount(const QVariantMap &event) {
    // The count must be present in the event, so an event without it never resets a row's count.
    if (!isOpenChatEvent(event) || !m_rows.model() || !corvid::eventHas(event, EventMember::ReplyCount)) return;
    const qint64 id = m_rows.resolve(eventInt64(event, EventMember::Id));
    const qint64 count = eventInt64(event, EventMember::ReplyCount);
    // Negative counts are dropped; a count of 0 is written.
    if (id < 1 || count < 0) return;
    HistoryRows::Ref ref = m_rows.find(id);
    // Rows keep the count as text, so the comparison is made on textInt's form. A row lacking the
    // key always gets it written.
    if (!ref.found() ||
        (ref.row.contains(rowkey::replyCount) && rowText(ref.row, rowkey::replyCount) == textInt(count)))
        return;
    ref.row.insert(rowkey::replyCount, textInt(count));
    m_rows.writeBack(ref);
}

void HistoryRowUpdates::handleMessagesDeleted(const QVariantMap &event) {
    if (!isOpenChatEvent(event)) return;
    QList<qint64> deleted;
    // Ids below 1 are skipped. The rest are resolved, so a deletion under a temporary id removes
    // the renamed row.
    for (const QVariant &value : corvid::eventList(event, EventMember::MessageIds)) {
        const qint64 id = corvid::valueAsInt64(value);
        if (id >= 1) deleted.append(m_rows.resolve(id));
    }
    removeMessages(deleted);
}

// Also reached from MessageHistory::removeMessagesFromModel. Ids below 1 and duplicates fall out
// through the set, and nothing happens without a model.
void HistoryRowUpdates::removeMessages(const QList<qint64> &ids) {
    if (!m_rows.model() || ids.isEmpty()) return;
    QSet<qint64> wanted;
    for (qint64 id : ids)
        if (id >= 1) wanted.insert(id);
    if (wanted.isEmpty()) return;
    // Called before the removal, while the leaving rows and their texts are still there.
    m_previews.keepTextsOfLeavingRows(wanted);
    bool modelChanged = false;
    const QSet<qint64> removed = m_rows.removeIds(wanted, &modelChanged);
    if (removed.isEmpty()) return;
    // Emitted also when the rows left only the buffer. Regrouping and preview updates follow only
    // when the model lost rows.
    emit rowsRemoved(removed);
    if (!modelChanged) return;
    recomputeSenderGrouping();
    m_previews.updateRows();
}

// Walks the model from the first row to the last and annotates each row against the row before it,
// as already re-annotated. A row is replaced only when its indent, show or avatar value changed,
// so unchanged rows are not redrawn.
void HistoryRowUpdates::recomputeSenderGrouping() {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    if (!model || model->isEmpty()) return;
    MessageRowContext ctx = m_previews.rowContext();
    QVariantMap previous;
    for (int i = 0; i < model->size(); ++i) {
        QVariantMap row = model->value(i).toMap();
        const QString indent = rowText(row, rowkey::senderIndent);
        const QString show = rowText(row, rowkey::senderShow);
        const QString avatar = rowText(row, rowkey::senderAvatarPath);
        annotateSenderGrouping(row, i == 0 ? nullptr : &previous, ctx);
        if (indent != rowText(row, rowkey::senderIndent) || show != rowText(row, rowkey::senderShow) ||
            avatar != rowText(row, rowkey::senderAvatarPath))
            model->replace(i, row);
        previous = row;
    }
}

// -- Send states of own messages. Events of a temporary id whose send already succeeded are
// late: the message is sent, they change nothing.

void HistoryRowUpdates::handleMessageSendAcked(const QVariantMap &event) {
    // The raw id is used, not a resolved one: the event names the temporary row. The row is marked
    // acked once; a second ack writes nothing.
    if (!isOpenChatEvent(event) || !m_rows.model()) return;
    const qint64 id = eventInt64(event, EventMember::Id);
    if (id < 1 || m_rows.hasFinalId(id)) return;
    HistoryRows::Ref ref = m_rows.find(id);
    if (!ref.found() || rowText(ref.row, rowkey::sendAcked) == QLatin1String("true")) return;
    ref.row.insert(rowkey::sendAcked, QStringLiteral("true"));
    m_rows.writeBack(ref);
}

void HistoryRowUpdates::handleMessageSendFailed(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_rows.model()) return;
    // The failure names the row by its old id. Failing clears the acked mark, so the row shows
    // only the failed state.
    const qint64 id = eventInt64(event, EventMember::OldId);
    if (id < 1 || m_rows.hasFinalId(id)) return;
    HistoryRows::Ref ref = m_rows.find(id);
    if (!ref.found()) return;
    ref.row.insert(rowkey::sendingState, QStringLiteral("failed"));
    ref.row.remove(rowkey::sendAcked);
    m_rows.writeBack(ref);
}

void HistoryRowUpdates::handleMessageSendSucceeded(const QVariantMap &event) {
    if (!isOpenChatEvent(event) || !m_rows.model()) return;
    const qint64 oldId = eventInt64(event, EventMember::OldId);
    const qint64 newId = eventInt64(event, EventMember::NewId);
    // Nothing is done for ids below 1, for equal ids, or when this temporary id already has its
    // final one.
    if (oldId < 1 || newId < 1 || oldId == newId || m_rows.hasFinalId(oldId)) return;
    // Remembered before the look-up, so later events under the temporary id resolve to the final
    // id even when no row for it is loaded.
    m_rows.rememberFinalId(oldId, newId);
    HistoryRows::Ref ref = m_rows.find(oldId);
    if (!ref.found()) return;
    if (m_rows.isShown(newId)) {
        // The final message is shown already (its history row came first): the temporary
        // row would be a second copy.
        removeMessages({oldId});
        return;
    }
    // The row takes the final id, and the event's date when it is positive. Dropping sendingState
    // and sendAcked makes the row show as sent.
    ref.row.insert(rowkey::id, textInt(newId));
    const qint64 date = eventInt64(event, EventMember::Date);
    if (date >= 1) ref.row.insert(rowkey::date, textInt(date));
    ref.row.remove(rowkey::sendingState);
    ref.row.remove(rowkey::sendAcked);
    m_rows.writeBack(ref);
    // The shown set and the live ids follow the rename, so a later "message_new" for the final id
    // adds no copy.
    m_rows.renameShown(oldId, newId);
}

// The event's content is not read: every pending outgoing row of the model is replaced by itself.
// Rows in the page buffer are not touched.
void HistoryRowUpdates::handleConnectionState(const QVariantMap &) {
    bb::cascades::ArrayDataModel *model = m_rows.model();
    if (m_openChat.currentChatId == 0 || !model || model->isEmpty()) return;
    for (int i = 0; i < model->size(); ++i) {
        const QVariantMap row = model->value(i).toMap();
        if (rowBool(row, rowkey::outgoing) && rowText(row, rowkey::sendingState) == QLatin1String("pending"))
            model->replace(i, row);  // unchanged: the status icon is drawn for the new state
    }
}

// -- Senders.

void HistoryRowUpdates::handleUser(const QVariantMap &event) {
    // No chat check: a user's name and picture apply to their rows whatever chat they came in.
    updateSenderInfoForUser(eventInt64(event, EventMember::Id), corvid::eventText(event, EventMember::Name),
                            eventInt64(event, EventMember::PhotoSmallId));
}

void HistoryRowUpdates::updateSenderInfoForUser(qint64 userId, const QString &name, qint64 photoSmallId) {
    if (userId < 1) return;
    // The avatar is asked for only with a positive photo id; an empty path from it leaves each
    // row's avatar path as it is.
    const QString cachedAvatar = photoSmallId >= 1 ? m_context.files().wantAvatar(photoSmallId) : QString();
    // Runs over the model and the buffer. Rows of other senders return false and are not written.
    m_rows.updateEach([&](QVariantMap &row) {
        return rowInt(row, rowkey::senderUserId) == userId && applySenderInfo(row, name, photoSmallId, cachedAvatar);
    });
}
