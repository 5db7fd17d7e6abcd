#pragma once
// The two read-mark rules over the message rows (MessageRow maps, oldest first): which
// message "read" names, and which outgoing rows draw a different status when the other
// side's read mark moves.
#include <QVector>
#include <QtGlobal>

namespace bb::cascades {
class ArrayDataModel;
}

// The newest row that is not the user's own and has an id of 1 or more; 0 when none.
qint64 newest_incoming_message_id(const bb::cascades::ArrayDataModel &rows);

// Indexes of the outgoing rows (id 1 or more) whose read state changes when the mark moves
// from oldMark to mark: those with oldMark < id <= mark, or every outgoing row when the mark
// went back. None when the mark did not move.
QVector<int> outgoing_rows_to_redraw(const bb::cascades::ArrayDataModel &rows, qint64 oldMark, qint64 mark);
