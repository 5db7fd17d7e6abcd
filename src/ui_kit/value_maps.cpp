/*
 * Converts typed values to and from the text form used in list rows, reads side-table values
 * through the event field helpers, and merges updates into rows.
 */
#include "ui_kit/value_maps.h"

#include "event_link/event_fields.h"

QString textInt(qint64 value) { return QString::number(value); }

QString textBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

qint64 rowInt(const QVariantMap &row, const QString &key) {
    bool ok = false;
    // The value passes through toString and is then parsed in base 10, so "12a" or an absent key
    // reads as 0.
    const qint64 value = row.value(key).toString().toLongLong(&ok, 10);
    return ok ? value : 0;
}

// The match is exact: "True" or "1" reads as false.
bool rowBool(const QVariantMap &row, const QString &key) { return row.value(key).toString() == QLatin1String("true"); }

QString rowText(const QVariantMap &row, const QString &key) { return row.value(key).toString(); }

qint64 valueInt64(const QVariantMap &table, const QString &key) { return corvid::valueAsInt64(table.value(key)); }

int valueInt32(const QVariantMap &table, const QString &key) { return corvid::valueAsInt32(table.value(key)); }

bool valueBool(const QVariantMap &table, const QString &key) { return corvid::valueAsBool(table.value(key)); }

QString valueText(const QVariantMap &table, const QString &key) { return corvid::valueAsText(table.value(key)); }

// A key counts as changed when it is absent from row or its QVariant differs. Merging {a:"1",
// b:"2"} into {a:"1"} inserts b and returns true; merging the same update again returns false.
bool mergeIntoRow(QVariantMap &row, const QVariantMap &update) {
    bool changed = false;
    for (auto it = update.constBegin(); it != update.constEnd(); ++it) {
        auto existing = row.find(it.key());
        if (existing != row.end() && existing.value() == it.value()) continue;
        row.insert(it.key(), it.value());
        changed = true;
    }
    return changed;
}

// QHash::value returns a default-constructed empty map for an id that is not present.
QVariantMap tableMap(const IdMapTable &table, qint64 id) { return table.value(id); }
