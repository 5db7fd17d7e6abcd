#pragma once
// The texts the composer shows: the reply bar's preview and the edit bar's text.
#include <QString>
#include <QtGlobal>

// The text itself when it holds at most 90 UTF-16 units, else its start cut between whole
// characters (display_cut.h) followed by "…".
QString composer_cut_preview(const QString &text);
// "Reply: " and the cut preview.
QString composer_reply_bar_text(const QString &preview);
// "Edit: " and the message's text trimmed, carriage returns made line feeds, cut.
QString composer_edit_bar_text(const QString &messageText);
