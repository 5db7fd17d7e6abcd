/*
 * Reads each row's outgoing flag and id through the row helpers; neither function changes the
 * model.
 */
#include "conversation/read_marks.h"

#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>

qint64 newest_incoming_message_id(const bb::cascades::ArrayDataModel &rows) {
    // From the newest end, the first incoming row with an id of 1 or more wins.
    for (int i = rows.size() - 1; i >= 0; --i) {
        const QVariantMap row = rows.value(i).toMap();
        if (rowBool(row, rowkey::outgoing)) continue;
        const qint64 id = rowInt(row, rowkey::id);
        if (id >= 1) return id;
    }
    return 0;
}

QVector<int> outgoing_rows_to_redraw(const bb::cascades::ArrayDataModel &rows, qint64 oldMark, qint64 mark) {
    QVector<int> out;
    if (mark == oldMark) return out;
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.value(i).toMap();
        if (!rowBool(row, rowkey::outgoing)) continue;
        const qint64 id = rowInt(row, rowkey::id);
        if (id < 1) continue;
        // From mark 10 to 14, ids 11 to 14 redraw; back from 14 to 10, every outgoing row does.
        if (mark < oldMark || (oldMark < id && id <= mark)) out.append(i);
    }
    return out;
}
