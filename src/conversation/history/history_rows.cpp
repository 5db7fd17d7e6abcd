/*
 * Holds the open chat's loaded rows for the history's helpers: the list model with an id index and
 * LRU hints, the page buffer, the shown ids, the live ids of new messages buffered during a first
 * page, and the map from temporary to final ids. Callers read a row with find, edit the copy, and
 * put it back with writeBack, which replaces the model item or the buffer slot it came from. The
 * object also follows the model's item updates to keep the list at its end when the newest row
 * grows. Position flags are set from outside and by scrollToEnd.
 */
#include "conversation/history/history_rows.h"

#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <algorithm>

HistoryRows::HistoryRows(bb::cascades::ListView *list, bb::cascades::ArrayDataModel *model)
    : m_list(list), m_model(model) {
    // At most 4096 ids keep a remembered index.
    m_hints.capacity = 4096;
    m_index.attach(model);
    // After the list's own handling of the change, which has bound the row again.
    if (model)
        m_rowUpdates = QObject::connect(model, &bb::cascades::DataModel::itemUpdated,
                                        [this](const QVariantList &indexPath) { keepNewestRowInView(indexPath); });
}

// The model may outlive this object; without the disconnect its updates would reach the lambda
// holding a dead this.
HistoryRows::~HistoryRows() { QObject::disconnect(m_rowUpdates); }

void HistoryRows::keepNewestRowInView(const QVariantList &indexPath) {
    // Only flat index paths of the newest row count, and only while the list is at its end.
    if (!m_list || !m_model || !m_atEnd || indexPath.size() != 1) return;
    if (indexPath.first().toInt() == m_model->size() - 1) scrollToEnd();
}

// A hint is used only after the row at that index is checked to carry the same id, because inserts
// and removals shift indexes. Example: id 42 hinted at 10; after two rows left the front, row 10
// holds another id, so the hint goes, the index returns 8, and 8 becomes the hint.
int HistoryRows::hintedIndexOf(qint64 id) const {
    if (!m_model || id < 1 || m_model->isEmpty()) return -1;
    if (m_hints.contains(id)) {
        const int hinted = m_hints.value(id);
        if (hinted >= 0 && hinted < m_model->size() && rowInt(m_model->value(hinted).toMap(), rowkey::id) == id)
            return hinted;
        m_hints.remove(id);
    }
    const int index = m_index.indexOf(id);
    if (index >= 0) m_hints.insert(id, index);
    return index;
}

// Linear scan; the buffer holds at most one page plus the messages that came during it.
int HistoryRows::bufferIndexOf(qint64 id) const {
    if (id < 1) return -1;
    for (int i = 0; i < m_buffer.size(); ++i)
        if (rowInt(m_buffer.at(i).toMap(), rowkey::id) == id) return i;
    return -1;
}

// The model is searched first through the index, not the hints. The returned row is a copy that
// changes nothing until writeBack.
HistoryRows::Ref HistoryRows::find(qint64 id) const {
    Ref ref;
    if (id < 1) return ref;
    ref.index = indexOf(id);
    ref.inModel = ref.index >= 0;
    if (!ref.inModel) ref.index = bufferIndexOf(id);
    if (ref.index >= 0) ref.row = ref.inModel ? m_model->value(ref.index).toMap() : m_buffer.at(ref.index).toMap();
    return ref;
}

// Bounds are checked again because the model or buffer may have changed since find; a stale
// reference writes nothing.
void HistoryRows::writeBack(const Ref &ref) {
    if (ref.inModel) {
        if (m_model && ref.index >= 0 && ref.index < m_model->size()) m_model->replace(ref.index, ref.row);
    } else if (ref.index >= 0 && ref.index < m_buffer.size()) {
        m_buffer[ref.index] = ref.row;
    }
}

// Rows without a positive id are skipped, so the result is the first row that names a message.
qint64 HistoryRows::oldestLoadedId() const {
    if (!m_model) return 0;
    for (int i = 0; i < m_model->size(); ++i) {
        const qint64 id = rowInt(m_model->value(i).toMap(), rowkey::id);
        if (id >= 1) return id;
    }
    return 0;
}

QVariantMap HistoryRows::loadedRow(qint64 id) const {
    const int index = hintedIndexOf(id);
    if (!m_model || index < 0 || index >= m_model->size()) return {};
    return m_model->value(index).toMap();
}

void HistoryRows::replaceLoadedRow(qint64 id, const QVariantMap &row) {
    const int index = hintedIndexOf(id);
    if (m_model && index >= 0 && index < m_model->size()) m_model->replace(index, row);
}

void HistoryRows::renameShown(qint64 temporaryId, qint64 finalId) {
    m_shown.remove(temporaryId);
    m_shown.insert(finalId);
    // Only a live buffered message stays live under its new id.
    if (m_liveIds.remove(temporaryId)) m_liveIds.insert(finalId);
}

void HistoryRows::bufferLiveRow(const QVariantMap &row, qint64 id) {
    m_buffer.append(row);
    m_liveIds.insert(id);
}

// The live id set is left as it is; all of its ids are among the kept rows.
void HistoryRows::dropPageRows() {
    QVariantList kept;
    for (const QVariant &value : qAsConst(m_buffer)) {
        const qint64 id = rowInt(value.toMap(), rowkey::id);
        if (m_liveIds.contains(id))
            kept.append(value);
        else
            m_shown.remove(id);  // its row is gone: a later event for it builds it again
    }
    m_buffer = kept;
}

// Model rows no longer count as shown: only the kept buffer rows do.
void HistoryRows::keepOnlyLiveRows() {
    m_shown.clear();
    dropPageRows();
    for (const QVariant &value : qAsConst(m_buffer)) m_shown.insert(rowInt(value.toMap(), rowkey::id));
}

// The shown ids stay: the rows taken still belong to the chat.
QVariantList HistoryRows::takeBuffer() {
    QVariantList out;
    out.swap(m_buffer);
    m_liveIds.clear();
    return out;
}

// Both loops walk backwards so removeAt never shifts a row not yet visited. modelChanged must not
// be null.
QSet<qint64> HistoryRows::removeIds(const QSet<qint64> &ids, bool *modelChanged) {
    QSet<qint64> removed;
    *modelChanged = false;
    for (int i = m_model ? m_model->size() - 1 : -1; i >= 0; --i) {
        const qint64 id = rowInt(m_model->value(i).toMap(), rowkey::id);
        if (!ids.contains(id)) continue;
        m_model->removeAt(i);
        m_shown.remove(id);
        removed.insert(id);
        *modelChanged = true;
    }
    // Rows of the page in flight are gone too; they must not reach the list with the page.
    for (int i = m_buffer.size() - 1; i >= 0; --i) {
        const qint64 id = rowInt(m_buffer.at(i).toMap(), rowkey::id);
        if (!ids.contains(id)) continue;
        m_buffer.removeAt(i);
        m_shown.remove(id);
        m_liveIds.remove(id);
        removed.insert(id);
    }
    return removed;
}

QSet<qint64> HistoryRows::oldestIds(int count) const {
    QSet<qint64> ids;
    for (int i = 0; m_model && i < count && i < m_model->size(); ++i)
        ids.insert(rowInt(m_model->value(i).toMap(), rowkey::id));
    return ids;
}

// The ids leave the shown set before their rows go, so a later page builds them again. Every index
// moves down by count, so the hints are cleared and the first visible index shifts, clamped at 0:
// first visible 30 with count 50 becomes 0.
void HistoryRows::letGoOldest(int count) {
    if (!m_model || count < 1) return;
    for (qint64 id : oldestIds(count)) m_shown.remove(id);
    m_model->removeRange(0, count);
    m_hints.clear();
    if (m_firstVisible >= 0) m_firstVisible = std::max(0, m_firstVisible - count);
}

void HistoryRows::forgetPosition() {
    m_atBeginning = false;
    m_atEnd = false;
    m_firstVisible = -1;
}

// The flags are set even without a list, so new messages go on following the end.
void HistoryRows::scrollToEnd() {
    if (m_list) m_list->scrollToPosition(bb::cascades::ScrollPosition::End, bb::cascades::ScrollAnimation::None);
    m_atBeginning = false;
    m_atEnd = true;
}

// The model and its hints stay; clearModel empties them.
void HistoryRows::clear() {
    forgetPosition();
    m_shown.clear();
    m_buffer.clear();
    m_liveIds.clear();
    m_finalIds.clear();
}

void HistoryRows::clearModel() {
    if (m_model) m_model->clear();
    m_hints.clear();
}
