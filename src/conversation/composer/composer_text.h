#pragma once
// The texts the composer shows: the reply bar's preview and the edit bar's text.
#include <QString>
#include <QtGlobal>

// The first 90 characters followed by "…" when the text is longer; the text itself otherwise.
QString composer_cut_preview(const QString &text);
// "Reply: " and the cut preview.
QString composer_reply_bar_text(const QString &preview);
// "Edit: " and the message's text trimmed, carriage returns made line feeds, cut.
QString composer_edit_bar_text(const QString &messageText);
