#pragma once
// Text messages handed to the backend whose fate is not known yet. A send is answered once:
// with its pending message ("send_ok", whose message also arrives as a pending "message_new")
// or with an error (the library refused it, say CHAT_WRITE_FORBIDDEN, and made no message).
// A send that got neither a pending message nor an answer when its backend went away (killed,
// restarted) was lost with that backend. Refused and lost sends come back out of here so their
// text can be given back; a send whose pending message exists is the message row's from then
// on (a later failure marks that row).
//
// The backend answers the sends of one chat in the order they were sent, so an answer without
// a message id, or an error, belongs to the oldest send of its chat that has no message yet.
// A line the backend refuses as too long is refused as soon as it is read, ahead of the
// answers to earlier sends: it is the oldest send of its chat whose line was over the cap.
#include "conversation/composer/composer_drafts.h"

#include <QList>
#include <QString>
#include <QVector>

#include <optional>

struct PendingSend {
    // The chat (or thread) the text was sent to, where it goes back to.
    DraftKey target;
    QString text;
    // The size of the command line that carried it.
    qint64 lineBytes = 0;
    // The message it answered (the reply bar's target; 0 for none), given back with the text.
    qint64 replyToMessageId = 0;
    // The pending message the library made for it; 0 while none was seen.
    qint64 messageId = 0;
    // The line waits for a backend that is being started again (the link held it): no backend
    // that went away had it.
    bool held = false;
};

class PendingSends {
public:
    void add(const DraftKey &target, const QString &text, qint64 lineBytes = 0, qint64 replyToMessageId = 0,
             bool held = false);
    // The link passed its held lines on to a backend: from now on they are that backend's.
    void handedOver();
    // A pending outgoing text message of the chat appeared ("message_new").
    void messageSeen(qint64 chatId, qint64 messageId);
    // The backend's answer with the pending message (messageId 0 when it named none): the send
    // is settled.
    void accepted(qint64 chatId, qint64 messageId);
    // The library refused a send to the chat: the oldest one without a message, taken out.
    std::optional<PendingSend> refused(qint64 chatId);
    // The backend refused a line of the chat longer than maxLineBytes: the oldest such send
    // without a message, taken out.
    std::optional<PendingSend> refusedTooLong(qint64 chatId, qint64 maxLineBytes);
    // The backend that took the sends is gone: the ones without a message, oldest first; only
    // the held ones, which it never had, are tracked afterwards.
    QVector<PendingSend> takeLost();
    // The account ended: nothing is tracked any more.
    void clear();

    int size() const { return m_sends.size(); }
    const QList<PendingSend> &sends() const { return m_sends; }

private:
    int oldestWithoutMessage(qint64 chatId) const;
    int indexOfMessage(qint64 chatId, qint64 messageId) const;
    void rememberSettled(qint64 chatId, qint64 messageId);
    bool wasSettled(qint64 chatId, qint64 messageId) const;

    QList<PendingSend> m_sends;
    // Messages whose send was answered before their "message_new" came: that event must not
    // be taken for the next send's.
    QList<QPair<qint64, qint64>> m_settled;
};
