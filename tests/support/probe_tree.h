#pragma once
// Reading the test probe's tree dump: the controls as JSON nodes, each with its object name
// ("name"), box, state and "children".
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace probe_tree {

// The first node with this object name, depth first; empty when there is none.
inline QJsonObject findNode(const QJsonObject &node, const QString &name) {
    if (node.value("name").toString() == name) return node;
    for (const QJsonValue &child : node.value("children").toArray()) {
        const QJsonObject hit = findNode(child.toObject(), name);
        if (!hit.isEmpty()) return hit;
    }
    return {};
}

}  // namespace probe_tree
