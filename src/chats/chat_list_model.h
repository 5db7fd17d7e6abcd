#pragma once
// The chat list behind the chat list screen: an ordered list of `ChatRow` value maps in the
// toolkit's array model, newest activity first. Every chat event enters through
// upsertChatRow(), which merges key by key, writes the model only when a value changed,
// and moves at most the one changed row. Between "chats_begin" and "chats_end" rows are
// appended in arrival order and sorted once at the end.
//
// The chat events' effects on the rows live here too (apply*), so the controller's
// handlers only add what concerns the screens (the open chat, toasts, downloads).
//
// Beside the rows the model keeps their chat ids in row order with a row for each id
// (ChatRowIndex), the chats of each small picture's file id, and how many neighbouring rows
// stand out of order, so an event or an arriving picture finds its rows, and a row its place,
// without walking (and decoding) the rows. Every change of the rows goes through the few
// helpers that keep these up to date at the cost of the rows that move; a model changed from
// outside (its change signals while no helper writes, a row count or an id that does not
// match) is re-indexed on the next look-up.
#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QVariantMap>

#include "chats/chat_row_index.h"

namespace bb::cascades {
class ArrayDataModel;
}

class ChatListModel : public QObject {
    Q_OBJECT
public:
    explicit ChatListModel(bb::cascades::ArrayDataModel *model, QObject *parent = nullptr);

    bb::cascades::ArrayDataModel *model() const { return rows; }

    int findChatIndexById(qint64 chatId) const;
    QVariantMap rowForChat(qint64 chatId) const;
    void upsertChatRow(QVariantMap row);
    void removeChatById(qint64 chatId);
    void sortChatsModelByOrder();
    bool isAvatarFileIdUsed(qint64 fileId) const;
    // A small chat picture is on disk: every row showing that file takes its path.
    void applyAvatarPath(qint64 fileId, const QString &path);

    // Follows the list view's at-beginning state.
    void setAtBeginning(bool atBeginning) { chatsAtBeginning = atBeginning; }
    bool atBeginning() const { return chatsAtBeginning; }

    // Full load: "chats_begin" empties the list, "chats_end" sorts it once. A load that
    // failed (its end carries an error) puts back every row it had not brought again, so
    // one error never leaves the list emptier than before.
    void beginBulkLoad();
    void endBulkLoad();
    void failBulkLoad();
    bool bulkLoading() const { return bulkLoad; }

    // A chat whose main-list order went to 0 loses its row; the row is kept aside, follows
    // the chat's last message and unread count, and comes back at its place when the chat
    // gets a main-list order again (or with its next "chat" event).
    bool isParked(qint64 chatId) const { return parkedRows.contains(chatId); }

    // Newest known last message id of a chat (kept when its row goes); 0 when unknown.
    qint64 lastMessageId(qint64 chatId) const { return lastMessageIds.value(chatId, 0); }
    // Last read outgoing message id per chat; 0 when unknown.
    qint64 readOutboxMark(qint64 chatId) const { return readOutboxMarks.value(chatId, 0); }
    void setReadOutboxMark(qint64 chatId, qint64 mark) { readOutboxMarks.insert(chatId, mark); }

    // Everything one account showed: rows, hints and side tables. For a logout, so the next
    // account never sees the previous account's chats.
    void clearAll();

    // -- Chat events on the rows. Each ignores chat id 0 and, except "chat", chats without
    // -- a row: only "chat" adds rows, and a main-list order brings back a row kept aside.
    struct ChatEventEffect {
        qint64 chatId = 0;        // 0: the event was ignored
        qint64 photoSmallId = 0;  // avatar file id to fetch, 0 when none
        bool readMarkWritten = false;
        qint64 readMark = 0;
    };
    ChatEventEffect applyChat(const QVariantMap &event);
    // Returns whether the row took the title (for the open chat's header).
    bool applyChatTitle(const QVariantMap &event);
    void applyChatLastMessage(const QVariantMap &event);
    void applyChatPosition(const QVariantMap &event);
    void applyChatUnread(const QVariantMap &event);
    // Returns the mark before the event, or -1 when the event was ignored.
    qint64 applyChatReadOutbox(const QVariantMap &event);
    void applyChatNotify(const QVariantMap &event);
    // The chat row side of a new message: the last message fields of an existing row.
    void applyMessageNew(const QVariantMap &event);
    // A message's text was edited: the row's preview follows when it is the last message.
    void applyMessageTextEdited(qint64 chatId, qint64 messageId, const QString &text);

signals:
    // A row landed at index 0 while the list was scrolled to its top: the owner scrolls the
    // list view to its beginning, so the new top row is shown.
    void scrollToTopRequested();

private:
    int insertionIndexFor(const QVariantMap &row) const;
    void placeRow(const QVariantMap &row, bool wasAtBeginning);

    // The only writers of the rows' order; each keeps the id index in step.
    void insertRowAt(int index, const QVariantMap &row);
    void appendRow(const QVariantMap &row);
    void removeRowAt(int index);
    void replaceRowAt(int index, const QVariantMap &row);
    void resetRows(const QVariantList &ordered);
    void rebuildIndex() const;
    bool indexMatchesRows() const;
    void ensureIndex() const {
        if (!indexMatchesRows()) rebuildIndex();
    }
    QVariantMap rowAt(int index) const;
    // 1 when the rows at index and index + 1 both exist and the upper does not precede the lower.
    int pairOutOfOrder(int upper) const;
    // A partial update for a chat without a row: merged into its kept-aside row, if any.
    void mergeIntoParked(const QVariantMap &row);
    // A last message's preview: onto the chat's row, or its kept-aside row when it has none.
    void applyLastMessageRow(const QVariantMap &row);

    bb::cascades::ArrayDataModel *rows;
    mutable ChatRowIndex rowIndex;                     // chat ids in row order, and each id's row
    mutable QMultiHash<qint64, qint64> chatsByAvatar;  // small picture file id -> chat ids of its rows
    // Neighbouring rows whose upper row does not precede the lower: at 0 the rows are in order
    // and a row's place is found by halving.
    mutable int rowsOutOfOrder = 0;
    mutable bool rowsWrittenOutside = false;  // the rows' signals told of a change no helper made
    bool writingRows = false;                 // a helper is writing the rows
    bool chatsAtBeginning = true;
    bool bulkLoad = false;
    QHash<qint64, qint64> lastMessageIds;
    QHash<qint64, qint64> readOutboxMarks;
    QVariantList rowsBeforeLoad;            // the rows when the running load began
    QHash<qint64, QVariantMap> parkedRows;  // chat id -> the row it had in the main list
};
