/*
 * Turns a loaded message row, or a preview text the backend sent, into the short text a reply box
 * shows; both ways end with carriage returns made line feeds and the text trimmed.
 */
#include "conversation/history/reply_preview_text.h"

#include "ui_kit/value_maps.h"

// Text wins over media, so a captioned photo previews as its caption; an unknown media type falls
// through to the ellipsis.
QString replyPreviewTextFromMessageRow(const QVariantMap &row) {
    QString text = rowText(row, rowkey::text).trimmed();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.isEmpty()) return text;
    const QString mediaType = rowText(row, rowkey::mediaType);
    if (mediaType == QLatin1String("photo")) return QStringLiteral("[Photo]");
    if (mediaType == QLatin1String("video")) return QStringLiteral("[Video]");
    if (mediaType == QLatin1String("voice")) return QStringLiteral("[Voice message]");
    if (mediaType == QLatin1String("file")) {
        const QString name = rowText(row, rowkey::mediaName).trimmed();
        // A name that is blank once trimmed gives the bare placeholder: a name of "  " yields
        // "[File]".
        return name.isEmpty() ? QStringLiteral("[File]") : QStringLiteral("[File] ") + name;
    }
    return QString(QChar(0x2026));
}

QString normalizedReplyPreviewText(const QString &text) {
    QString normalized = text;
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.trimmed();
}
