#pragma once
// The open chat's loaded rows, which the history's jobs share: the message list's model with
// its id index (and row hints checked before use), the page buffer (rows of a first page
// until its end, and new messages that came during it), the ids shown or buffered, the final
// ids of sent messages, and where the list stands (at its beginning or end, its first visible
// row). Only the history writes rows, and only through this class.
#include "conversation/history/message_id_index.h"
#include "ui_kit/lru_cache.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

class HistoryRows {
public:
    HistoryRows(bb::cascades::ListView *list, bb::cascades::ArrayDataModel *model);
    ~HistoryRows();
    HistoryRows(const HistoryRows &) = delete;
    HistoryRows &operator=(const HistoryRows &) = delete;

    bb::cascades::ListView *list() const { return m_list; }
    bb::cascades::ArrayDataModel *model() const { return m_model; }
    const MessageIdIndex &idIndex() const { return m_index; }

    // -- Look-ups by message id; -1 when absent.
    int indexOf(qint64 id) const { return m_index.indexOf(id); }
    // The same through the row hints (for callers that ask for one row again and again).
    int hintedIndexOf(qint64 id) const;
    int bufferIndexOf(qint64 id) const;
    // A row by id: in the model, else in the page buffer.
    struct Ref {
        bool inModel = false;
        int index = -1;
        QVariantMap row;
        bool found() const { return index >= 0; }
    };
    Ref find(qint64 id) const;
    void writeBack(const Ref &ref);
    // The oldest loaded message (the first row with an id), 0 when none.
    qint64 oldestLoadedId() const;
    // The row in the model (never the buffer), empty when it is not there.
    QVariantMap loadedRow(qint64 id) const;
    void replaceLoadedRow(qint64 id, const QVariantMap &row);

    // Every row of the model and the buffer through update, written back where it returns true.
    template <typename Update>
    void updateEach(Update update);

    // -- Ids shown (in the model or the buffer).
    bool isShown(qint64 id) const { return m_shown.contains(id); }
    const QSet<qint64> &shownIds() const { return m_shown; }
    void markShown(qint64 id) { m_shown.insert(id); }
    void forgetShown(qint64 id) { m_shown.remove(id); }
    // A sent message's temporary id took its final one: later events under the temporary id
    // reach the final row.
    qint64 resolve(qint64 id) const { return m_finalIds.value(id, id); }
    bool hasFinalId(qint64 temporaryId) const { return m_finalIds.contains(temporaryId); }
    void rememberFinalId(qint64 temporaryId, qint64 finalId) { m_finalIds.insert(temporaryId, finalId); }
    // The row of temporaryId was renamed finalId where it is shown or buffered.
    void renameShown(qint64 temporaryId, qint64 finalId);

    // -- The page buffer.
    const QVariantList &bufferedRows() const { return m_buffer; }
    void bufferRow(const QVariantMap &row) { m_buffer.append(row); }
    // A new message that came during a first page, under its id: it stays when the page starts
    // over.
    void bufferLiveRow(const QVariantMap &row, qint64 id);
    // Drops the rows of a page that starts over; new messages that came during it stay.
    void dropPageRows();
    // As dropPageRows, and the rows kept are the only ones shown ("history_clear").
    void keepOnlyLiveRows();
    // The buffer's rows, newest first as they came; the buffer is empty afterwards.
    QVariantList takeBuffer();
    // Removes the rows of these ids from the model and the buffer; the ids removed. modelChanged:
    // whether rows left the model.
    QSet<qint64> removeIds(const QSet<qint64> &ids, bool *modelChanged);
    // The ids of the model's oldest `count` rows.
    QSet<qint64> oldestIds(int count) const;
    // Lets the model's oldest `count` rows go in one block: they are no longer shown, and a later
    // page brings them in again like any older rows.
    void letGoOldest(int count);

    // -- Where the list stands.
    bool atBeginning() const { return m_atBeginning; }
    bool atEnd() const { return m_atEnd; }
    int firstVisibleIndex() const { return m_firstVisible; }
    void setAtBeginning(bool atBeginning) { m_atBeginning = atBeginning; }
    void setAtEnd(bool atEnd) { m_atEnd = atEnd; }
    void setFirstVisibleIndex(int index) { m_firstVisible = index; }
    void forgetPosition();
    // Scrolls the list to its end at once; the list is at its end from now on.
    void scrollToEnd();
    // Rows were put in front: the hints point elsewhere now.
    void forgetHints() { m_hints.clear(); }
    // Everything of the chat shown before but the model: position, ids, buffer, final ids.
    void clear();
    // Empties the model (and the hints into it).
    void clearModel();

private:
    // The newest row changed (any key: a reaction, an edit, a picture, a count, a preview) while
    // the list is at its end: the list stays there, ending where the row now ends, also when the
    // rows no longer fit on the screen.
    void keepNewestRowInView(const QVariantList &indexPath);

    QPointer<bb::cascades::ListView> m_list;
    QPointer<bb::cascades::ArrayDataModel> m_model;
    MessageIdIndex m_index;
    mutable LruCache<qint64, int> m_hints;
    QVariantList m_buffer;
    QSet<qint64> m_shown;
    // Ids of buffered rows that came as "message_new" during a first page.
    QSet<qint64> m_liveIds;
    QHash<qint64, qint64> m_finalIds;
    bool m_atBeginning = false;
    bool m_atEnd = false;
    int m_firstVisible = -1;
    QMetaObject::Connection m_rowUpdates;
};

template <typename Update>
void HistoryRows::updateEach(Update update) {
    if (m_model) {
        for (int i = 0; i < m_model->size(); ++i) {
            QVariantMap row = m_model->value(i).toMap();
            if (update(row)) m_model->replace(i, row);
        }
    }
    for (int i = 0; i < m_buffer.size(); ++i) {
        QVariantMap row = m_buffer.at(i).toMap();
        if (update(row)) m_buffer[i] = row;
    }
}
