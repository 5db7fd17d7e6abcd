/*
 * ArrayDataModel keeps a flat list of QVariant rows and reports each edit by a signal once the
 * list has changed. Single-row edits emit itemAdded, itemUpdated or itemRemoved with a one-element
 * index path. Block inserts and removals emit itemsChanged with an IndexMapper that turns old row
 * paths into new ones, while move and clear send a null mapper. The empty index path is the root,
 * and rows have no children.
 */
#include "bb/cascades/datamodel.h"

#include <algorithm>

namespace bb::cascades {

namespace {

// Rows at or after `from` moved by `delta` (a block inserted before them).
class ShiftMapper : public IndexMapper {
public:
    ShiftMapper(int from, int delta) : m_from(from), m_delta(delta) {}
    // Only one-level paths map, and replacementIndex is always -1. For example, inserting 3 rows
    // at 2 leaves old row 1 at 1 and moves old row 2 to 5.
    bool newIndexPath(QVariantList* newIndexPath, int* replacementIndex, const QVariantList& old) const override {
        if (replacementIndex) *replacementIndex = -1;
        if (old.size() != 1) return false;
        const int row = old.first().toInt();
        if (newIndexPath) *newIndexPath = QVariantList{row >= m_from ? row + m_delta : row};
        return true;
    }

private:
    int m_from, m_delta;
};

// Rows of a removed block are gone; those after it moved up by its size.
class RemovedBlockMapper : public IndexMapper {
public:
    RemovedBlockMapper(int from, int count) : m_from(from), m_count(count) {}
    // For example, after removing 3 rows from 2, old rows 2 to 4 return false (gone), old row 5
    // becomes 2 and old row 1 stays at 1.
    bool newIndexPath(QVariantList* newIndexPath, int* replacementIndex, const QVariantList& old) const override {
        if (replacementIndex) *replacementIndex = -1;
        if (old.size() != 1) return false;
        const int row = old.first().toInt();
        if (row >= m_from && row < m_from + m_count) return false;
        if (newIndexPath) *newIndexPath = QVariantList{row >= m_from + m_count ? row - m_count : row};
        return true;
    }

private:
    int m_from, m_count;
};

// The root path and deeper paths give -1, so data() returns an invalid QVariant for them.
int rowOf(const QVariantList& indexPath) { return indexPath.size() == 1 ? indexPath.first().toInt() : -1; }

}  // namespace

QString DataModel::itemType(const QVariantList&) { return QStringLiteral("item"); }

void ArrayDataModel::append(const QVariant& value) {
    m_values.append(value);
    // The index is taken after the append, so it is that of the new last row.
    emit itemAdded(QVariantList{int(m_values.size()) - 1});
}

// Goes through the block insert at the end, so a list gives one itemsChanged, and an empty list
// gives none.
void ArrayDataModel::append(const QVariantList& values) { insert(int(m_values.size()), values); }

void ArrayDataModel::insert(int i, const QVariant& value) {
    // An out-of-range index is clamped rather than refused: with 4 rows, insert(-3) puts the value
    // at 0 and insert(99) puts it at 4.
    i = std::clamp(i, 0, int(m_values.size()));
    m_values.insert(i, value);
    emit itemAdded(QVariantList{i});
}

void ArrayDataModel::insert(int i, const QVariantList& values) {
    if (values.isEmpty()) return;
    i = std::clamp(i, 0, int(m_values.size()));
    // Inserting each value at i + k keeps the block in its given order.
    for (int k = 0; k < values.size(); ++k) m_values.insert(i + k, values[k]);
    emit itemsChanged(DataModelChangeType::AddRemove,
                      QSharedPointer<IndexMapper>(new ShiftMapper(i, int(values.size()))));
}

void ArrayDataModel::replace(int i, const QVariant& value) {
    // An out-of-range row is ignored with no signal; removeAt does the same.
    if (i < 0 || i >= m_values.size()) return;
    m_values[i] = value;
    emit itemUpdated(QVariantList{i});  // also for an equal value: the row is redrawn
}

void ArrayDataModel::removeAt(int i) {
    if (i < 0 || i >= m_values.size()) return;
    m_values.removeAt(i);
    emit itemRemoved(QVariantList{i});
}

void ArrayDataModel::removeRange(int from, int count) {
    from = std::clamp(from, 0, int(m_values.size()));
    // The count is cut to the rows that exist: from 8, count 5 on 10 rows removes 2, and a start
    // at or past the end removes nothing.
    count = std::clamp(count, 0, int(m_values.size()) - from);
    if (count == 0) return;
    m_values.erase(m_values.begin() + from, m_values.begin() + from + count);
    emit itemsChanged(DataModelChangeType::AddRemove, QSharedPointer<IndexMapper>(new RemovedBlockMapper(from, count)));
}

void ArrayDataModel::move(int from, int to) {
    if (from < 0 || from >= m_values.size() || to < 0 || to >= m_values.size() || from == to) return;
    m_values.move(from, to);
    // The null mapper gives views no old-to-new mapping for the moved rows.
    emit itemsChanged(DataModelChangeType::AddRemove, QSharedPointer<IndexMapper>());
}

void ArrayDataModel::clear() {
    m_values.clear();
    // Init reports a reset of the whole model rather than a block change.
    emit itemsChanged(DataModelChangeType::Init, QSharedPointer<IndexMapper>());
}

int ArrayDataModel::childCount(const QVariantList& indexPath) { return indexPath.isEmpty() ? int(m_values.size()) : 0; }

bool ArrayDataModel::hasChildren(const QVariantList& indexPath) { return childCount(indexPath) > 0; }

QVariant ArrayDataModel::data(const QVariantList& indexPath) {
    const int row = rowOf(indexPath);
    return row >= 0 && row < m_values.size() ? m_values[row] : QVariant();
}

}  // namespace bb::cascades
