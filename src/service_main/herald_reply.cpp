/*
 * Reads a push relay's poll reply and works out how many events it carried and where the next poll
 * should start. parse_herald_reply checks the size, parses the JSON, and counts the top-level
 * event objects whose "id" passes exactUnsigned. It then lets "next_since" raise the cursor, read
 * through exactUnsigned or quotedDigits. Every error path returns with the cursor still at
 * `since`, so a bad reply never moves it.
 */
#include "service_main/herald_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace corvid::service {

namespace {
// JSON numbers arrive as doubles: integers up to 2^53 are exact, larger ones are not taken.
constexpr double kLargestExactInteger = 9007199254740992.0;

bool exactUnsigned(const QJsonValue &v, quint64 *out) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // `!(d >= 0)` also rejects NaN; 2^53 itself is accepted, and a fraction such as 7.5 fails the
    // floor test.
    if (!(d >= 0) || d > kLargestExactInteger || std::floor(d) != d) return false;
    *out = static_cast<quint64>(d);
    return true;
}

bool quotedDigits(const QJsonValue &v, quint64 *out) {
    if (!v.isString()) return false;
    const QString s = v.toString();
    // Twenty digits is the widest a quint64 can be; a 20-digit value above its range, such as
    // 99999999999999999999, still fails in toULongLong.
    if (s.isEmpty() || s.size() > 20) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    bool ok = false;
    const quint64 value = s.toULongLong(&ok);
    if (!ok) return false;
    *out = value;
    return true;
}
}  // namespace

HeraldReply parse_herald_reply(const QByteArray &body, quint64 since) {
    HeraldReply r;
    r.cursor = since;
    if (body.size() > kMaxHeraldReplyBytes) {
        r.error = QStringLiteral("reply too large");
        return r;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        r.error = QStringLiteral("not json");
        return r;
    }
    const QJsonObject root = doc.object();
    const QJsonValue events = root.value(QStringLiteral("events"));
    if (!events.isArray()) {
        r.error = QStringLiteral("missing events");
        return r;
    }
    quint64 highest = since;
    // Example: since 10, events with ids 7 and 12 and "next_since":"15" give count 2 and cursor
    // 15; an id repeated in two elements counts twice, and elements without a valid id are skipped
    // silently.
    for (const QJsonValue &element : events.toArray()) {
        quint64 id = 0;
        if (!element.isObject() || !exactUnsigned(element.toObject().value(QStringLiteral("id")), &id)) continue;
        ++r.count;
        highest = qMax(highest, id);
    }
    const QJsonValue next = root.value(QStringLiteral("next_since"));
    if (!next.isUndefined() && !next.isNull()) {
        quint64 value = 0;
        if (!exactUnsigned(next, &value) && !quotedDigits(next, &value)) {
            r.error = QStringLiteral("bad next_since");
            return r;
        }
        highest = qMax(highest, value);
    }
    r.cursor = highest;
    r.valid = true;
    return r;
}

}  // namespace corvid::service
