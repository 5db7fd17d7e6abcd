#include "conversation/composer/composer_text.h"

namespace {
constexpr int kPreviewLength = 90;
}

QString composer_base64(const QString &text) {
    // QByteArray::toBase64 never breaks lines; the removal keeps the rule explicit.
    QString encoded = QString::fromLatin1(text.toUtf8().toBase64());
    encoded.remove(QLatin1Char('\r'));
    encoded.remove(QLatin1Char('\n'));
    return encoded;
}

QString composer_send_line(qint64 chatId, qint64 replyToMessageId, const QString &text) {
    if (replyToMessageId < 1) return QStringLiteral("send64 %1 %2").arg(chatId).arg(composer_base64(text));
    return QStringLiteral("send64 %1 %2 %3").arg(chatId).arg(replyToMessageId).arg(composer_base64(text));
}

QString composer_edit_line(qint64 chatId, qint64 messageId, const QString &text) {
    return QStringLiteral("edit64 %1 %2 %3").arg(chatId).arg(messageId).arg(composer_base64(text));
}

QString composer_cut_preview(const QString &text) {
    if (text.size() <= kPreviewLength) return text;
    return text.left(kPreviewLength) + QChar(0x2026);
}

QString composer_reply_bar_text(const QString &preview) {
    return QStringLiteral("Reply: ") + composer_cut_preview(preview);
}

QString composer_edit_bar_text(const QString &messageText) {
    QString text = messageText.trimmed();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringLiteral("Edit: ") + composer_cut_preview(text);
}
