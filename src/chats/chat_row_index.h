#pragma once
// The chat ids of the chat list's rows in row order, and a way from a chat id to its row
// that stays cheap while rows come, go and move.
//
// Each id keeps the row index it had when it was last placed or found. Those positions are
// hints: a row added or removed above a row moves it without touching its hint, so a change
// costs only the move of the ids in row order (the shorter side of the list), never a walk
// over every id. A look-up checks the hint against the ids in row order and, when the row has
// moved, looks outward from the hint, which costs as much as the rows that moved past it
// since it was last found, and then remembers the new place.
//
// The set of ids is exact: an id without a row is answered at once. An id on two rows (the
// list model never makes one; rows written from outside can) is answered with its first row.
#include <QHash>
#include <QList>
#include <QtGlobal>

class ChatRowIndex {
public:
    // Starts again from these ids, in row order.
    void reset(const QList<qint64> &idsInRowOrder);
    void clear() { reset({}); }

    void insert(int index, qint64 id);
    void append(qint64 id) { insert(ids.size(), id); }
    void remove(int index);

    // The row of the chat id, or -1.
    int find(qint64 id) const;

    int size() const { return ids.size(); }
    qint64 idAt(int index) const { return ids.at(index); }

private:
    int firstRowOf(qint64 id) const;

    // QList moves the shorter side on an insert or removal, so rows added at either end
    // cost the same at any list size.
    QList<qint64> ids;
    mutable QHash<qint64, int> hints;  // chat id -> a row index it had
    // Some id is on two rows: look-ups take the first row by a walk from the top.
    bool repeatedIds = false;
};
