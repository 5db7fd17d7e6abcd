#include "app/login_notices.h"

#include "event_link/extra_tags.h"

#include <bb/data/JsonDataAccess>

#include <QVariantMap>

QString code_delivery_toast(const QString &delivery) {
    QString label = delivery.trimmed();
    if (label.isEmpty()) return QString();
    if (label == QLatin1String("telegram_message"))
        label = QStringLiteral("Telegram");
    else if (label == QLatin1String("sms"))
        label = QStringLiteral("SMS");
    else if (label == QLatin1String("call"))
        label = QStringLiteral("Call");
    else if (label == QLatin1String("flash_call"))
        label = QStringLiteral("Flash call");
    return QStringLiteral("Code sent via %1").arg(label);
}

TdErrorNotice read_td_error(const QString &json) {
    QVariantMap error;
    if (!json.isEmpty()) {
        bb::data::JsonDataAccess reader;
        const QVariant parsed = reader.loadFromBuffer(json.toUtf8());
        if (!reader.hasError()) error = parsed.toMap();
    }
    TdErrorNotice notice;
    notice.message = error.value(QStringLiteral("message")).toString();
    if (notice.message.isEmpty()) return notice;
    notice.extra = error.value(QStringLiteral("@extra")).toString();
    using corvid::RequestTag;
    notice.textSend = corvid::extraHasTag(notice.extra, RequestTag::Send);
    notice.forward = corvid::extraHasTag(notice.extra, RequestTag::Forward);
    for (RequestTag tag : {RequestTag::SetPhone, RequestTag::CheckCode, RequestTag::CheckPassword, RequestTag::Resend,
                           RequestTag::SendVideoNote, RequestTag::SendVoice, RequestTag::SendFile, RequestTag::React})
        notice.concernsUser = notice.concernsUser || corvid::extraHasTag(notice.extra, tag);
    return notice;
}
