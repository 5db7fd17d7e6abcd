#pragma once
// The texts the composer sends and shows: command lines with the text as Base64, the reply
// bar's preview and the edit bar's text.
#include <QString>
#include <QtGlobal>

// Standard Base64 with padding of the text's UTF-8 bytes, without line breaks.
QString composer_base64(const QString &text);
// "send64 <chat> <b64>", or "send64 <chat> <reply> <b64>" for a reply id of 1 or more.
QString composer_send_line(qint64 chatId, qint64 replyToMessageId, const QString &text);
// "edit64 <chat> <message> <b64>".
QString composer_edit_line(qint64 chatId, qint64 messageId, const QString &text);
// The first 90 characters followed by "…" when the text is longer; the text itself otherwise.
QString composer_cut_preview(const QString &text);
// "Reply: " and the cut preview.
QString composer_reply_bar_text(const QString &preview);
// "Edit: " and the message's text trimmed, carriage returns made line feeds, cut.
QString composer_edit_bar_text(const QString &messageText);
