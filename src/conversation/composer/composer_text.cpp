#include "conversation/composer/composer_text.h"

namespace {
constexpr int kPreviewLength = 90;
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
