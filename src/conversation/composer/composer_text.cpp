/*
 * Builds the composer's reply and edit bar captions by putting a label before a preview cut to 90
 * UTF-16 units.
 */
#include "conversation/composer/composer_text.h"

#include "ui_kit/display_cut.h"

namespace {
constexpr int kPreviewLength = 90;
}

QString composer_cut_preview(const QString &text) { return elide_for_display(text, kPreviewLength); }

QString composer_reply_bar_text(const QString &preview) {
    return QStringLiteral("Reply: ") + composer_cut_preview(preview);
}

QString composer_edit_bar_text(const QString &messageText) {
    QString text = messageText.trimmed();
    // Trimming happens first, so a trailing carriage return is removed rather than turned into a
    // line feed.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringLiteral("Edit: ") + composer_cut_preview(text);
}
