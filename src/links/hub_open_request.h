#pragma once
// The Hub's request file "hub_open.env": the service asks the interface to show the chat list
// or a chat (and a message in it) when the user opens one of its notifications. A request
// waits for the login and for the chat's row in the chat list, then asks for what it names
// by signal and is dropped.
#include "ui_kit/part_context.h"

#include <QObject>
#include <QString>

class HubOpenRequest : public QObject {
    Q_OBJECT
public:
    explicit HubOpenRequest(PartContext &context, QObject *parent = nullptr);

    // Reads and removes the request file; a request of an unknown mode is dropped.
    void load();
    // Carries the request out when the login and the chat's row allow.
    void tryApply();
    void cancel();

    const QString &mode() const { return m_mode; }
    qint64 chatId() const { return m_chatId; }
    qint64 messageId() const { return m_messageId; }

signals:
    void backToChatsRequested();
    // A chat list row to open as a tap on it would.
    void openChatRequested(const QVariantMap &row);
    // A message of the open chat to show; scrollNow: the chat is on screen already.
    void jumpRequested(qint64 messageId, bool scrollNow);
    // The chat's row is not in the list yet: the chat list is wanted.
    void chatListWanted();

private:
    void log(const QString &line);
    bool chatScreenShown() const;

    PartContext &m_context;
    QString m_mode;
    qint64 m_chatId = 0;
    qint64 m_messageId = 0;
};
