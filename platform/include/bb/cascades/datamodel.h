#pragma once
// Data for lists. Index paths are QVariantLists of ints; the lists here are flat
// (one level), so a row's path is [row].

#include <QObject>
#include <QSharedPointer>
#include <QVariant>
#include <QVariantList>

#include "enums.h"

namespace bb::cascades {

// Maps index paths from before a change to after it, so a list can keep its rows.
class IndexMapper {
public:
    virtual ~IndexMapper() = default;
    // False when the old row no longer exists.
    virtual bool newIndexPath(QVariantList* newIndexPath, int* replacementIndex,
                              const QVariantList& oldIndexPath) const = 0;
};

class DataModel : public QObject {
    Q_OBJECT
public:
    explicit DataModel(QObject* parent = nullptr) : QObject(parent) {}
    virtual int childCount(const QVariantList& indexPath) = 0;
    virtual bool hasChildren(const QVariantList& indexPath) = 0;
    virtual QVariant data(const QVariantList& indexPath) = 0;
    // The type string handed to the item provider; "item" unless overridden.
    virtual QString itemType(const QVariantList& indexPath);

signals:
    void itemAdded(QVariantList indexPath);
    void itemUpdated(QVariantList indexPath);
    void itemRemoved(QVariantList indexPath);
    // A change of many rows at once; the mapper (may be null: rows are unknown)
    // maps old rows to new ones.
    void itemsChanged(bb::cascades::DataModelChangeType::Type eChangeType,
                      QSharedPointer<bb::cascades::IndexMapper> indexMapper);
};

// A list of values. replace() always reports the row as updated, also when the
// value equals the old one, so lists redraw a row "replaced by itself".
class ArrayDataModel : public DataModel {
    Q_OBJECT
public:
    explicit ArrayDataModel(QObject* parent = nullptr) : DataModel(parent) {}

    void append(const QVariant& value);
    void append(const QVariantList& values);  // one change for the whole block
    void insert(int i, const QVariant& value);
    void insert(int i, const QVariantList& values);  // one change for the whole block
    void replace(int i, const QVariant& value);
    void removeAt(int i);
    void removeRange(int from, int count);  // one change for the whole block
    void move(int from, int to);
    void clear();
    int size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    QVariant value(int i) const { return m_values.value(i); }
    int indexOf(const QVariant& value, int from = 0) const { return m_values.indexOf(value, from); }

    int childCount(const QVariantList& indexPath) override;
    bool hasChildren(const QVariantList& indexPath) override;
    QVariant data(const QVariantList& indexPath) override;

private:
    QVariantList m_values;
};

}  // namespace bb::cascades

Q_DECLARE_METATYPE(QSharedPointer<bb::cascades::IndexMapper>)
