#pragma once
// Files sent from the chat page (an attached file, a voice message, a video message) whose
// line the backend may still refuse. The backend checks the file when it reads the line and,
// when it is gone or may not be sent, answers with "send_refused" naming the command, the chat
// and the path as sent; nothing else answers a file send that went out. The last sends are
// kept so a refusal finds its own: the user is told, and the caption and the reply target come
// back. Sends of other parts (a share) are not here and are left to them.
#include "conversation/composer/composer_drafts.h"

#include "common/command_catalog.h"

#include <QList>
#include <QString>

#include <optional>

struct FileSend {
    corvid::Command command = corvid::Command::SendFile64;
    // Where the caption goes back to.
    DraftKey target;
    QString path;
    QString caption;
    qint64 replyToMessageId = 0;
};

class FileSends {
public:
    // Refusals come as soon as the backend reads the line: a few sends back at most.
    static constexpr int kKept = 16;

    void add(const FileSend &send);
    // The send the backend refused ("send_refused" with its command word, chat and path),
    // taken out; none when it is not one of these.
    std::optional<FileSend> refused(const QString &commandWord, qint64 chatId, const QString &path);
    int size() const { return m_sends.size(); }
    void clear() { m_sends.clear(); }

private:
    QList<FileSend> m_sends;
};

// The reason of a "send_refused" as the toast "Message not sent: <reason>" gives it.
QString file_send_refusal_text(const QString &error);
