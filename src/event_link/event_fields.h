#pragma once
// Reading wirehost's events, one line of the events file at a time, by the event catalog
// (common/event_catalog.h): the line becomes a map of its members, and members are
// read by the catalog's member enum, never by a spelled name.
//
// Parsing goes through the platform's JSON reader, which takes integers straight from
// their digits: ids above 2^53 stay exact (Qt 5's QJsonValue::toDouble() would round
// them), and a text with broken UTF-8 is read with replacement characters rather than
// losing the whole event.
//
// Readers, by the kind the backend writes: an absent or unreadable member gives 0, false
// or an empty text or list.
// - eventInt64 / eventInt32: an integer, or decimal text; a fraction is cut toward zero;
//   eventInt32 gives 0 for a value outside 32 bits;
// - eventBool: a JSON boolean, the texts "true" / "1", or a non-zero number;
// - eventText: a string as it stands; a boolean as "true" / "false", an integral number
//   as its decimal text;
// - eventList: a JSON array.
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "common/event_catalog.h"

namespace corvid {

// Why a line gave no event.
enum class EventLineFault { None, Blank, BrokenJson, NotAnObject };

// The members of one events-file line; none for a line that is not one JSON object
// (a blank line, broken JSON, an array), with the reason in `fault` when asked.
std::optional<QVariantMap> parseEventLine(const QByteArray &line, EventLineFault *fault = nullptr);

// The event's catalog type; none for a missing "type" or one outside the catalog.
std::optional<Event> eventType(const QVariantMap &event);

// The same readers for a value taken out of an event and kept (a side table's value, an
// element of a list member).
qint64 valueAsInt64(const QVariant &value);
int valueAsInt32(const QVariant &value);
bool valueAsBool(const QVariant &value);
QString valueAsText(const QVariant &value);

bool eventHas(const QVariantMap &event, EventMember member);
qint64 eventInt64(const QVariantMap &event, EventMember member);
int eventInt32(const QVariantMap &event, EventMember member);
bool eventBool(const QVariantMap &event, EventMember member);
QString eventText(const QVariantMap &event, EventMember member);
QVariantList eventList(const QVariantMap &event, EventMember member);

}  // namespace corvid
