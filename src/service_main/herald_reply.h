#pragma once
// A push relay's poll reply: {"events":[{"id":7,...},...],"next_since":12}. Parsed as JSON;
// each element of the top-level "events" array counts once when it carries its own unsigned
// integer "id" (ids nested deeper or given as strings are not counted), and the highest id or a
// higher "next_since" (a number or quoted digits) raises the cursor.
#include <QByteArray>
#include <QString>

namespace corvid::service {

constexpr qint64 kMaxHeraldReplyBytes = 1 << 20;

struct HeraldReply {
    bool valid = false;
    QString error;       // why a reply is not valid: "missing events", "not json", ...
    quint64 count = 0;   // events counted
    quint64 cursor = 0;  // the cursor after this reply (never below the one given)
};

HeraldReply parse_herald_reply(const QByteArray &body, quint64 since);

}  // namespace corvid::service
