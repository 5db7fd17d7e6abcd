#pragma once
// Message id → row index of the message list's model, kept beside the model so that the
// handlers of single events do not scan the rows. It follows the model's change signals:
// rows appended at the end are added as they come, every other change of the row set marks
// the map stale and the next lookup rebuilds it once. A hit is checked against the row's id.
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QVariantList>

namespace bb::cascades {
class ArrayDataModel;
}

class MessageIdIndex {
public:
    MessageIdIndex() = default;
    ~MessageIdIndex();
    MessageIdIndex(const MessageIdIndex &) = delete;
    MessageIdIndex &operator=(const MessageIdIndex &) = delete;

    void attach(bb::cascades::ArrayDataModel *model);
    // The row index of id, -1 when absent (or id below 1).
    int indexOf(qint64 id) const;
    // How often the map was rebuilt (for tests and benchmarks).
    int rebuildCount() const { return m_rebuilds; }
    // The ids the map holds now (for tests).
    int entryCount() const { return int(m_rows.size()); }

private:
    void rebuild() const;
    void markStale();
    void onAdded(const QVariantList &indexPath);
    void onUpdated(const QVariantList &indexPath);

    QPointer<bb::cascades::ArrayDataModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    mutable QHash<qint64, int> m_rows;
    mutable bool m_stale = true;
    mutable int m_rebuilds = 0;
};
