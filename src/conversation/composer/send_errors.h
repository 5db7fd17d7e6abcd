#pragma once
// A text send the library refused, as the backend reports it: a "td_error" whose error object
// carries the send's request tag ("send:<chat>:<gen>") in its "@extra".
#include <QString>
#include <QtGlobal>

struct TextSendError {
    qint64 chatId = 0;  // 0: the error is not a text send's
    QString message;    // the library's reason, such as CHAT_WRITE_FORBIDDEN
};

// The refused send in a "td_error" event's JSON text; chatId 0 for any other error.
TextSendError read_text_send_error(const QString &json);
