/*
 * Turns one events-file line into a member map with the platform JSON reader, and reads members by
 * enum through a key table built from the member catalog; each reader converts by the value's
 * stored type and gives 0, false or an empty value instead of failing.
 */
#include "event_link/event_fields.h"

#include <bb/data/JsonDataAccess>

#include <QVector>
#include <cmath>
#include <cstdint>

namespace corvid {

namespace {

// The members' names as map keys, made once.
const QString &keyOf(EventMember member) {
    // Built once, on first use, in catalog row order; the member enum's value indexes it, so the
    // rows must follow the enum's order.
    static const QVector<QString> keys = [] {
        QVector<QString> out;
        for (const EventMemberRow &row : kEventMemberRows)
            out << QString::fromLatin1(row.name.data(), int(row.name.size()));
        return out;
    }();
    return keys[static_cast<int>(member)];
}

QMetaType::Type typeOf(const QVariant &value) { return static_cast<QMetaType::Type>(value.type()); }

}  // namespace

std::optional<QVariantMap> parseEventLine(const QByteArray &line, EventLineFault *fault) {
    EventLineFault ignored;
    // A null fault pointer writes into a local, so the steps below always set a reason.
    EventLineFault &why = fault ? *fault : ignored;
    why = EventLineFault::None;
    // Trimming drops the line's newline, so a line of only whitespace counts as Blank.
    const QByteArray bytes = line.trimmed();
    if (bytes.isEmpty()) {
        why = EventLineFault::Blank;
        return std::nullopt;
    }
    bb::data::JsonDataAccess json;
    const QVariant value = json.loadFromBuffer(bytes);
    if (json.hasError()) {
        why = EventLineFault::BrokenJson;
        return std::nullopt;
    }
    // Valid JSON that is an array, a string or a number is refused as NotAnObject.
    if (typeOf(value) != QMetaType::QVariantMap) {
        why = EventLineFault::NotAnObject;
        return std::nullopt;
    }
    return value.toMap();
}

std::optional<Event> eventType(const QVariantMap &event) {
    const QVariant type = event.value(QStringLiteral("type"));
    if (typeOf(type) != QMetaType::QString) return std::nullopt;
    return event_type_from_name(type.toString().toStdString());
}

qint64 valueAsInt64(const QVariant &value) {
    switch (typeOf(value)) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Beyond about ±9.2e18 the cast to qint64 would overflow, so such values give 0;
            // inside, the cast cuts toward zero: -2.7 gives -2.
            return d >= -9.2e18 && d <= 9.2e18 ? static_cast<qint64>(d) : 0;
        }
        case QMetaType::Bool:
            return 0;
        default: {
            bool ok = false;
            // Integers go through their text too: " 42 " gives 42, while "4.5" fails the parse and
            // gives 0.
            const qint64 result = value.toString().trimmed().toLongLong(&ok, 10);
            return ok ? result : 0;
        }
    }
}

int valueAsInt32(const QVariant &value) {
    const qint64 wide = valueAsInt64(value);
    return wide > INT32_MAX || wide < INT32_MIN ? 0 : static_cast<int>(wide);
}

bool valueAsBool(const QVariant &value) {
    if (typeOf(value) == QMetaType::Bool) return value.toBool();
    if (typeOf(value) == QMetaType::QString)
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    return valueAsInt64(value) != 0;
}

QString valueAsText(const QVariant &value) {
    if (typeOf(value) == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (typeOf(value) == QMetaType::Double) {
        const double d = value.toDouble();
        // An integral double such as 5.0 comes out as "5"; a fraction keeps the variant's own
        // text.
        if (d >= -9.2e18 && d <= 9.2e18 && d == std::trunc(d)) return QString::number(static_cast<qint64>(d));
    }
    return value.toString();
}

bool eventHas(const QVariantMap &event, EventMember member) { return event.contains(keyOf(member)); }

qint64 eventInt64(const QVariantMap &event, EventMember member) { return valueAsInt64(event.value(keyOf(member))); }

int eventInt32(const QVariantMap &event, EventMember member) { return valueAsInt32(event.value(keyOf(member))); }

bool eventBool(const QVariantMap &event, EventMember member) { return valueAsBool(event.value(keyOf(member))); }

QString eventText(const QVariantMap &event, EventMember member) { return valueAsText(event.value(keyOf(member))); }

QVariantList eventList(const QVariantMap &event, EventMember member) {
    const QVariant value = event.value(keyOf(member));
    return typeOf(value) == QMetaType::QVariantList ? value.toList() : QVariantList();
}

}  // namespace corvid
