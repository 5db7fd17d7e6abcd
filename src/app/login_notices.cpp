/*
 * Maps a code_info delivery word to toast text, and parses a td_error's JSON into a TdErrorNotice
 * whose flags come from the request tags found in its "@extra" string.
 */
#include "app/login_notices.h"

#include "event_link/extra_tags.h"

#include <bb/data/JsonDataAccess>

#include <QVariantMap>

namespace {

// "SMS", "Call", ... for a delivery word; an unknown word as it came.
QString delivery_label(const QString &delivery) {
    // Whitespace is trimmed first, so " sms " reads as SMS and an all-blank word returns empty,
    // which both toast builders turn into no toast.
    const QString label = delivery.trimmed();
    if (label == QLatin1String("telegram_message")) return QStringLiteral("Telegram");
    if (label == QLatin1String("sms")) return QStringLiteral("SMS");
    if (label == QLatin1String("call")) return QStringLiteral("Call");
    if (label == QLatin1String("flash_call")) return QStringLiteral("Flash call");
    return label;
}

}  // namespace

QString code_delivery_toast(const QString &delivery) {
    const QString label = delivery_label(delivery);
    return label.isEmpty() ? QString() : QStringLiteral("Code sent via %1").arg(label);
}

QString code_resent_toast(const QString &delivery) {
    const QString label = delivery_label(delivery);
    return label.isEmpty() ? QString() : QStringLiteral("New code sent via %1").arg(label);
}

TdErrorNotice read_td_error(const QString &json) {
    QVariantMap error;
    if (!json.isEmpty()) {
        bb::data::JsonDataAccess reader;
        const QVariant parsed = reader.loadFromBuffer(json.toUtf8());
        // On a parse error the map stays empty, so the notice comes back with an empty message.
        if (!reader.hasError()) error = parsed.toMap();
    }
    TdErrorNotice notice;
    notice.message = error.value(QStringLiteral("message")).toString();
    // Without a message every other field keeps its default, and callers read the empty message as
    // "nothing to tell".
    if (notice.message.isEmpty()) return notice;
    notice.extra = error.value(QStringLiteral("@extra")).toString();
    using corvid::RequestTag;
    notice.textSend = corvid::extraHasTag(notice.extra, RequestTag::Send);
    notice.forward = corvid::extraHasTag(notice.extra, RequestTag::Forward);
    // concernsUser becomes true when any one of these tags is in extra. The OR keeps it true once
    // a tag has been found.
    for (RequestTag tag : {RequestTag::SetPhone, RequestTag::CheckCode, RequestTag::CheckPassword, RequestTag::Resend,
                           RequestTag::SendVideoNote, RequestTag::SendVoice, RequestTag::SendFile, RequestTag::React})
        notice.concernsUser = notice.concernsUser || corvid::extraHasTag(notice.extra, tag);
    return notice;
}
