#include "ui_kit/value_maps.h"

QString textInt(qint64 value) { return QString::number(value); }

QString textBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

qint64 rowInt(const QVariantMap &row, const QString &key) {
    bool ok = false;
    const qint64 value = row.value(key).toString().toLongLong(&ok, 10);
    return ok ? value : 0;
}

bool rowBool(const QVariantMap &row, const QString &key) { return row.value(key).toString() == QLatin1String("true"); }

QString rowText(const QVariantMap &row, const QString &key) { return row.value(key).toString(); }

qint64 valueInt64(const QVariantMap &table, const QString &key) {
    const QVariant value = table.value(key);
    bool ok = false;
    qint64 result = 0;
    switch (static_cast<QMetaType::Type>(value.type())) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (d >= -9.2e18 && d <= 9.2e18) result = static_cast<qint64>(d);
            ok = true;
            break;
        }
        case QMetaType::Bool:
            return 0;
        default:
            result = value.toString().trimmed().toLongLong(&ok, 10);
    }
    return ok ? result : 0;
}

int valueInt32(const QVariantMap &table, const QString &key) {
    const qint64 value = valueInt64(table, key);
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<int>(value);
}

bool valueBool(const QVariantMap &table, const QString &key) {
    const QVariant value = table.value(key);
    if (static_cast<QMetaType::Type>(value.type()) == QMetaType::Bool) return value.toBool();
    if (static_cast<QMetaType::Type>(value.type()) == QMetaType::QString)
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    return valueInt64(table, key) != 0;
}

QString valueText(const QVariantMap &table, const QString &key) {
    const QVariant value = table.value(key);
    if (static_cast<QMetaType::Type>(value.type()) == QMetaType::Bool) return textBool(value.toBool());
    if (static_cast<QMetaType::Type>(value.type()) == QMetaType::Double) {
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d))) return QString::number(static_cast<qint64>(d));
    }
    return value.toString();
}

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

QVariantMap tableMap(const IdMapTable &table, qint64 id) { return table.value(id); }
