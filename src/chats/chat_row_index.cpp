#include "chats/chat_row_index.h"

void ChatRowIndex::reset(const QList<qint64> &idsInRowOrder) {
    ids = idsInRowOrder;
    hints.clear();
    hints.reserve(ids.size());
    repeatedIds = false;
    for (int i = 0; i < ids.size(); ++i) {
        const auto found = hints.constFind(ids.at(i));
        if (found == hints.constEnd())
            hints.insert(ids.at(i), i);
        else
            repeatedIds = true;
    }
}

void ChatRowIndex::insert(int index, qint64 id) {
    index = qBound(0, index, ids.size());
    ids.insert(index, id);
    const auto found = hints.constFind(id);
    if (found == hints.constEnd())
        hints.insert(id, index);
    else
        repeatedIds = true;
}

void ChatRowIndex::remove(int index) {
    if (index < 0 || index >= ids.size()) return;
    const qint64 id = ids.at(index);
    ids.removeAt(index);
    if (repeatedIds && ids.contains(id)) return;  // its other row keeps the id known
    hints.remove(id);
}

int ChatRowIndex::firstRowOf(qint64 id) const {
    const int index = ids.indexOf(id);
    if (index >= 0) hints.insert(id, index);
    return index;
}

int ChatRowIndex::find(qint64 id) const {
    const auto found = hints.find(id);
    if (found == hints.end()) return -1;
    if (repeatedIds) return firstRowOf(id);
    const int count = ids.size();
    const int hint = qBound(0, found.value(), count - 1);
    if (ids.at(hint) == id) return hint;
    // The row moved by as many places as rows were added or removed above it since the
    // hint was written: look on both sides, nearest first.
    for (int distance = 1; distance < count; ++distance) {
        const int below = hint + distance;
        const int above = hint - distance;
        if (below >= count && above < 0) break;
        if (below < count && ids.at(below) == id) return found.value() = below;
        if (above >= 0 && ids.at(above) == id) return found.value() = above;
    }
    // Unreachable while every id in the hints has a row; kept so a fault shows as "absent".
    hints.erase(found);
    return -1;
}
