#pragma once
// The conversation's doors to the files part: the message menu's "Save as" (the loaded row
// goes out; a row that is not loaded is told), the composer's attach button (nothing while a
// recording runs or an edit is under way; the chat and reply of the moment go out), and the
// file picked for attaching, sent into the chat it was picked for ("sendfile64", with the
// composer's text as its caption while that chat is still open; a file the backend then finds
// gone is told by the composer, which gives the caption back).
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QVariantMap>

class ComposerController;
class MessageHistory;

class ConversationFiles : public QObject {
    Q_OBJECT
public:
    ConversationFiles(PartContext &context, const OpenChat &openChat, const MessageHistory &history,
                      ComposerController &composer);

    void saveMessageAs(qint64 messageId);
    void sendPickedFile(qint64 chatId, qint64 replyToMessageId, const QString &path);

signals:
    void saveAsRequested(const QVariantMap &row);
    void attachRequested(qint64 chatId, qint64 replyToMessageId);
    // A file went into the open chat: the list shows its end.
    void sentIntoOpenChat();

public slots:
    void onAttachTapped();

private:
    PartContext &m_context;
    const OpenChat &m_openChat;
    const MessageHistory &m_history;
    ComposerController &m_composer;
};
