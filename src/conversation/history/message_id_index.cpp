#include "conversation/history/message_id_index.h"

#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>

MessageIdIndex::~MessageIdIndex() {
    for (const QMetaObject::Connection &c : m_connections) QObject::disconnect(c);
}

void MessageIdIndex::attach(bb::cascades::ArrayDataModel *model) {
    for (const QMetaObject::Connection &c : m_connections) QObject::disconnect(c);
    m_connections.clear();
    m_model = model;
    m_stale = true;
    if (!model) return;
    using bb::cascades::DataModel;
    m_connections << QObject::connect(model, &DataModel::itemAdded, [this](QVariantList p) { onAdded(p); });
    m_connections << QObject::connect(model, &DataModel::itemUpdated, [this](QVariantList p) { onUpdated(p); });
    m_connections << QObject::connect(model, &DataModel::itemRemoved, [this](QVariantList) { markStale(); });
    m_connections << QObject::connect(model, &DataModel::itemsChanged, [this] { markStale(); });
}

void MessageIdIndex::markStale() {
    m_stale = true;
    // The next lookup builds the map anew; until then it would only hold the memory of the
    // rows gone (a long chat's thousands of entries once the chat is left).
    m_rows = {};
}

void MessageIdIndex::onAdded(const QVariantList &indexPath) {
    if (m_stale || !m_model) return;
    const int row = indexPath.value(0).toInt();
    // Only an append keeps the other rows where they were.
    if (row != m_model->size() - 1) {
        markStale();
        return;
    }
    const qint64 id = rowInt(m_model->value(row).toMap(), rowkey::id);
    if (id >= 1) m_rows.insert(id, row);
}

void MessageIdIndex::onUpdated(const QVariantList &indexPath) {
    if (m_stale || !m_model) return;
    // A replaced row may carry another id (a sent message takes its final id); the old
    // id's entry fails the check on lookup.
    const int row = indexPath.value(0).toInt();
    const qint64 id = rowInt(m_model->value(row).toMap(), rowkey::id);
    if (id >= 1) m_rows.insert(id, row);
}

void MessageIdIndex::rebuild() const {
    m_rows.clear();
    m_stale = false;
    ++m_rebuilds;
    if (!m_model) return;
    const int n = m_model->size();
    m_rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qint64 id = rowInt(m_model->value(i).toMap(), rowkey::id);
        // The first row of an id wins, as a scan from the top would find it.
        if (id >= 1 && !m_rows.contains(id)) m_rows.insert(id, i);
    }
}

int MessageIdIndex::indexOf(qint64 id) const {
    if (id < 1 || !m_model || m_model->isEmpty()) return -1;
    if (m_stale) rebuild();
    const auto it = m_rows.constFind(id);
    if (it == m_rows.constEnd()) return -1;
    const int row = it.value();
    if (row < m_model->size() && rowInt(m_model->value(row).toMap(), rowkey::id) == id) return row;
    // A row replaced under another id: the entry is stale.
    m_rows.erase(it);
    return -1;
}
