/*
 * Reads a "td_error" JSON text and returns the chat id and reason when its "@extra" carries the
 * send tag. In every other case it returns chatId 0.
 */
#include "conversation/composer/send_errors.h"

#include "event_link/extra_tags.h"

#include <QJsonDocument>
#include <QJsonObject>

TextSendError read_text_send_error(const QString &json) {
    TextSendError error;
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // Bad JSON gives an empty object, so it fails here.
    if (object.value(QStringLiteral("@type")).toString() != QLatin1String("error")) return error;
    const QString extra = object.value(QStringLiteral("@extra")).toString();
    if (!corvid::extraHasTag(extra, corvid::RequestTag::Send)) return error;
    bool ok = false;
    // The chat id is the second colon-separated field: "send:42:3" gives 42, and a field that is
    // not a number gives 0.
    const qint64 chatId = extra.section(QLatin1Char(':'), 1, 1).toLongLong(&ok);
    if (!ok) return error;
    error.chatId = chatId;
    error.message = object.value(QStringLiteral("message")).toString();
    return error;
}
